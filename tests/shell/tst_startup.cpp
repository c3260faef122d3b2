// The program end to end: start-up on a fresh data directory, the first user,
// the login and the right to use the frame, the user list in the data
// directory (moved there once, refused when lost), the files readable only as
// the data directory allows, failed starts, the company number, the bad-file
// route, the toolbar's contexts, the frame's saved place and Start menu,
// closing the frame over open windows, its background, and shutdown in order.
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/maintenance/file_row.h"
#include "shell/maintenance/runtime_file_manager.h"

#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "framework/entry/picture_edit.h"
#include "framework/window/execution_context.h"
#include "framework/window/window_manager.h"
#include "framework/window/workspace.h"
#include "platform/login_place.h"
#include "platform/settings_store.h"
#include "platform/sqlite_connection.h"
#include "platform/upgrade_service.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/set_field.h"
#include "tests/support/test_data_dir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QStyle>
#include <QToolButton>
#include <sys/stat.h>

using namespace corvell;

Q_DECLARE_METATYPE(corvell::Reply)

namespace {

// Passes each message on to the scripted presenter, first letting the test look
// at the program while the message is shown.
class WatchingPresenter final : public Presenter {
public:
    explicit WatchingPresenter(std::shared_ptr<test::ScriptedPresenter> inner) : inner_(std::move(inner)) {}
    std::function<void(const ShownMessage&)> onShow;
    Reply present(const ShownMessage& message) override
    {
        if (onShow)
            onShow(message);
        return inner_->present(message);
    }

private:
    std::shared_ptr<test::ScriptedPresenter> inner_;
};

// A program over a fresh data directory, with its messages scripted and its end recorded.
struct Run {
    test::TestDataDir dir;
    QTemporaryDir programDir;  // where an earlier version kept the user list
    std::shared_ptr<test::ScriptedPresenter> presenter = std::make_shared<test::ScriptedPresenter>();
    std::shared_ptr<WatchingPresenter> watcher = std::make_shared<WatchingPresenter>(presenter);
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
        o.programDir = programDir.path();
        o.hashCost = LoginStore::HashCost::Minimal;
        o.presenter = watcher;
        o.exitPath = [this](int code) { exits << code; };
        program = std::make_unique<Program>(o);
        return program->start([this] { ended = true; });
    }
};

// Another station's view of the data directory, taking no part in the program.
struct Station {
    explicit Station(const QString& dir) : data(catalog, dir, sink) {}
    StorageConnection* connection()
    {
        Status s;
        return data.connection(&s);
    }
    const RecordLayout& layout(QStringView label) const { return *catalog.find(label); }
    // The records of `label`; 0 when the file does not exist.
    long long count(QStringView label)
    {
        bool exists = false;
        long long n = 0;
        if (connection()->tableExists(layout(label), &exists).ok() && exists)
            (void)connection()->count(layout(label), &n);
        return n;
    }
    QString companyCity()
    {
        std::vector<Row> rows;
        if (!connection()->readPage(layout(u"Company"), -1, Direction::Forward, nullptr, true, 1, &rows).ok() ||
            rows.empty())
            return QStringLiteral("(none)");
        return rows.front().record.value(u"COM:CITY").toString();
    }

