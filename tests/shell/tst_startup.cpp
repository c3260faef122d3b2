// The program end to end: start-up on a fresh data directory, the first user,
// the login and the right to use the frame, the bad-file route, the toolbar's
// contexts, the frame's saved place, and shutdown in order.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "dictionary/file_manager.h"
#include "framework/window/execution_context.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "platform/upgrade_service.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/set_field.h"
#include "tests/support/test_data_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace corvell;

namespace {

// A program over a fresh data directory, with its messages scripted and its end recorded.
struct Run {
    test::TestDataDir dir;
    std::shared_ptr<test::ScriptedPresenter> presenter = std::make_shared<test::ScriptedPresenter>();
    QList<int> exits;
    bool ended = false;
    std::unique_ptr<Program> program;

    void installTranslations()
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/../../tools/install/corvell-install-data", {dir.path()});
        p.waitForFinished(30000);
    }
    bool start()
    {
        ProgramOptions o;
        o.dataDir = dir.path();
        o.programDir = dir.path();
        o.hashCost = LoginStore::HashCost::Minimal;
        o.presenter = presenter;
        o.exitPath = [this](int code) { exits << code; };
        program = std::make_unique<Program>(o);
        return program->start([this] { ended = true; });
    }
};

template <class T = QWidget>
T* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<T*>(w);
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<T*>(w);
    return nullptr;
}

void type(QWidget* dialog, const QString& field, const QString& text)
{
    auto* e = dialog->findChild<QLineEdit*>(field);
    QVERIFY2(e, qPrintable(field));
    e->setText(text);
}

void press(QWidget* dialog, const QString& button)
{
    auto* b = dialog->findChild<QPushButton*>(button);
    QVERIFY2(b, qPrintable(button));
    b->click();
}

// Creates the supervisor through the first-user screen and logs in.
void firstUser(const QString& name = "Boss", const QString& password = "pw")
{
    QWidget* d = topLevel("FirstUserDialog");
    QVERIFY(d);
    type(d, "USERNAME", name);
    type(d, "PASSWORD", password);
    type(d, "PASSWORD2", password);
    press(d, "OK");
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void freshInstallationOpensTheFrame();
    void firstUserNeedsAPasswordTypedTwice_data();
    void firstUserNeedsAPasswordTypedTwice();
    void cancelledLoginEndsTheProgram();
    void userWithoutAccessIsTurnedAway();
    void badFileMarkerAsksForMaintenanceFirst_data();
    void badFileMarkerAsksForMaintenanceFirst();
    void toolbarStartsIndependentContexts();
    void frameReopensWhereItWasClosed();
    void accessSettingsGrantTheRight();
};

void TestStartup::freshInstallationOpensTheFrame()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    MainFrame* frame = r.program->frame();
    QVERIFY(frame && frame->isVisible());
    QCOMPARE(frame->windowTitle(), QString("Corvell  4.02"));
    QVERIFY(frame->loginHandle() != 0);
    QCOMPARE(frame->rights() & 1u, 1u);
    QCOMPARE(r.program->companyNumber(), 1LL);
    QVERIFY(r.presenter->numbers().isEmpty());
    for (const char* button : {"BrowseInvoice", "BrowsePurchOrds", "BrowseCustomer", "BrowseEmployee", "BrowseVendors",
                               "BrowseCompany"})
        QVERIFY2(frame->findChild<QToolButton*>(button), button);
    // Company record 1 exists, blank, for the company window to fill in.
    ExecutionContext& ctx = r.program->workspace().newContext();
    FileManager& company = ctx.data().file(u"Company");
    QCOMPARE(company.open(), Level::Benign);
    SET_FIELD(company.buffer(), u"COM:RECID", 1);
    QCOMPARE(company.fetch(u"COM:RECIDKEY"), Level::Benign);
    company.close();
    frame->close();
    QVERIFY(r.ended);
    QVERIFY(r.exits.isEmpty());
}

void TestStartup::firstUserNeedsAPasswordTypedTwice_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("typed differently") << "secret" << "secreT";
}

void TestStartup::firstUserNeedsAPasswordTypedTwice()
{
    QFETCH(QString, password);
    QFETCH(QString, again);
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    QWidget* d = topLevel("FirstUserDialog");
    QVERIFY(d);
    type(d, "USERNAME", "Boss");
    type(d, "PASSWORD", password);
    type(d, "PASSWORD2", again);
    press(d, "OK");
    QVERIFY(d->isVisible());  // refused: the screen stays
    QVERIFY(!d->findChild<QLabel*>("PROBLEM")->text().isEmpty());
    QCOMPARE(r.program->frame()->loginHandle(), 0LL);
    press(d, "CANCEL");
    QVERIFY(r.ended);
}

