// The login library: the first user is the supervisor, passwords only as
// hashes, wrong passwords slow the next try, rights per procedure, and a user
// list that cannot be read is a failure, never an empty list.
#include "platform/login_store.h"
#include "platform/sqlite_database.h"
#include "tests/support/test_data_dir.h"

#include <QFile>
#include <QTest>

using namespace corvell;

namespace {
std::unique_ptr<LoginStore> openStore(const QString& dir)
{
    Status s;
    auto store = LoginStore::open(dir, &s, LoginStore::HashCost::Minimal);
    return s.ok() ? std::move(store) : nullptr;
}

// "none", "some", or "unreadable" with the reason.
QString userList(LoginStore& store)
{
    bool any = false;
    const Status s = store.hasUsers(&any);
    return !s.ok() ? QStringLiteral("unreadable: ") + s.text() : any ? QStringLiteral("some") : QStringLiteral("none");
}
}  // namespace

class TestLoginStore : public QObject {
    Q_OBJECT
private slots:
    void firstUserIsSupervisor();
    void refusesEmptyPasswordsAndNames_data();
    void refusesEmptyPasswordsAndNames();
    void passwordNeverStoredInClear();
    void wrongPasswordsSlowTheNextTry();
    void waitGrowsAndIsCapped_data();
    void waitGrowsAndIsCapped();
    void rightsPerProcedure();
    void onlySupervisorManages();
    void brokenUserListIsRefused_data();
    void brokenUserListIsRefused();
};

void TestLoginStore::firstUserIsSupervisor()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store);
    QCOMPARE(userList(*store), QString("none"));
    QVERIFY(store->createSupervisor("Boss", "s3cret!").ok());
    QVERIFY(!store->createSupervisor("Other", "x").ok());  // only while there is nobody
    const LoginAttempt a = store->login("boss", "s3cret!");  // names ignore letter case
    QVERIFY(a.handle > 0);
    QCOMPARE(store->sessionUser(a.handle).name, QString("Boss"));
    QCOMPARE(store->allowed(a.handle, "Main"), LoginStore::kAllRights);
    store->logout(a.handle);
    QCOMPARE(store->allowed(a.handle, "Main"), 0u);
    // The tables live on in the directory.
    store.reset();
    store = openStore(dir.path());
    QCOMPARE(userList(*store), QString("some"));
    QVERIFY(QFile::exists(dir.filePath(LoginStore::kFileName)));
}

void TestLoginStore::refusesEmptyPasswordsAndNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << "Boss" << "";
    QTest::newRow("blank name") << "   " << "pw";
}

void TestLoginStore::refusesEmptyPasswordsAndNames()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(!store->createSupervisor(name, password).ok());
    QCOMPARE(userList(*store), QString("none"));
}

void TestLoginStore::passwordNeverStoredInClear()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "PlainTextSecret").ok());
    store.reset();
    QFile f(dir.filePath(LoginStore::kFileName));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray all = f.readAll();
    QFile wal(dir.filePath(QString(LoginStore::kFileName) + "-wal"));
    if (wal.open(QIODevice::ReadOnly))
        all += wal.readAll();
    QVERIFY(!all.contains("PlainTextSecret"));
    QVERIFY(all.contains("$argon2id$"));
}

void TestLoginStore::wrongPasswordsSlowTheNextTry()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "right").ok());
    QCOMPARE(store->login("Boss", "wrong").waitMs, 0);
    QCOMPARE(store->login("Boss", "wrong").waitMs, 0);
    const LoginAttempt third = store->login("Boss", "wrong");
    QCOMPARE(third.handle, 0LL);
    QCOMPARE(third.waitMs, 1000);
    // Even the right password is refused until the wait has passed.
    const LoginAttempt early = store->login("Boss", "right");
    QCOMPARE(early.handle, 0LL);
    QVERIFY(early.waitMs > 0 && early.waitMs <= 1000);
    QTest::qWait(early.waitMs + 50);
    QVERIFY(store->login("Boss", "right").handle > 0);
    QCOMPARE(store->login("Boss", "wrong").waitMs, 0);  // a success starts the count again
    QCOMPARE(store->login("Nobody", "x").handle, 0LL);
}

void TestLoginStore::waitGrowsAndIsCapped_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("wait");
    QTest::newRow("two") << 2 << 0;
    QTest::newRow("three") << 3 << 1000;
    QTest::newRow("five") << 5 << 4000;
    QTest::newRow("many") << 40 << 300000;
}

void TestLoginStore::waitGrowsAndIsCapped()
{
    QFETCH(int, failures);
    QFETCH(int, wait);
    QCOMPARE(loginWaitMs(failures), wait);
}

void TestLoginStore::rightsPerProcedure()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "pw").ok());
    const long long boss = store->login("Boss", "pw").handle;
    QVERIFY(store->addUser(boss, "clerk", "pw2").ok());
    const long long clerk = store->login("Clerk", "pw2").handle;
    QCOMPARE(store->allowed(clerk, "Main"), 0u);  // no right until granted
    QVERIFY(store->setRights(boss, "clerk", "Main", 1).ok());
    QCOMPARE(store->allowed(clerk, "Main") & 1u, 1u);
    QCOMPARE(store->allowed(clerk, "Other"), 0u);
    QVERIFY(store->setRights(boss, "clerk", "Main", 0).ok());
    QCOMPARE(store->allowed(clerk, "Main"), 0u);
    store->setAccessNames("Main", "Access" + QString(31, '|'));
    QCOMPARE(store->accessNames("Main").split('|').size(), 32);
}

void TestLoginStore::onlySupervisorManages()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "pw").ok());
    const long long boss = store->login("Boss", "pw").handle;
    QVERIFY(store->addUser(boss, "clerk", "pw2").ok());
    QVERIFY(!store->addUser(boss, "CLERK", "pw3").ok());  // names are unique in any case
    const long long clerk = store->login("clerk", "pw2").handle;
    QVERIFY(!store->addUser(clerk, "sneaky", "pw").ok());
    QVERIFY(!store->setRights(clerk, "clerk", "Main", 1).ok());
    QVERIFY(!store->setPassword(clerk, "Boss", "taken").ok());
    QVERIFY(store->setPassword(clerk, "clerk", "new").ok());  // one's own password
    QVERIFY(store->login("clerk", "new").handle > 0);
}

void TestLoginStore::brokenUserListIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a column renamed") << "ALTER TABLE users RENAME COLUMN hash TO pw";
    QTest::newRow("the table replaced") << "DROP TABLE users; CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT)";
}

void TestLoginStore::brokenUserListIsRefused()
{
    QFETCH(QString, damage);
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "pw").ok());
    {
        Status s;
        sqlite::Database other = sqlite::Database::open(dir.filePath(LoginStore::kFileName),
                                                        sqlite::Database::Mode::ReadWrite, &s);
        QVERIFY(s.ok());
        QVERIFY(other.exec(damage).ok());
    }
    // Broken while in use: the list reads as a failure, so nobody is asked to become the supervisor.
    QVERIFY(userList(*store).startsWith("unreadable: "));
    QVERIFY(!store->createSupervisor("Mallory", "pw").ok());
    QCOMPARE(store->login("Boss", "pw").handle, 0LL);
    QList<LoginUser> users;
    QVERIFY(!store->users(&users).ok());
    // Broken when the program starts: the store does not open.
    store.reset();
    Status s;
    QVERIFY(!LoginStore::open(dir.path(), &s, LoginStore::HashCost::Minimal));
    QVERIFY(!s.ok());
}

QTEST_GUILESS_MAIN(TestLoginStore)
#include "tst_login_store.moc"