    static Catalog declared()
    {
        Catalog c;
        declareRecords(c);
        return c;
    }
    Catalog catalog = declared();
    ErrorReporter reporter;
    ContextReporter sink{reporter};
    DataContext data;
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

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A supervisor and a clerk in the user list of `dir`; the clerk may use Main when `clerkAccess`.
void twoUsers(const QString& dir, bool clerkAccess)
{
    Status s;
    auto store = LoginStore::open(dir, &s, LoginStore::HashCost::Minimal);
    QVERIFY(store);
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = store->login("Boss", "bosspassword").handle;
    QVERIFY(store->addUser(boss, "clerk", "clerkpassword").ok());
    QVERIFY(store->setRights(boss, "clerk", "Main", clerkAccess ? 1 : 0).ok());
    store->logout(boss);
}

void logIn(const QString& name, const QString& password)
{
    QWidget* d = topLevel("LoginDialog");
    QVERIFY(d);
    type(d, "USERNAME", name);
    type(d, "PASSWORD", password);
    press(d, "OK");
}

// Creates the supervisor through the first-user screen and logs in; a new
// installation names its company there too.
void firstUser(const QString& name = "Boss", const QString& password = "bosspassword",
               const QString& company = "Hill Country Repair")
{
    QWidget* d = topLevel("FirstUserDialog");
    QVERIFY(d);
    if (d->findChild<QLineEdit*>("COMPANYNAME"))
        type(d, "COMPANYNAME", company);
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
    void firstStartAsksForTheCompanysNameOnce();
    void cancelledLoginEndsTheProgram();
    void userWithoutAccessIsTurnedAway();
    void companyNumberIsOneWhenCompanyCannotBeOpened();
    void userListThatCannotBeOpenedEndsTheProgram();
    void lostUserListRefusesToStart_data();
    void lostUserListRefusesToStart();
    void userListBesideTheProgramMovesIntoTheData();
    void newFilesReadableOnlyAsTheDataAllows_data();
    void newFilesReadableOnlyAsTheDataAllows();
    void databaseThatCannotBeOpenedEndsWithFailure();
    void serverThatCannotBeReachedEndsWithFailure();
    void loginScreensUseTheirFont();
    void startMenuShowsItsIconAndTitle();
    void badFileMarkerAsksForMaintenanceFirst_data();
    void badFileMarkerAsksForMaintenanceFirst();
    void toolbarStartsIndependentContexts();
    void newInstallationHasEveryFileAndOneLockFile();
    void frameReopensWhereItWasClosed();
    void accessSettingsGrantTheRight();
    void onlyASupervisorOpensTheAccessSettings();
    void closingTheFrameClosesEveryWindowByItsRules_data();
    void closingTheFrameClosesEveryWindowByItsRules();
    void backgroundIsOneImageWhateverIsRepainted();
    void formKeysFocusAndStatusInTheFrame();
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
    // Company record 1 exists, with the name typed at the first start.
    ExecutionContext& ctx = r.program->workspace().newContext();
    // Every context reaches the program's services, and with them the company number.
    QCOMPARE(&ctx.services(), &r.program->services());
    QCOMPARE(ctx.services().companyNumber(), 1LL);
    FileManager& company = ctx.data().file(u"Company");
    QCOMPARE(company.open(), Level::Benign);
    SET_FIELD(company.buffer(), u"COM:RECID", 1);
    QCOMPARE(company.fetch(u"COM:RECIDKEY"), Level::Benign);
    company.close();
    // Named on the first-user screen: the company window shows the name and cannot change it.
    QCOMPARE(company.buffer().text(company.layout().fieldIndex(u"COM:NAME")).trimmed(), QStringLiteral("Hill Country Repair"));
    const long long session = frame->loginHandle();
    frame->close();
    QVERIFY(r.ended);
    QVERIFY(r.exits.isEmpty());
    // Closing the frame logged the supervisor out.
    Status s;
    auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
    QVERIFY(store->sessionUser(session).name.isEmpty());
}

void TestStartup::firstUserNeedsAPasswordTypedTwice_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << "" << "" << "A password needs at least 8 characters.";
    QTest::newRow("seven characters") << "secret7" << "secret7" << "A password needs at least 8 characters.";
    QTest::newRow("typed differently") << "secret12" << "secreT12" << "The two passwords differ. Please type them again.";
}

void TestStartup::firstUserNeedsAPasswordTypedTwice()
{
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, problem);
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    QWidget* d = topLevel("FirstUserDialog");
    QVERIFY(d);
    // The screen says the rule before anyone trips over it.
    QVERIFY(d->findChild<QLabel*>("INTRO")->text().contains("at least 8 characters"));
    type(d, "COMPANYNAME", "Hill Country Repair");
    type(d, "USERNAME", "Boss");
    type(d, "PASSWORD", password);
    type(d, "PASSWORD2", again);
    press(d, "OK");
    QVERIFY(d->isVisible());  // refused: the screen stays
    QCOMPARE(d->findChild<QLabel*>("PROBLEM")->text(), problem);
    QCOMPARE(r.program->frame()->loginHandle(), 0LL);
    press(d, "CANCEL");
    QVERIFY(r.ended);
}

