// The login library: the first user is the supervisor, passwords only as
// hashes and of at least 8 characters, wrong passwords slow the next try of a
// name whether or not it is a user's, rights per procedure, stale sessions
// cleaned, the list readable only as the data directory allows, its one move
// from beside the program into the data directory, and a user list that
// cannot be read is a failure, never an empty list.
#include "platform/login_place.h"
#include "platform/login_store.h"
#include "platform/pg_session.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/task_rights.h"
#include "tests/support/test_data_dir.h"
#include "tests/support/user_list_history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace corvell;

namespace {

// The time the store sees; a test moves it by hand, so no test waits.
struct TestClock {
    long long now = 1'700'000'000'000;
    LoginClock clock() { return [this] { return now; }; }
};

std::unique_ptr<LoginStore> openStore(const QString& dir, LoginClock clock = {})
{
    Status s;
    auto store = LoginStore::open(dir, &s, LoginStore::HashCost::Minimal, std::move(clock));
    return s.ok() ? std::move(store) : nullptr;
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The marker that the data had users, in a Corvell.db of its own.
void markUsersSetUp(const QString& dir)
{
    sqlite3* db = nullptr;
    const QByteArray path = QDir(dir).filePath(SqliteConnection::kDatabaseName).toUtf8();
    QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
    sqlite3_close(db);
    QVERIFY(recordUsersSetUp(dir).ok());
}


// "none", "some", or "unreadable" with the reason.
QString userList(LoginStore& store)
{
    bool any = false;
    const Status s = store.hasUsers(&any);
    return !s.ok() ? QStringLiteral("unreadable: ") + s.text() : any ? QStringLiteral("some") : QStringLiteral("none");
}

// The names in the list, or "unreadable" with the reason.
QStringList userNames(LoginStore& store)
{
    QList<LoginUser> users;
    if (const Status s = store.users(&users); !s.ok())
        return {QStringLiteral("unreadable: ") + s.text()};
    QStringList names;
    for (const LoginUser& u : users)
        names << u.name;
    return names;
}
}  // namespace

class TestLoginStore : public QObject {
    Q_OBJECT
private slots:
    void firstUserIsSupervisor();
    void refusesShortPasswordsAndBlankNames_data();
    void refusesShortPasswordsAndBlankNames();
    void passwordNeverStoredInClear();
    void wrongPasswordsSlowTheNextTry();
    void waitGrowsAndIsCapped_data();
    void waitGrowsAndIsCapped();
    void unknownNamesAnswerLikeKnownOnes_data();
    void unknownNamesAnswerLikeKnownOnes();
    void workstationsShareOneCount();
    void resetPasswordLiftsTheWait();
    void rightsPerProcedure();
    void listFromBeforeTheTasksKeepsWhatUsersDid();
    void onlySupervisorManages();
    void staleSessionsAreCleanedAtTheNextLogin();
    void listReadableOnlyAsTheDataAllows_data();
    void listReadableOnlyAsTheDataAllows();
    void listBesideTheProgramMovesOnce();
    void listIsNotMovedWhereTheDataHadUsers_data();
    void listIsNotMovedWhereTheDataHadUsers();
    void brokenUserListIsRefused_data();
    void brokenUserListIsRefused();
    void serverListIsSharedAndKeptFromOthers();
};

void TestLoginStore::firstUserIsSupervisor()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store);
    QCOMPARE(userList(*store), QString("none"));
    QVERIFY(store->createSupervisor("Boss", "s3cret!!").ok());
    QVERIFY(!store->createSupervisor("Other", "otherpassword").ok());  // only while there is nobody
    const LoginAttempt a = store->login("boss", "s3cret!!");  // names ignore letter case
    QVERIFY(a.handle > 0);
    QCOMPARE(store->sessionUser(a.handle).name, QString("Boss"));
    QCOMPARE(store->allowed(a.handle, "Main"), LoginStore::kAllRights);
    store->logout(a.handle);
    QCOMPARE(store->allowed(a.handle, "Main"), 0u);
    // The tables live on in the directory.
    store.reset();
    store = openStore(dir.path());
    QCOMPARE(userList(*store), QString("some"));
    if (!test::TestDataDir::serverRun())
        QVERIFY(QFile::exists(dir.filePath(LoginStore::kFileName)));
}

