// A shop moved to the server, as the people there meet it: its supervisor and
// a clerk set up on the embedded database, the data copied by corvell-admin,
// then Corvell started on the server (both log in with their own passwords and
// rights), and a start on the old directory refused, naming where the data went.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "platform/login_store.h"
#include "platform/task_rights.h"
#include "platform/storage_open.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace corvell;

namespace {

// Corvell over `dataDir`, its messages scripted and its end recorded.
struct Run {
    explicit Run(QString data) : dataDir(std::move(data)) {}
    QString dataDir;
    std::shared_ptr<test::ScriptedPresenter> presenter = std::make_shared<test::ScriptedPresenter>();
    QList<int> exits;
    bool ended = false;
    std::unique_ptr<Program> program;

    bool start()
    {
        ProgramOptions o;
        o.dataDir = dataDir;
        o.hashCost = LoginStore::HashCost::Minimal;
        o.presenter = presenter;
        o.exitPath = [this](int code) { exits << code; };
        program = std::make_unique<Program>(o);
        return program->start([this] { ended = true; });
    }
};

QWidget* shown(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void logIn(const QString& name, const QString& password)
{
    QWidget* d = shown("LoginDialog");
    QVERIFY(d);
    d->findChild<QLineEdit*>("USERNAME")->setText(name);
    d->findChild<QLineEdit*>("PASSWORD")->setText(password);
    d->findChild<QPushButton*>("OK")->click();
}

QProcess::ExitStatus run(const QString& program, const QStringList& args, int* code, QString* output)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    *code = p.exitCode();
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus();
}

}  // namespace

class TestMovedToServer : public QObject {
    Q_OBJECT
private slots:
    void copiedShopStartsOnTheServerWithItsUsers();
};

void TestMovedToServer::copiedShopStartsOnTheServerWithItsUsers()
{
    QVERIFY(test::TestDataDir::serverRun());
    QTemporaryDir shop;
    const QString tools = QCoreApplication::applicationDirPath() + "/../../tools";
    int code = -1;
    QString said;
    run(tools + "/install/corvell-install-data", {shop.path()}, &code, &said);
    QCOMPARE(code, 0);
    {
        // The supervisor and a clerk who may use the program and run reports, no more.
        Status s;
        auto users = LoginStore::open(shop.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY(users && users->createSupervisor("Boss", "bosspassword").ok());
        const long long boss = users->login("Boss", "bosspassword").handle;
        QVERIFY(users->addUser(boss, "clerk", "clerkpassword").ok());
        QVERIFY(users->setRights(boss, "clerk", "Main", task::Access | task::Reports).ok());
        users->logout(boss);
    }
    {
        // The shop works on its embedded database first.
        Run before(shop.path());
        QVERIFY(before.start());
        logIn("Boss", "bosspassword");
        QVERIFY(before.program->frame() && before.program->frame()->loginHandle() != 0);
        before.program->frame()->close();
        QVERIFY(before.ended);
    }

    test::TestDataDir server;  // a workstation whose Corvell.INI names the server
    run(tools + "/admin/corvell-admin", {"--data-dir", shop.path(), "copy-to-server", "--server", server.server()}, &code,
        &said);
    QVERIFY2(code == 0, qPrintable(said));

    for (const auto& [name, password] : {std::pair{"Boss", "bosspassword"}, std::pair{"clerk", "clerkpassword"}}) {
        Run there(server.path());
        QVERIFY(there.start());
        QVERIFY2(!shown("FirstUserDialog"), "the copied shop asks for a new supervisor");
        logIn(name, password);
        QVERIFY2(there.presenter->messages().isEmpty(),
                 qPrintable(there.presenter->messages().isEmpty() ? QString() : there.presenter->messages().first().text));
        MainFrame* frame = there.program->frame();
        QVERIFY2(frame && frame->isVisible(), name);
        // The rights go along as they were set: the server's list does not give the tasks again.
        QCOMPARE(frame->rights(), name == QLatin1String("Boss") ? LoginStore::kAllRights : unsigned(task::Access | task::Reports));
        frame->close();
        QVERIFY(there.ended);
        QCOMPARE(there.program->exitStatus(), 0);
    }
    // A workstation still set to the old directory is turned away, told where the data is.
    Run old(shop.path());
    QVERIFY(!old.start());
    QCOMPARE(old.presenter->messages().size(), 1);
    const QString text = old.presenter->messages().first().text;
    QVERIFY2(text.contains(serverPlace(server.path()) + "/" + server.databaseName()) && text.contains("Corvell.INI"),
             qPrintable(text));
    QVERIFY(old.ended);
    QVERIFY(old.program->shutDown());
    QCOMPARE(old.program->exitStatus(), 1);
}

QTEST_MAIN(TestMovedToServer)
#include "tst_moved_to_server.moc"