// A new installation has no company name and no window can enter one: the
// first start asks for it beside the supervisor and refuses a blank one.
void TestStartup::firstStartAsksForTheCompanysNameOnce()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    QWidget* d = topLevel("FirstUserDialog");
    QVERIFY(d);
    QVERIFY(d->findChild<QLabel*>("INTRO")->text().contains("company's name"));
    type(d, "COMPANYNAME", "   ");
    type(d, "USERNAME", "Boss");
    type(d, "PASSWORD", "bosspassword");
    type(d, "PASSWORD2", "bosspassword");
    press(d, "OK");
    QVERIFY(d->isVisible());
    QCOMPARE(d->findChild<QLabel*>("PROBLEM")->text(), QStringLiteral("Please type your company's name."));
    QCOMPARE(d->findChild<QLineEdit*>("COMPANYNAME")->maxLength(), 35);
    type(d, "COMPANYNAME", " Hill Country Repair ");
    type(d, "PASSWORD", "bosspassword");
    type(d, "PASSWORD2", "bosspassword");
    press(d, "OK");
    QVERIFY(r.program->frame()->loginHandle() != 0);
    // The company window shows it, read-only.
    r.program->frame()->findChild<QToolButton*>("BrowseCompany")->click();
    QCoreApplication::processEvents();
    auto* change = topLevel<QPushButton>("CHANGE:2");
    QVERIFY(change);
    change->click();
    QCoreApplication::processEvents();
    auto* name = topLevel<PictureEdit>("COM:NAME");
    QVERIFY(name);
    QCOMPARE(name->text().trimmed(), QStringLiteral("Hill Country Repair"));
    QVERIFY(name->isReadOnly());
    r.program->frame()->close();
    QVERIFY(r.ended);
}

void TestStartup::cancelledLoginEndsTheProgram()
{
    Run r;
    r.installTranslations();
    {
        Status s;
        auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    }
    r.program = nullptr;
    ProgramOptions o;
    o.dataDir = r.dir.path();
    o.programDir = r.programDir.path();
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
    // The frame's place is kept, and the settings store was closed: only its
    // close writes the bookkeeping rows, here the one for "Main".
    SettingsStore settings(r.dir.filePath("Corvell.INI"));
    QVERIFY(settings.contains("Main", "XPos"));
    QStringList booked;
    for (const SettingsStore::Sector& sector : settings.sectors())
        booked << sector.section;
    QCOMPARE(booked, QStringList{"Main"});
    // Nobody logged in, so nothing was written to the data: no company record yet.
    QCOMPARE(Station(r.dir.path()).count(u"Company"), 0LL);
}

void TestStartup::userWithoutAccessIsTurnedAway()
{
    Run r;
    r.installTranslations();
    twoUsers(r.dir.path(), false);
    // While the library's message is shown the clerk is logged in.
    long long session = 0;
    QString sessionUser;
    r.watcher->onShow = [&](const ShownMessage&) {
        session = r.program->frame()->loginHandle();
        Status s;
        sessionUser = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal)->sessionUser(session).name;
    };
    QVERIFY(r.start());
    logIn("clerk", "clerkpassword");
    QCOMPARE(r.presenter->messages().size(), 1);
    QCOMPARE(r.presenter->messages().first().title, QString("Access Restricted"));
    QCOMPARE(sessionUser, QString("clerk"));
    QVERIFY(r.ended);
    // Logged out again: the session is gone, and nothing was written to the data.
    Status s;
    auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
    QVERIFY(store->sessionUser(session).name.isEmpty());
    QCOMPARE(r.program->services().loginHandle(), 0LL);
    QCOMPARE(Station(r.dir.path()).count(u"Company"), 0LL);
}

void TestStartup::companyNumberIsOneWhenCompanyCannotBeOpened()
{
    Run r;
    r.installTranslations();
    // Another station holds Company for maintenance while the program starts.
    Station station(r.dir.path());
    QVERIFY(station.connection()->lockExclusive(station.layout(u"Company")).ok());
    QVERIFY(r.start());
    QVERIFY(r.presenter->numbers().contains(26));
    QCOMPARE(r.program->companyNumber(), 1LL);
    station.connection()->unlock(station.layout(u"Company"));
    r.program->frame()->close();
}