void TestLoginStore::refusesShortPasswordsAndBlankNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty password") << "Boss" << "" << false;
    QTest::newRow("seven characters") << "Boss" << "1234567" << false;
    QTest::newRow("eight characters") << "Boss" << "12345678" << true;
    // Four characters outside the basic plane: eight UTF-16 units, but four characters.
    QTest::newRow("four wide characters") << "Boss" << QString::fromUtf8("\U0001F511\U0001F511\U0001F511\U0001F511")
                                          << false;
    QTest::newRow("eight accented characters") << "Boss" << QString::fromUtf8("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9")
                                               << true;
    QTest::newRow("blank name") << "   " << "longenough" << false;
}

void TestLoginStore::refusesShortPasswordsAndBlankNames()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, taken);
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    const Status s = store->createSupervisor(name, password);
    QCOMPARE(s.ok(), taken);
    QCOMPARE(userList(*store), taken ? QString("some") : QString("none"));
    if (!taken && !name.trimmed().isEmpty())
        QCOMPARE(s.driverText(), QString("A password needs at least 8 characters."));
    // The same rule for every new password.
    if (taken) {
        const long long boss = store->login(name, password).handle;
        QVERIFY(!store->addUser(boss, "clerk", "short").ok());
        QVERIFY(!store->setPassword(boss, name, "short").ok());
        QVERIFY(!store->resetPassword(name, "short").ok());
    }
}

void TestLoginStore::passwordNeverStoredInClear()
{
    if (test::TestDataDir::serverRun())
        QSKIP("reads the list's file; on the server the list is tables (see serverListIsSharedAndKeptFromOthers)");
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
    TestClock time;
    auto store = openStore(dir.path(), time.clock());
    QVERIFY(store->createSupervisor("Boss", "rightpassword").ok());
    QCOMPARE(store->login("Boss", "wrongpassword").waitMs, 0);
    QCOMPARE(store->login("Boss", "wrongpassword").waitMs, 0);
    const LoginAttempt third = store->login("Boss", "wrongpassword");
    QCOMPARE(third.handle, 0LL);
    QCOMPARE(third.waitMs, 1000);
    // Even the right password is refused until the wait has passed.
    time.now += 300;
    const LoginAttempt early = store->login("Boss", "rightpassword");
    QCOMPARE(early.handle, 0LL);
    QCOMPARE(early.waitMs, 700);
    QVERIFY(early.failure.ok());
    time.now += 700;
    QVERIFY(store->login("Boss", "rightpassword").handle > 0);
    QCOMPARE(store->login("Boss", "wrongpassword").waitMs, 0);  // a success starts the count again
    QCOMPARE(store->login("Nobody", "anything").handle, 0LL);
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

void TestLoginStore::unknownNamesAnswerLikeKnownOnes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("lockedBy");          // wrong tries of the name before the script
    QTest::addColumn<QList<int>>("advances");   // ms the clock moves before each try
    QTest::addColumn<QList<int>>("waits");      // the wait each try answers
    const QList<int> freshAdvances{0, 0, 0, 400, 600};
    const QList<int> freshWaits{0, 0, 1000, 600, 2000};
    QTest::newRow("existing name") << "Boss" << "wrongpassword" << 0 << freshAdvances << freshWaits;
    QTest::newRow("unknown name") << "Nobody" << "wrongpassword" << 0 << freshAdvances << freshWaits;
    // While a name waits, even the right password gets the same answer as a stranger's.
    const QList<int> lockedAdvances{0, 400};
    const QList<int> lockedWaits{1000, 600};
    QTest::newRow("locked name, right password") << "Boss" << "rightpassword" << 3 << lockedAdvances << lockedWaits;
    QTest::newRow("locked unknown name") << "Nobody" << "rightpassword" << 3 << lockedAdvances << lockedWaits;
}

