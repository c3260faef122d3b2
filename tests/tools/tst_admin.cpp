// corvell-admin run as a person would, on a data directory: the new password
// read twice from its standard input (never an argument), a new user list
// only where the data directory has none, and the company's name.
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/login_place.h"
#include "platform/login_store.h"
#include "platform/sqlite_connection.h"
#include "tests/support/test_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace corvell;

namespace {

struct Result {
    int exitCode = -1;
    QString errors;
};

// Runs the tool in `dir` with `input` on its standard input.
Result admin(const QString& dir, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QCoreApplication::applicationDirPath() + "/../../tools/admin/corvell-admin", args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

std::unique_ptr<LoginStore> openStore(const QString& dir)
{
    Status s;
    return LoginStore::open(dir, &s, LoginStore::HashCost::Minimal);
}

// The users of the list in `dir`; none when it cannot be read.
QList<LoginUser> usersOf(const QString& dir)
{
    QList<LoginUser> users;
    auto store = openStore(dir);
    if (!store || !store->users(&users).ok())
        return {};
    return users;
}

bool canLogIn(const QString& dir, const QString& name, const QString& password)
{
    return openStore(dir)->login(name, password).handle != 0;
}

// The names of the company records of `dir`, in file order.
QStringList companyNames(const QString& dir)
{
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    DataContext data(catalog, dir, sink);
    Status s;
    StorageConnection* connection = data.connection(&s);
    std::vector<Row> rows;
    QStringList names;
    if (connection && connection->readPage(*catalog.find(u"Company"), -1, Direction::Forward, nullptr, true, 10, &rows).ok())
        for (const Row& r : rows)
            names << r.record.value(u"COM:NAME").toString().trimmed();
    return names;
}

}  // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void resetPassword_data();
    void resetPassword();
    void resetPasswordNeedsAList();
    void newUserListOnlyWhereThereIsNone();
    void companyName();
};

void TestAdmin::resetPassword_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");         // part of what it says on standard error
    QTest::addColumn<QString>("nowWorks");     // the password that logs the supervisor in afterwards
    const QStringList reset{"reset-password", "boss"};
    QTest::newRow("typed twice alike") << reset << QByteArray("remembered\nremembered\n") << 0 << "was changed"
                                       << "remembered";
    QTest::newRow("from another directory") << QStringList{"--data-dir", "DATA", "reset-password", "Boss"}
                                            << QByteArray("remembered\nremembered\n") << 0 << "was changed"
                                            << "remembered";
    QTest::newRow("typed differently") << reset << QByteArray("remembered\nremembereD\n") << 1 << "differ"
                                       << "forgotten1";
    QTest::newRow("too short") << reset << QByteArray("short\nshort\n") << 1 << "at least 8 characters"
                               << "forgotten1";
    QTest::newRow("typed once") << reset << QByteArray("remembered\n") << 1 << "no password" << "forgotten1";
    QTest::newRow("unknown user") << QStringList{"reset-password", "Nobody"} << QByteArray("remembered\nremembered\n")
                                  << 1 << "no user" << "forgotten1";
    // A password on the command line is refused, so it never shows in a process list.
    QTest::newRow("password as an argument") << QStringList{"reset-password", "Boss", "remembered"} << QByteArray()
                                             << 2 << "reset-password" << "forgotten1";
}

void TestAdmin::resetPassword()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, nowWorks);
    test::TestDataDir data;
    QTemporaryDir elsewhere;
    {
        auto store = openStore(data.path());
        QVERIFY(store->createSupervisor("Boss", "forgotten1").ok());
        // Wrong tries left a wait behind; a reset lifts it.
        for (int i = 0; i < 4; ++i)
            (void)store->login("Boss", "wrongpassword");
    }
    args.replaceInStrings("DATA", data.path());
    const Result r = admin(args.contains("--data-dir") ? elsewhere.path() : data.path(), args, input);
    QVERIFY2(r.errors.contains(said), qPrintable(r.errors));
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(!r.errors.contains("remembered"));  // the password is never echoed back
    if (exitCode == 0)
        QVERIFY(canLogIn(data.path(), "Boss", nowWorks));
    else
        QVERIFY(!canLogIn(data.path(), "Boss", "remembered"));
    QVERIFY(!QFile::exists(elsewhere.filePath(LoginStore::kFileName)));
}

void TestAdmin::resetPasswordNeedsAList()
{
    test::TestDataDir data;
    const Result r = admin(data.path(), {"reset-password", "Boss"}, "remembered\nremembered\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errors.contains("no user list"), qPrintable(r.errors));
    QVERIFY(!QFile::exists(data.filePath(LoginStore::kFileName)));  // it makes none
}

void TestAdmin::newUserListOnlyWhereThereIsNone()
{
    test::TestDataDir data;
    const bool server = test::TestDataDir::serverRun();  // the list is kept in the server's tables
    // A data directory that had users and lost its list.
    if (!server) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(data.filePath(SqliteConnection::kDatabaseName).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_close(db);
    }
    QVERIFY(recordUsersSetUp(data.path()).ok());
    const mode_t before = ::umask(022);
    Result r = admin(data.path(), {"new-user-list", "Chief"}, "chiefpassword\nchiefpassword\n");
    ::umask(before);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(canLogIn(data.path(), "Chief", "chiefpassword"));
    const QList<LoginUser> users = usersOf(data.path());
    QCOMPARE(users.size(), 1);
    QVERIFY(users.first().supervisor);
    if (!server) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(data.filePath(LoginStore::kFileName)).constData(), &st), 0);
        QCOMPARE(unsigned(st.st_mode & 0777), 0600u);
    }
    bool had = false;
    QVERIFY(usersWereSetUp(data.path(), &had).ok() && had);
    // Never over a list that is there: that would drop its users.
    r = admin(data.path(), {"new-user-list", "Mallory"}, "mallorypassword\nmallorypassword\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errors.contains("already has a user list"), qPrintable(r.errors));
    QCOMPARE(usersOf(data.path()).size(), 1);
}

// The company's name can be set and changed from the terminal; a blank or too
// long name changes nothing.
void TestAdmin::companyName()
{
    test::TestDataDir data;
    Result r = admin(data.path(), {"company-name", "  Hill Country Repair "}, {});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(companyNames(data.path()), QStringList{"Hill Country Repair"});
    r = admin(data.path(), {"company-name", "Hill Country Auto"}, {});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.errors.contains("Hill Country Repair is now named Hill Country Auto"), qPrintable(r.errors));
    QCOMPARE(companyNames(data.path()), QStringList{"Hill Country Auto"});
    for (const QString& refused : {QString("   "), QString(36, u'x')}) {
        r = admin(data.path(), {"company-name", refused}, {});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains("nothing changed"), qPrintable(r.errors));
    }
    QCOMPARE(companyNames(data.path()), QStringList{"Hill Country Auto"});
}

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