void TestStartup::userListThatCannotBeOpenedEndsTheProgram()
{
    Run r;
    r.installTranslations();
    QVERIFY(QDir(r.dir.path()).mkdir(LoginStore::kFileName));  // a folder where the user list belongs
    r.program = nullptr;
    QVERIFY(r.start());
    QCOMPARE(r.presenter->messages().size(), 1);
    QCOMPARE(r.presenter->messages().first().title, QString("User List"));
    QVERIFY(r.presenter->messages().first().text.contains(r.dir.filePath("")));
    // The shutdown steps ran, and the process is to end with a failure.
    QVERIFY(r.ended);
    QVERIFY(r.program->shutDown());
    QCOMPARE(r.program->exitStatus(), 1);
    QVERIFY(!r.program->frame());
    QVERIFY(r.exits.isEmpty());
}

void TestStartup::lostUserListRefusesToStart_data()
{
    QTest::addColumn<QString>("loss");
    QTest::newRow("list deleted") << "deleted";
    QTest::newRow("list emptied") << "emptied";
    QTest::newRow("list deleted, an old one beside the program") << "replaced by old";
}

void TestStartup::lostUserListRefusesToStart()
{
    QFETCH(QString, loss);
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    r.program->frame()->close();
    QVERIFY(r.ended);
    r.program = nullptr;
    const QString list = r.dir.filePath(LoginStore::kFileName);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(list + suffix);
    if (loss == "emptied") {
        QFile empty(list);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else if (loss == "replaced by old") {
        Status s;
        QVERIFY(LoginStore::open(r.programDir.path(), &s, LoginStore::HashCost::Minimal)
                    ->createSupervisor("Stale", "stalepassword")
                    .ok());
    }
    r.ended = false;
    QVERIFY(r.start());
    // No first-user screen: whoever comes next cannot make themselves the supervisor.
    QVERIFY(!topLevel("FirstUserDialog"));
    QVERIFY(!topLevel("LoginDialog"));
    QCOMPARE(r.presenter->messages().size(), 1);
    const ShownMessage refusal = r.presenter->messages().first();
    QCOMPARE(refusal.title, QString("User List Missing"));
    QVERIFY(refusal.text.contains(LoginStore::kFileName));
    QVERIFY(refusal.text.contains(r.dir.filePath("").chopped(1)));
    QVERIFY(refusal.text.contains("backup"));
    QVERIFY(refusal.text.contains("corvell-admin new-user-list"));
    QVERIFY(r.ended);
    QCOMPARE(r.program->exitStatus(), 1);
    QVERIFY(!r.program->frame());
    QCOMPARE(QFile::exists(list), loss == "emptied");
}

void TestStartup::userListBesideTheProgramMovesIntoTheData()
{
    Run r;
    r.installTranslations();
    twoUsers(r.programDir.path(), true);
    QVERIFY(r.start());
    logIn("clerk", "clerkpassword");
    QVERIFY(r.program->frame()->loginHandle() != 0);
    QVERIFY(r.presenter->messages().isEmpty());
    QVERIFY(!QFile::exists(r.programDir.filePath(LoginStore::kFileName)));
    QVERIFY(QFile::exists(r.dir.filePath(LoginStore::kFileName)));
    // The data now records that it has users.
    bool had = false;
    QVERIFY(usersWereSetUp(r.dir.path(), &had).ok());
    QVERIFY(had);
    r.program->frame()->close();
    QVERIFY(r.ended);
    QCOMPARE(r.program->exitStatus(), 0);
}

void TestStartup::newFilesReadableOnlyAsTheDataAllows_data()
{
    QTest::addColumn<unsigned>("directory");
    QTest::addColumn<unsigned>("file");
    QTest::newRow("private directory") << 0755u << 0600u;
    QTest::newRow("group-shared directory") << 02770u << 0660u;
}

void TestStartup::newFilesReadableOnlyAsTheDataAllows()
{
    QFETCH(unsigned, directory);
    QFETCH(unsigned, file);
    const mode_t before = ::umask(022);  // the usual mask would leave new files readable by all
    {
        Run r;
        QVERIFY(::chmod(QFile::encodeName(r.dir.path()).constData(), directory) == 0);
        QVERIFY(r.start());
        firstUser();
        // While it runs: the data, the user list and their journals.
        for (const QString& name : {QString(SqliteConnection::kDatabaseName), QString(SqliteConnection::kDatabaseName) + "-wal",
                                   QString(LoginStore::kFileName), QString(LoginStore::kFileName) + "-wal"})
            QCOMPARE(QPair(name, modeOf(r.dir.filePath(name))), QPair(name, file));
        r.program->frame()->close();
        QVERIFY(r.ended);
        QCOMPARE(modeOf(r.dir.filePath("Corvell.INI")), file);
    }
    ::umask(before);
}

void TestStartup::databaseThatCannotBeOpenedEndsWithFailure()
{
    Run r;
    QVERIFY(QDir(r.dir.path()).mkdir(SqliteConnection::kDatabaseName));  // a folder where the data belongs
    QVERIFY(!r.start());
    QCOMPARE(r.presenter->numbers(), QList<int>{26});
    // The fatal message ended the program through the shutdown steps, with a failure.
    QVERIFY(r.ended);
    QVERIFY(r.program->shutDown());
    QCOMPARE(r.exits, QList<int>{1});
    QCOMPARE(r.program->exitStatus(), 1);
    QVERIFY(!r.program->frame());
}

void TestStartup::serverThatCannotBeReachedEndsWithFailure()
{
    Run r;
    // No server listens on this socket; the setting's database and user are never shown.
    const QString socketDir = r.dir.filePath("no-server");
    QVERIFY(QDir().mkpath(socketDir));
    QFile ini(r.dir.filePath("Corvell.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Storage]\nServer=host=" + socketDir.toUtf8() + " port=5999 dbname=secretshop user=secretclerk\n");
    ini.close();
    QVERIFY(!r.start());
    QCOMPARE(r.presenter->numbers(), QList<int>{26});
    const QString shown = r.presenter->messages().constFirst().text;
    QVERIFY2(shown.contains(socketDir + ":5999"), qPrintable(shown));
    QVERIFY2(!shown.contains("secretshop") && !shown.contains("secretclerk"), qPrintable(shown));
    QVERIFY(r.ended);
    QVERIFY(r.program->shutDown());
    QCOMPARE(r.exits, QList<int>{1});
    QVERIFY(!r.program->frame());
    QVERIFY(!QFileInfo::exists(r.dir.filePath(SqliteConnection::kDatabaseName)));  // no embedded database made instead
}

void TestStartup::loginScreensUseTheirFont()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    for (const char* screen : {"FirstUserDialog", "LoginDialog", "AccessSettingsDialog"}) {
        QWidget* d = topLevel(screen);
        QVERIFY2(d, screen);
        QCOMPARE(d->font().family(), QString("MS Sans Serif"));
        QCOMPARE(d->font().pointSize(), 8);
        QCOMPARE(d->font().weight(), QFont::Normal);
        // Its fields show it too (the nearest font installed).
        QCOMPARE(d->findChildren<QLineEdit*>().first()->font().pointSize(), 8);
        if (QString(screen) == "FirstUserDialog") {
            firstUser();
            r.program->frame()->close();
            QVERIFY(r.ended);
            r.ended = false;
            QVERIFY(r.start());
        } else if (QString(screen) == "LoginDialog") {
            logIn("Boss", "bosspassword");
            r.program->frame()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(r.program->frame()));
            QTest::keyClick(r.program->frame(), Qt::Key_F8, Qt::ControlModifier);
        } else {
            press(d, "CLOSE");
        }
    }
    r.program->frame()->close();
}