void TestLoginStore::unknownNamesAnswerLikeKnownOnes()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, lockedBy);
    QFETCH(QList<int>, advances);
    QFETCH(QList<int>, waits);
    test::TestDataDir dir;
    TestClock time;
    auto store = openStore(dir.path(), time.clock());
    QVERIFY(store->createSupervisor("Boss", "rightpassword").ok());
    for (int i = 0; i < lockedBy; ++i)
        (void)store->login(name, "wrongpassword");
    QList<int> answered;
    for (int advance : advances) {
        time.now += advance;
        const LoginAttempt a = store->login(name, password);
        QCOMPARE(a.handle, 0LL);
        QVERIFY(a.failure.ok());
        answered << a.waitMs;
    }
    QCOMPARE(answered, waits);
}

void TestLoginStore::workstationsShareOneCount()
{
    // Two workstations on one data directory count the same name's tries together.
    test::TestDataDir dir;
    TestClock time;
    auto first = openStore(dir.path(), time.clock());
    auto second = openStore(dir.path(), time.clock());
    QVERIFY(first->createSupervisor("Boss", "rightpassword").ok());
    QCOMPARE(first->login("Boss", "wrongpassword").waitMs, 0);
    QCOMPARE(second->login("BOSS", "wrongpassword").waitMs, 0);
    QCOMPARE(first->login("Stranger", "wrongpassword").waitMs, 0);  // a name of its own
    QCOMPARE(first->login("boss", "wrongpassword").waitMs, 1000);
    QCOMPARE(second->login("Boss", "rightpassword").waitMs, 1000);
}

void TestLoginStore::resetPasswordLiftsTheWait()
{
    test::TestDataDir dir;
    TestClock time;
    auto store = openStore(dir.path(), time.clock());
    QVERIFY(store->createSupervisor("Boss", "forgotten1").ok());
    for (int i = 0; i < 4; ++i)
        (void)store->login("Boss", "wrongpassword");
    QVERIFY(store->resetPassword("boss", "remembered").ok());
    QCOMPARE(store->login("Boss", "forgotten1").handle, 0LL);
    QVERIFY(store->login("Boss", "remembered").handle > 0);
    QCOMPARE(store->resetPassword("Nobody", "remembered").kind(), Status::Kind::NotFound);
}

void TestLoginStore::rightsPerProcedure()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = store->login("Boss", "bosspassword").handle;
    QVERIFY(store->addUser(boss, "clerk", "clerkpassword").ok());
    const long long clerk = store->login("Clerk", "clerkpassword").handle;
    QCOMPARE(store->allowed(clerk, "Main"), unsigned(task::Access));  // a new user may use the program, no more
    QVERIFY(store->setRights(boss, "clerk", "Main", 1 | task::Reports).ok());
    QCOMPARE(store->allowed(clerk, "Main"), 1u | task::Reports);
    QCOMPARE(store->allowed(clerk, "Other"), 0u);
    QVERIFY(store->setRights(boss, "clerk", "Main", 0).ok());
    QCOMPARE(store->allowed(clerk, "Main"), 0u);
    store->setAccessNames("Main", "Access" + QString(31, '|'));
    QCOMPARE(store->accessNames("Main").split('|').size(), 32);
}