void TestStartup::cancelledLoginEndsTheProgram()
{
    Run r;
    r.installTranslations();
    {
        Status s;
        auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY(store->createSupervisor("Boss", "pw").ok());
    }
    r.program = nullptr;
    ProgramOptions o;
    o.dataDir = r.dir.path();
    o.programDir = r.dir.path();
    o.hashCost = LoginStore::HashCost::Minimal;
    o.presenter = r.presenter;
    r.program = std::make_unique<Program>(o);
    r.program->desktop().setDragFullWindows(true);  // window contents shown while dragging
    QVERIFY(r.program->start([&r] { r.ended = true; }));
    QVERIFY(!r.program->desktop().dragFullWindows());  // off while the program runs
    QPointer<MainFrame> frame = r.program->frame();
    QWidget* d = topLevel("LoginDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("LOGINTEXT")->text(), QString("invoice | Main"));
    press(d, "CANCEL");
    QVERIFY(r.ended);
    QVERIFY(r.program->desktop().dragFullWindows());  // restored by the normal shutdown
    QTRY_VERIFY(frame.isNull());  // no window left open
    QVERIFY(r.exits.isEmpty());
    // The settings store was closed: the frame's place is kept.
    SettingsStore settings(r.dir.filePath("Corvell.INI"));
    QVERIFY(settings.contains("Main", "XPos"));
}

void TestStartup::userWithoutAccessIsTurnedAway()
{
    Run r;
    r.installTranslations();
    {
        Status s;
        auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY(store->createSupervisor("Boss", "pw").ok());
        const long long boss = store->login("Boss", "pw").handle;
        QVERIFY(store->addUser(boss, "clerk", "pw2").ok());
        store->logout(boss);
    }
    QVERIFY(r.start());
    QWidget* d = topLevel("LoginDialog");
    type(d, "USERNAME", "clerk");
    type(d, "PASSWORD", "pw2");
    press(d, "OK");
    auto* box = topLevel<QMessageBox>("AccessRestricted");
    QVERIFY(box);
    QVERIFY(!r.ended);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(r.ended);
    // Logged out again: the session is gone.
    Status s;
    auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
    QCOMPARE(store->allowed(1, "Main"), 0u);
}

void TestStartup::badFileMarkerAsksForMaintenanceFirst_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("marker set") << true;
    QTest::newRow("marker empty") << false;
}

void TestStartup::badFileMarkerAsksForMaintenanceFirst()
{
    QFETCH(bool, marked);
    Run r;
    r.installTranslations();
    if (marked) {
        SettingsStore profile(r.dir.filePath(UpgradeService::kProfileFileName));
        QVERIFY(profile.setValue(UpgradeService::kAppName, UpgradeService::kBadFileEntry, "Invoice"));
    }
    QVERIFY(r.start());
    // The maintenance procedure is asked for before the login screen (and is not built yet: message 27).
    if (marked) {
        QCOMPARE(r.presenter->numbers(), QList<int>{27});
        QCOMPARE(r.presenter->messages().first().text, QString("The Procedure RuntimeFilemanager has not been defined."));
    } else {
        QVERIFY(r.presenter->numbers().isEmpty());
    }
    QVERIFY(topLevel("FirstUserDialog"));
    r.program->frame()->close();
}

void TestStartup::toolbarStartsIndependentContexts()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    MainFrame* frame = r.program->frame();
    const int before = r.program->workspace().contextCount();
    auto* employee = frame->findChild<QToolButton*>("BrowseEmployee");
    employee->click();
    employee->click();
    QCOMPARE(r.program->workspace().contextCount(), before + 2);
    QCOMPARE(frame->area()->subWindowList().size(), 2);
    // A procedure not built yet says so and opens nothing.
    frame->findChild<QToolButton*>("BrowseInvoice")->click();
    QCOMPARE(r.presenter->numbers(), QList<int>{27});
    QCOMPARE(frame->area()->subWindowList().size(), 2);
    frame->close();
}

void TestStartup::frameReopensWhereItWasClosed()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    r.program->frame()->setGeometry(40, 50, 620, 410);
    const QRect closedAt = r.program->frame()->geometry();
    r.program->frame()->close();
    QVERIFY(r.ended);
    r.ended = false;
    QVERIFY(r.start());
    QWidget* d = topLevel("LoginDialog");
    type(d, "USERNAME", "Boss");
    type(d, "PASSWORD", "pw");
    press(d, "OK");
    QCOMPARE(r.program->frame()->geometry().size(), closedAt.size());
    QCOMPARE(r.program->frame()->geometry().topLeft(), closedAt.topLeft());
    r.program->frame()->close();
}

void TestStartup::accessSettingsGrantTheRight()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    r.program->frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(r.program->frame()));
    QTest::keyClick(r.program->frame(), Qt::Key_F8, Qt::ControlModifier);
    QWidget* d = topLevel("AccessSettingsDialog");
    QVERIFY(d);
    type(d, "NEWUSER", "clerk");
    type(d, "NEWPASSWORD", "pw2");
    type(d, "NEWPASSWORD2", "pw2");
    press(d, "ADDUSER");
    // One named right for Main, "Access".
    QList<QCheckBox*> rights = d->findChildren<QCheckBox*>();
    QCOMPARE(rights.size(), 1);
    QCOMPARE(rights.first()->text(), QString("Access"));
    rights.first()->setChecked(true);
    press(d, "CLOSE");
    r.program->frame()->close();
    QVERIFY(r.ended);
    Status s;
    auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
    QCOMPARE(store->rights("clerk", "Main") & 1u, 1u);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