void TestStartup::startMenuShowsItsIconAndTitle()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    QMenuBar* bar = r.program->frame()->menuBar();
    auto* start = r.program->frame()->findChild<QMenu*>("StartMenu");
    QVERIFY(start);
    QVERIFY(!start->icon().isNull());
    QCOMPARE(start->title(), QString("&Start"));
    // Room for both, side by side.
    const int extent = bar->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, bar);
    const QRect item = bar->actionGeometry(start->menuAction());
    QVERIFY2(item.width() >= extent + bar->fontMetrics().horizontalAdvance("Start"), qPrintable(QString::number(item.width())));
    // The icon is drawn at the item's left, the title after it: neither part is blank.
    QImage shown(bar->size(), QImage::Format_ARGB32);
    bar->render(&shown);
    auto colours = [&](int from, int to) {
        QSet<QRgb> seen;
        for (int x = from; x < to; ++x)
            for (int y = item.top(); y <= item.bottom(); ++y)
                seen.insert(shown.pixel(x, y));
        return seen.size();
    };
    const int middle = item.left() + item.width() / 2;
    QVERIFY(colours(item.left(), middle - extent / 2) > 3 || colours(item.left(), item.left() + extent + 6) > 3);
    QVERIFY(colours(item.right() - item.width() / 3, item.right()) > 1);
    r.program->frame()->close();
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
    QCoreApplication::processEvents();
    if (marked) {
        // The maintenance window comes first, with its warning; the login waits until it is closed.
        QWidget* maintenance = topLevel("RuntimeFilemanager");
        QVERIFY(maintenance);
        QVERIFY(!topLevel("FirstUserDialog"));
        QCOMPARE(r.presenter->messages().size(), 2);  // the warning answered Yes, then where to find Fix
        QVERIFY(r.presenter->messages().first().text.contains("open the file Invoice."));
        QCOMPARE(SettingsStore(r.dir.filePath(UpgradeService::kProfileFileName))
                     .value(UpgradeService::kAppName, UpgradeService::kBadFileEntry),
                 QString());
        press(maintenance, "DONE");
        QCoreApplication::processEvents();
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
    // The invoice browse opens in a context of its own as well.
    frame->findChild<QToolButton*>("BrowseInvoice")->click();
    QCOMPARE(r.program->workspace().contextCount(), before + 3);
    QCOMPARE(frame->area()->subWindowList().size(), 3);
    QVERIFY(r.presenter->numbers().isEmpty());
    // The vendor browse too.
    frame->findChild<QToolButton*>("BrowseVendors")->click();
    QCOMPARE(r.program->workspace().contextCount(), before + 4);
    QCOMPARE(frame->area()->subWindowList().size(), 4);
    QVERIFY(r.presenter->numbers().isEmpty());
    // Start > Database Maintenance opens the maintenance window in a context of its own, inside the frame.
    QAction* maintenance = frame->findChild<QAction*>("DatabaseMaintenance");
    QVERIFY(maintenance);
    maintenance->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(r.program->workspace().contextCount(), before + 5);
    QCOMPARE(frame->area()->subWindowList().size(), 5);
    QVERIFY(frame->findChild<QWidget*>("RuntimeFilemanager"));
    QVERIFY(r.presenter->numbers().isEmpty());
    frame->close();
}