// A list made before the named tasks: whoever had "Access" gets every task at
// the first open, once; what the supervisor changes afterwards stays.
void TestLoginStore::listFromBeforeTheTasksKeepsWhatUsersDid()
{
    test::TestDataDir dir;
    {
        auto old = openStore(dir.path());
        QVERIFY(old->createSupervisor("Boss", "bosspassword").ok());
        const long long boss = old->login("Boss", "bosspassword").handle;
        for (const char* name : {"clerk", "barred", "other"})
            QVERIFY(old->addUser(boss, name, "userpassword").ok());
        QVERIFY(old->setRights(boss, "clerk", "Main", 1).ok());
        QVERIFY(old->setRights(boss, "barred", "Main", 0).ok());
        QVERIFY(old->setRights(boss, "other", "Main", 0).ok());
        QVERIFY(old->setRights(boss, "other", "Ledger", 1).ok());  // another procedure's Access is not Main's
        old->logout(boss);
    }
    test::forgetTasksGiven(dir);

    auto upgraded = openStore(dir.path());
    QVERIFY(upgraded);
    QCOMPARE(upgraded->rights("clerk", "Main"), unsigned(task::Access | task::kTasks));
    QCOMPARE(upgraded->rights("barred", "Main"), 0u);
    QCOMPARE(upgraded->rights("other", "Main"), 0u);
    QCOMPARE(upgraded->rights("other", "Ledger"), 1u);
    QCOMPARE(upgraded->rights("Boss", "Main"), LoginStore::kAllRights);
    // The supervisor takes a task away: it is not given back at the next open.
    const long long boss = upgraded->login("Boss", "bosspassword").handle;
    QVERIFY(upgraded->setRights(boss, "clerk", "Main", task::Access | task::Reports).ok());
    upgraded->logout(boss);
    upgraded.reset();
    auto again = openStore(dir.path());
    QVERIFY(again);
    QCOMPARE(again->rights("clerk", "Main"), unsigned(task::Access | task::Reports));
}

void TestLoginStore::onlySupervisorManages()
{
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = store->login("Boss", "bosspassword").handle;
    QVERIFY(store->addUser(boss, "clerk", "clerkpassword").ok());
    QVERIFY(!store->addUser(boss, "CLERK", "otherpassword").ok());  // names are unique in any case
    const long long clerk = store->login("clerk", "clerkpassword").handle;
    QVERIFY(!store->addUser(clerk, "sneaky", "sneakypassword").ok());
    QVERIFY(!store->setRights(clerk, "clerk", "Main", 1).ok());
    QVERIFY(!store->setPassword(clerk, "Boss", "takenpassword").ok());
    QVERIFY(store->setPassword(clerk, "clerk", "newpassword").ok());  // one's own password
    QVERIFY(store->login("clerk", "newpassword").handle > 0);
}

void TestLoginStore::staleSessionsAreCleanedAtTheNextLogin()
{
    test::TestDataDir dir;
    auto killed = openStore(dir.path());
    QVERIFY(killed->createSupervisor("Boss", "bosspassword").ok());
    const long long left = killed->login("Boss", "bosspassword").handle;
    auto running = openStore(dir.path());
    const long long live = running->login("Boss", "bosspassword").handle;
    QVERIFY(left > 0 && live > 0);
    // A program that is killed never logs out; its end drops only its locks.
    killed.reset();
    auto next = openStore(dir.path());
    QCOMPARE(next->sessionUser(left).name, QString("Boss"));  // until the next login
    const long long mine = next->login("Boss", "bosspassword").handle;
    QVERIFY(next->sessionUser(left).name.isEmpty());
    QCOMPARE(next->sessionUser(live).name, QString("Boss"));
    QCOMPARE(running->allowed(live, "Main"), LoginStore::kAllRights);
    QCOMPARE(next->sessionUser(mine).name, QString("Boss"));
    // A session logged out is gone at once, and its number may be given again safely.
    next->logout(mine);
    QVERIFY(next->sessionUser(mine).name.isEmpty());
    QVERIFY(running->login("Boss", "bosspassword").handle > 0);
}

void TestLoginStore::listReadableOnlyAsTheDataAllows_data()
{
    QTest::addColumn<unsigned>("directory");
    QTest::addColumn<unsigned>("file");
    QTest::newRow("private directory") << 0755u << 0600u;
    QTest::newRow("group-shared directory") << 02770u << 0660u;
}