// Info over every file of a new installation finds each one (no "File Not
// Found"), and the data directory holds one lock file for all the record
// files, not one per file, whether they are in use or not.
void TestStartup::newInstallationHasEveryFileAndOneLockFile()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    MainFrame* frame = r.program->frame();
    // A few windows in use meanwhile.
    frame->findChild<QToolButton*>("BrowseInvoice")->click();
    frame->findChild<QToolButton*>("BrowseCompany")->click();
    frame->findChild<QAction*>("DatabaseMaintenance")->trigger();
    QCoreApplication::processEvents();
    auto* maintenance = frame->findChild<RuntimeFilemanager*>(RuntimeFilemanager::kProcedure);
    QVERIFY(maintenance);
    for (int row = 0; row < maintenance->rows().size(); ++row)
        maintenance->toggle(row);
    auto* info = maintenance->findChild<QPushButton*>("INFO");
    QVERIFY(info);
    info->click();
    QTRY_VERIFY_WITH_TIMEOUT(!maintenance->batchRunning(), 20000);
    int checked = 0;
    for (const FileRow& row : maintenance->rows()) {
        if (row.driver != QLatin1String(FileRow::kKeyedDriver))
            continue;  // the text import file is the user's to supply
        QVERIFY2(!row.diskName.contains("Not Found") && row.fileRecords != "?",
                 qPrintable(row.fileDesc + ": " + row.diskName));
        ++checked;
    }
    QVERIFY2(checked > 20, qPrintable(QString::number(checked) + " of " + QString::number(maintenance->rows().size())));
    const QStringList locks = QDir(r.dir.path()).entryList({"*.lck"}, QDir::Files);
    QVERIFY2(locks.size() <= 3, qPrintable(locks.join(", ")));
    for (const QString& lock : locks)
        QVERIFY2(lock.startsWith("Corvell"), qPrintable(lock));
    QVERIFY(r.presenter->numbers().isEmpty());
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
    logIn("Boss", "bosspassword");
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
    QVERIFY(d->findChild<QLabel*>("PASSWORDRULE")->text().contains("at least 8 characters"));
    type(d, "NEWUSER", "clerk");
    type(d, "NEWPASSWORD", "clerkpassword");
    type(d, "NEWPASSWORD2", "clerkpassword");
    press(d, "ADDUSER");
    // The named rights of Main; a new user has "Access" only.
    QStringList names;
    QStringList ticked;
    for (QCheckBox* c : d->findChildren<QCheckBox*>()) {
        names << c->text();
        if (c->isChecked())
            ticked << c->text();
    }
    QCOMPARE(names, (QStringList{"Access", "Company and Tax Rates", "Database Maintenance", "Delete Records", "Reports"}));
    QCOMPARE(ticked, QStringList{"Access"});
    d->findChild<QCheckBox*>("RIGHT:3")->setChecked(true);
    press(d, "CLOSE");
    r.program->frame()->close();
    QVERIFY(r.ended);
    Status s;
    auto store = LoginStore::open(r.dir.path(), &s, LoginStore::HashCost::Minimal);
    QCOMPARE(store->rights("clerk", "Main"), 1u | 8u);
}

void TestStartup::onlyASupervisorOpensTheAccessSettings()
{
    Run r;
    r.installTranslations();
    twoUsers(r.dir.path(), true);
    QVERIFY(r.start());
    logIn("clerk", "clerkpassword");
    r.program->frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(r.program->frame()));
    QTest::keyClick(r.program->frame(), Qt::Key_F8, Qt::ControlModifier);
    QCOMPARE(r.presenter->messages().size(), 1);
    QCOMPARE(r.presenter->messages().first().title, QString("Access Settings"));
    QVERIFY(!topLevel("AccessSettingsDialog"));
    r.program->frame()->close();
    QVERIFY(r.ended);
}

void TestStartup::closingTheFrameClosesEveryWindowByItsRules_data()
{
    QTest::addColumn<bool>("byExit");      // Start > Exit, or the frame's close box
    QTest::addColumn<Reply>("answer");     // to "Save Record"
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("city");     // stored in company record 1 afterwards
    QTest::newRow("exit, cancel keeps the program") << true << Reply::Cancel << false << "";
    QTest::newRow("close box, cancel keeps the program") << false << Reply::Cancel << false << "";
    QTest::newRow("exit, no drops the change") << true << Reply::No << true << "";
    QTest::newRow("close box, yes saves the change") << false << Reply::Yes << true << "Dayton";
}

void TestStartup::closingTheFrameClosesEveryWindowByItsRules()
{
    QFETCH(bool, byExit);
    QFETCH(Reply, answer);
    QFETCH(bool, ends);
    QFETCH(QString, city);
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    QPointer<MainFrame> frame = r.program->frame();
    // An employee list in one context, the company form with a typed change in another.
    frame->findChild<QToolButton*>("BrowseEmployee")->click();
    frame->findChild<QToolButton*>("BrowseCompany")->click();
    auto* browse = frame->findChild<WindowManager*>("BrowseCompany");
    QVERIFY(browse);
    browse->findChild<QPushButton*>("CHANGE:2")->click();
    QPointer<WindowManager> form = frame->findChild<WindowManager*>("UpdateCompany");
    QVERIFY(form);
    auto* entry = form->findChild<PictureEdit*>("COM:CITY");
    entry->setFocus();
    QTest::keyClicks(entry, "Dayton");
    r.presenter->answer({answer});
    if (byExit)
        frame->findChild<QAction*>("Exit")->trigger();
    else
        frame->close();
    QCOMPARE(r.presenter->numbers(), QList<int>{38});
    QCOMPARE(r.ended, ends);
    if (!ends) {
        // Nothing closed: the form keeps what was typed, the frame stays.
        QVERIFY(frame && frame->isVisible());
        QVERIFY(form && !form->finished());
        QCOMPARE(form->findChild<PictureEdit*>("COM:CITY")->text(), QString("Dayton"));
        QCOMPARE(frame->area()->subWindowList().size(), 3);
        r.presenter->answer({Reply::No});
        frame->close();
        QVERIFY(r.ended);
    }
    // Every window ended by its own close: each kept its place.
    SettingsStore settings(r.dir.filePath("Corvell.INI"));
    for (const char* procedure : {"BrowseEmployee", "BrowseCompany", "UpdateCompany", "Main"})
        QVERIFY2(settings.contains(procedure, "XPos"), procedure);
    QCOMPARE(Station(r.dir.path()).companyCity(), city);
    QVERIFY(r.exits.isEmpty());
}