void TestLoginStore::listReadableOnlyAsTheDataAllows()
{
    if (test::TestDataDir::serverRun())
        QSKIP("file modes of the list's file; on the server the grants keep the list (see serverListIsSharedAndKeptFromOthers)");
    QFETCH(unsigned, directory);
    QFETCH(unsigned, file);
    test::TestDataDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), directory) == 0);
    const mode_t before = ::umask(022);  // the usual mask would leave the list readable by all
    auto store = openStore(dir.path());
    ::umask(before);
    QVERIFY(store);
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    for (const QString& name : {QString(LoginStore::kFileName), QString(LoginStore::kFileName) + "-wal",
                               QString(LoginStore::kFileName) + "-shm", QString(LoginStore::kSessionLockName)})
        QCOMPARE(modeOf(dir.filePath(name)), file);
}

void TestLoginStore::listBesideTheProgramMovesOnce()
{
    if (test::TestDataDir::serverRun())
        QSKIP("the list's file beside the program; nothing is moved onto the server");
    test::TestDataDir data;
    QTemporaryDir program;
    auto old = openStore(program.path());
    QVERIFY(old->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = old->login("Boss", "bosspassword").handle;
    QVERIFY(old->addUser(boss, "clerk", "clerkpassword").ok());
    QVERIFY(old->setRights(boss, "clerk", "Main", 1).ok());
    // The old list is still open: its latest users are in its journal, and they move too.
    UserListPlace place;
    QVERIFY(findUserList(data.path(), program.path(), &place).ok());
    QVERIFY(place.moved && place.exists && !place.hadUsers);
    QCOMPARE(place.path, data.filePath(LoginStore::kFileName));
    old.reset();
    QVERIFY(!QFile::exists(program.filePath(LoginStore::kFileName)));
    QVERIFY(!QFile::exists(data.filePath(QString(LoginStore::kFileName) + ".moving")));
    QCOMPARE(modeOf(place.path), 0600u);
    auto moved = openStore(data.path());
    QCOMPARE(userNames(*moved), QStringList({"Boss", "clerk"}));
    QCOMPARE(moved->rights("clerk", "Main"), 1u);
    QVERIFY(moved->login("clerk", "clerkpassword").handle > 0);
    // Once: a later start finds the list in place and moves nothing, even when one reappears beside the program.
    auto again = openStore(program.path());
    QVERIFY(again->createSupervisor("Other", "otherpassword").ok());
    again.reset();
    QVERIFY(findUserList(data.path(), program.path(), &place).ok());
    QVERIFY(!place.moved && place.exists);
    QCOMPARE(userNames(*openStore(data.path())), QStringList({"Boss", "clerk"}));
}

void TestLoginStore::listIsNotMovedWhereTheDataHadUsers_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("data had users") << true;
    QTest::newRow("data never had users") << false;
}

void TestLoginStore::listIsNotMovedWhereTheDataHadUsers()
{
    if (test::TestDataDir::serverRun())
        QSKIP("the list's file beside the program; nothing is moved onto the server");
    // An old list beside the program may be stale: it never replaces a list the data lost.
    QFETCH(bool, marked);
    test::TestDataDir data;
    QTemporaryDir program;
    QVERIFY(openStore(program.path())->createSupervisor("Boss", "bosspassword").ok());
    if (marked)
        markUsersSetUp(data.path());
    UserListPlace place;
    QVERIFY(findUserList(data.path(), program.path(), &place).ok());
    QCOMPARE(place.hadUsers, marked);
    QCOMPARE(place.moved, !marked);
    QCOMPARE(place.exists, !marked);
    QCOMPARE(QFile::exists(program.filePath(LoginStore::kFileName)), marked);
}

void TestLoginStore::brokenUserListIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("usersReadable");
    QTest::newRow("a column renamed") << "ALTER TABLE users RENAME COLUMN hash TO pw" << false;
    QTest::newRow("the table replaced") << "DROP TABLE users; CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT)"
                                        << false;
    // The users are intact, but no try can be counted.
    QTest::newRow("the tries replaced") << "DROP TABLE attempts; CREATE TABLE attempts (name TEXT)" << true;
}