// A form inside the frame: after its lookup closes the focus is back in the
// form, Alt+S presses its &Save rather than opening the frame's &Start menu,
// and the frame's status bar shows the status text of the entry with the focus.
void TestStartup::formKeysFocusAndStatusInTheFrame()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    MainFrame* frame = r.program->frame();
    frame->activateWindow();
    frame->findChild<QToolButton*>("BrowsePurchOrds")->click();
    QCoreApplication::processEvents();
    auto* browse = frame->findChild<WindowManager*>("BrowsePurchOrds");
    QVERIFY(browse);
    browse->findChild<QPushButton*>("INSERT:3")->click();
    QCoreApplication::processEvents();
    QPointer<WindowManager> form = frame->findChild<WindowManager*>("UpdatePurHead");
    QVERIFY(form);
    // A new order has no vendor: the vendor list opens as its entry gets the focus.
    auto* vendors = frame->findChild<WindowManager*>("BrowseVendors");
    QVERIFY(vendors && !vendors->finished());
    vendors->findChild<QPushButton*>("CLOSE")->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* vendorId = form->findChild<PictureEdit*>("PUR:VENDORID");
    QCOMPARE(QApplication::focusWidget(), vendorId);

    // The same after the "..." button's list is closed.
    QTest::mouseClick(form->findChild<QPushButton*>("CALLLOOKUP"), Qt::LeftButton);
    QCoreApplication::processEvents();
    WindowManager* list = nullptr;
    for (auto* w : frame->findChildren<WindowManager*>("BrowseVendors"))
        if (!w->finished())
            list = w;
    QVERIFY(list);
    QTest::mouseClick(list->findChild<QPushButton*>("CLOSE"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY2(QApplication::focusWidget() && form->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("none")));
    vendorId->setFocus();  // quiet: its list was just closed
    QCoreApplication::processEvents();

    QTest::keyClick(vendorId, Qt::Key_S, Qt::AltModifier);
    QCoreApplication::processEvents();
    QVERIFY(!frame->findChild<QMenu*>("StartMenu")->isVisible());
    QCOMPARE(r.presenter->numbers(), QList<int>{msg::NotInFile});  // Save ran: no vendor on file
    QCOMPARE(vendorId->text(), QString());

    form->findChild<QPushButton*>("INSERT")->click();
    QCoreApplication::processEvents();
    auto* line = frame->findChild<WindowManager*>("UpdatePurItems");
    QVERIFY(line);
    auto* reference = line->findChild<PictureEdit*>("PIT:INVREFNO");
    reference->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(frame->statusBar()->currentMessage(),
             QStringLiteral("Enter the Reference Repair Invoice number for this product!"));
    r.presenter->answer({Reply::No, Reply::No});
    frame->close();
}

void TestStartup::backgroundIsOneImageWhateverIsRepainted()
{
    Run r;
    r.installTranslations();
    QVERIFY(r.start());
    firstUser();
    QWidget* viewport = r.program->frame()->area()->viewport();
    const QSize size = viewport->size();
    QVERIFY(size.height() > 100);
    // The whole area at once, then only its lower half, as when a window there closes.
    QImage whole(size, QImage::Format_ARGB32);
    viewport->render(&whole);
    QImage part(size, QImage::Format_ARGB32);
    part.fill(Qt::transparent);
    const QRect lower(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
    viewport->render(&part, lower.topLeft(), QRegion(lower));
    for (int y : {lower.top(), lower.top() + lower.height() / 2, lower.bottom()})
        QCOMPARE(part.pixel(size.width() / 2, y), whole.pixel(size.width() / 2, y));
    // And it is not one flat colour.
    QVERIFY(whole.pixel(size.width() / 2, 0) != whole.pixel(size.width() / 2, size.height() - 1));
    r.program->frame()->close();
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