void TestLoginStore::brokenUserListIsRefused()
{
    if (test::TestDataDir::serverRun())
        QSKIP("damage done to the list's file; a lost list on the server is in serverListIsSharedAndKeptFromOthers");
    QFETCH(QString, damage);
    QFETCH(bool, usersReadable);
    test::TestDataDir dir;
    auto store = openStore(dir.path());
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    {
        Status s;
        sqlite::Database other = sqlite::Database::open(dir.filePath(LoginStore::kFileName),
                                                        sqlite::Database::Mode::ReadWrite, &s);
        QVERIFY(s.ok());
        QVERIFY(other.exec(damage).ok());
    }
    // Broken while in use: the list reads as a failure, so nobody is asked to become the supervisor.
    QCOMPARE(userList(*store).startsWith("unreadable: "), !usersReadable);
    QVERIFY(!store->createSupervisor("Mallory", "mallorypassword").ok());
    const LoginAttempt a = store->login("Boss", "bosspassword");
    QCOMPARE(a.handle, 0LL);
    QVERIFY(!a.failure.ok());  // no answer either way, not a wrong password
    QList<LoginUser> users;
    QCOMPARE(store->users(&users).ok(), usersReadable);
    // Broken when the program starts: the store does not open.
    store.reset();
    Status s;
    QVERIFY(!LoginStore::open(dir.path(), &s, LoginStore::HashCost::Minimal));
    QVERIFY(!s.ok());
}

void TestLoginStore::serverListIsSharedAndKeptFromOthers()
{
    if (!test::TestDataDir::serverRun())
        QSKIP("the user list on the database server");
    test::TestDataDir dir;
    UserListPlace place;
    QVERIFY(findUserList(dir.path(), QString(), &place).ok());
    QVERIFY(!place.exists && !place.hadUsers);  // never had users: the supervisor question

    // Two workstations open one list on the server.
    auto first = openStore(dir.path());
    auto second = openStore(dir.path());
    QVERIFY(first && second);
    QVERIFY(!QFile::exists(dir.filePath(LoginStore::kFileName)));
    QVERIFY(first->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = second->login("BOSS", "bosspassword").handle;
    QVERIFY(boss > 0);
    QVERIFY(second->addUser(boss, "Clerk", "clerkpassword").ok());
    QVERIFY(second->setRights(boss, "clerk", "Invoices", 5).ok());
    QCOMPARE(first->rights("Clerk", "INVOICES"), 5u);
    QCOMPARE(userNames(*first), (QStringList{"Boss", "Clerk"}));
    QVERIFY(recordUsersSetUp(dir.path()).ok());

    // Nobody but the list's own role is granted anything on its tables.
    Status s;
    pg::Session db = pg::Session::connect(dir.server(), &s);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    pg::Result grants;
    QVERIFY(db.exec(QStringLiteral("SELECT count(*) FROM pg_class c, aclexplode(c.relacl) a WHERE c.relname LIKE '\\_login\\_%' "
                                   "AND a.grantee = 0"),
                    {}, &grants)
                .ok());
    QCOMPARE(grants.toLongLong(0, 0), 0LL);
    pg::Result owners;
    QVERIFY(db.exec(QStringLiteral("SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname LIKE '\\_login\\_%' "
                                   "AND relacl IS NOT NULL"),
                    {}, &owners)
                .ok());
    QCOMPARE(owners.toLongLong(0, 0), 6LL);  // every table's rights written out, none left to the defaults

    // A list that is lost while the data remembers its users is refused at start.
    first.reset();
    second.reset();
    QVERIFY(findUserList(dir.path(), QString(), &place).ok());
    QVERIFY(place.exists && place.hadUsers);
    QVERIFY(db.exec(QStringLiteral("DROP TABLE \"_login_users\"")).ok());
    QVERIFY(findUserList(dir.path(), QString(), &place).ok());
    QVERIFY(place.hadUsers);
    QVERIFY(!place.exists);
}

QTEST_GUILESS_MAIN(TestLoginStore)
#include "tst_login_store.moc"
