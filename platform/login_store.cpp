/*
 * Keeps the login list in its own SQLite file, and holds the rules every LoginStore shares: the
 * password length, the growing wait, hashing and the supervisor checks. LoginStore::open picks the
 * server store or the SQLite store, then runs grantTasksOnce. A login runs countTry, one write
 * transaction that reads the name's wait and counts the try. It then checks the hash outside any
 * transaction. On success it runs openSession, a second transaction that drops stale sessions,
 * clears the name's count and takes the session's lock before it commits. A supervisor's session
 * skips the rights rows and gets kAllRights.
 */
#include "login_store.h"

#include "platform/data_permissions.h"
#include "platform/pg_login_store.h"
#include "platform/session_locks.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_statement.h"
#include "platform/storage_open.h"
#include "platform/task_rights.h"

#include <QDateTime>
#include <QDir>
#include <sodium.h>
#include <sqlite3.h>

namespace corvell {

namespace {

// A statement with bound text and integer parameters whose failures (to
// prepare, or to run) are kept for the caller to report.
class Query {
public:
    Query(const sqlite::Database& db, const char* sql) : stmt_(db, QString::fromUtf8(sql)) {}
    Query& bind(int i, const QString& text)
    {
        stmt_.bind(i, text);
        return *this;
    }
    Query& bind(int i, long long n)
    {
        stmt_.bindInteger(i, n);
        return *this;
    }
    // The next row; false at the end and on a failure (then failure() is not good).
    bool row()
    {
        // Only ROW and DONE are normal outcomes; anything else marks the query failed. A caller
        // that loops while row() is true must still read failure() afterwards, to tell the end of
        // the rows from an error.
        const int rc = stmt_.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failed_ = true;
        return rc == SQLITE_ROW;
    }
    bool run()
    {
        // Each run overwrites failed_, so failure() describes the latest run only.
        failed_ = !stmt_.run().ok();
        return !failed_;
    }
    // A statement that never prepared reports its prepare error first; a failed step or run counts
    // only after that, so a failed prepare never reads as good.
    Status failure() const { return !stmt_.ready() ? stmt_.status() : failed_ ? stmt_.failure() : Status::good(); }
    long long integer(int c) const { return stmt_.integer(c); }
    QString text(int c) const { return stmt_.text(c); }

private:
    sqlite::Statement stmt_;
    bool failed_ = false;
};

// The default LoginClock, in milliseconds since the epoch, the unit of the last_failure and
// started columns.
long long systemClock() { return QDateTime::currentMSecsSinceEpoch(); }

// BEGIN IMMEDIATE: the write lock is taken at once, so what the transaction
// reads is still true when it writes. Rolled back unless commit() ran.
class WriteTransaction {
public:
    // When BEGIN fails, begun_ stays false and the destructor sends no ROLLBACK; callers test
    // status() before running any statement.
    explicit WriteTransaction(sqlite::Database& db) : db_(db)
    {
        status_ = db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        begun_ = status_.ok();
    }
    // Every early return from a method holding a transaction undoes that method's writes here,
    // such as writeUser's hash update when no row matched the name.
    ~WriteTransaction()
    {
        if (begun_)
            (void)db_.exec(QStringLiteral("ROLLBACK"));
    }
    // Good when the transaction began; else why not.
    const Status& status() const { return status_; }
    Status commit()
    {
        if (Status s = db_.exec(QStringLiteral("COMMIT")); !s.ok())
            return s;
        // A failed COMMIT leaves begun_ true, so the destructor still rolls back.
        begun_ = false;
        return Status::good();
    }

private:
    sqlite::Database& db_;
    Status status_;
    bool begun_ = false;
};

// Every statement of the store reads these columns; a table without them is a
// broken list. (users keeps its old columns failures and last_failure, which
// nothing reads since wrong tries are counted in attempts.)
constexpr const char* kTableChecks[] = {
    "SELECT id, name, hash, supervisor FROM users LIMIT 1",
    "SELECT user_id, procedure, mask FROM rights LIMIT 1",
    "SELECT procedure, names FROM access_names LIMIT 1",
    "SELECT handle, user_id, started FROM sessions LIMIT 1",
    "SELECT name, failures, last_failure FROM attempts LIMIT 1",
    "SELECT name FROM conversions LIMIT 1",
};

// The list in its own SQLite file in the data directory.
class SqliteLoginStore final : public LoginStore {
public:
    SqliteLoginStore(sqlite::Database db, HashCost cost, LoginClock clock, std::unique_ptr<SessionLocks> locks)
        : LoginStore(cost, std::move(clock)), db_(std::move(db)), locks_(std::move(locks))
    {
    }
    // Closing ignores any error, since a destructor cannot report one.
    ~SqliteLoginStore() override { close(); }
    static std::unique_ptr<LoginStore> open(const QString& directory, Status* status, HashCost cost, LoginClock clock);

    void close() override { (void)db_.close(); }
    Status hasUsers(bool* any) override;
    Status users(QList<LoginUser>* users) override;
    void logout(long long handle) override;
    LoginUser sessionUser(long long handle) override;
    unsigned allowed(long long handle, const QString& procedure) override;
    unsigned rights(const QString& user, const QString& procedure) override;
    void setAccessNames(const QString& procedure, const QString& names) override;
    QString accessNames(const QString& procedure) override;

protected:
    Status writeUser(const QString& name, const QString& hash, bool supervisor, bool replace) override;
    bool isSupervisor(long long handle) override;
    Status countTry(const QString& name, int* waitMs, int* failures, long long* userId, QByteArray* hash) override;
    Status openSession(const QString& name, long long userId, long long* handle) override;
    Status writeRights(const QString& user, const QString& procedure, unsigned mask) override;
    Status grantTasksOnce() override;

private:
    void cleanStaleSessions();

    sqlite::Database db_;
    std::unique_ptr<SessionLocks> locks_;
};

}  // namespace

// toUcs4 counts code points: seven letters plus one emoji make 8 characters here, though they take
// 9 UTF-16 units.
Status checkNewPassword(const QString& password)
{
    // Characters as a person counts them, not UTF-16 units.
    if (password.toUcs4().size() < LoginStore::kMinPasswordLength)
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("A password needs at least %1 characters.").arg(LoginStore::kMinPasswordLength));
    return Status::good();
}

int loginWaitMs(int failures)
{
    if (failures < 3)
        return 0;
    // Worked values: 3 failures give shift 0 and 1000 ms, 4 give 2000 ms, 11 give 256000 ms; from
    // 12 on the shift stays at 9 (512000 ms) and the cap returns 300000 ms. Capping the shift also
    // keeps 1000 << shift inside an int for any count.
    const int shift = std::min(failures - 3, 9);
    return std::min(1000 << shift, 300000);
}

// An empty clock falls back to systemClock, so now() never calls an empty std::function.
LoginStore::LoginStore(HashCost cost, LoginClock clock)
    : cost_(cost), clock_(clock ? std::move(clock) : LoginClock(systemClock))
{
}

LoginStore::~LoginStore() = default;

std::unique_ptr<LoginStore> LoginStore::open(const QString& directory, Status* status, HashCost cost,
                                             LoginClock clock)
{
    // libsodium must be initialised before any hash or verify, and only a negative result is a
    // failure.
    if (sodium_init() < 0) {
        *status = Status::make(Status::Kind::Io, 0, QStringLiteral("The password library could not start"));
        return nullptr;
    }
    // The users who share the data share the list: on the server when the data is there.
    const QString server = serverSetting(directory);
    // An empty serverSetting means the list is the SQLite file in `directory`.
    std::unique_ptr<LoginStore> store = !server.isEmpty() ? PgLoginStore::open(server, status, cost, std::move(clock))
                                                          : SqliteLoginStore::open(directory, status, cost, std::move(clock));
    // Nobody who could do a task before it had a right of its own loses it.
    if (store)
        if (*status = store->grantTasksOnce(); !status->ok())
            return nullptr;
    return store;
}

std::unique_ptr<LoginStore> SqliteLoginStore::open(const QString& directory, Status* status, HashCost cost,
                                                   LoginClock clock)
{
    // Made here, not by SQLite, so that it is never readable by others; its journal files take its mode.
    const QString listPath = QDir(directory).absoluteFilePath(QString::fromLatin1(kFileName));
    // The file exists with private permissions before SQLite opens the path, so SQLite opens that
    // file instead of creating one with its own mode.
    if (*status = createPrivateFile(listPath, directory); !status->ok())
        return nullptr;
    // The lock file sits beside the list; without it no session could be held, so the open fails.
    auto locks = SessionLocks::open(QDir(directory).absoluteFilePath(QString::fromLatin1(kSessionLockName)),
                                    directory, status);
    if (!locks)
        return nullptr;
    sqlite::Database db = sqlite::Database::open(listPath, sqlite::Database::Mode::ReadWriteCreate, status);
    if (!db.isOpen())
        return nullptr;
    std::unique_ptr<SqliteLoginStore> store(new SqliteLoginStore(std::move(db), cost, std::move(clock), std::move(locks)));
    *status = store->db_.exec(QStringLiteral(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
        " hash TEXT NOT NULL, supervisor INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0,"
        " last_failure INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS rights (user_id INTEGER NOT NULL, procedure TEXT NOT NULL COLLATE NOCASE,"
        " mask INTEGER NOT NULL, PRIMARY KEY (user_id, procedure));"
        "CREATE TABLE IF NOT EXISTS access_names (procedure TEXT PRIMARY KEY COLLATE NOCASE, names TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sessions (handle INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,"
        " started INTEGER NOT NULL);"
        // Wrong tries per name typed, whether or not it is a user's (the counts in users are no longer kept).
        "CREATE TABLE IF NOT EXISTS attempts (name TEXT PRIMARY KEY COLLATE NOCASE,"
        " failures INTEGER NOT NULL, last_failure INTEGER NOT NULL);"
        // One row per one-time change of the stored rights that was made.
        "CREATE TABLE IF NOT EXISTS conversions (name TEXT PRIMARY KEY);"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table with another layout
    // gets past the schema step. Each check prepares and steps a select of the columns the store
    // reads, and fails on a missing one. The status is tested at the top of each turn, which stops
    // a failed schema step before the first check; the last check is tested after the loop.
    for (const char* check : kTableChecks) {
        if (!status->ok())
            return nullptr;
        Query q(store->db_, check);
        (void)q.row();
        *status = q.failure();
    }
    if (!status->ok())
        return nullptr;
    return store;
}

// crypto_pwhash_str writes a NUL-terminated ASCII string that carries the algorithm, its limits
// and the salt, so verifying needs nothing else. Minimal lowers time and memory only for tests. An
// empty result means hashing failed, and storeUser reports it.
QString LoginStore::hash(const QString& password) const
{
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const auto ops = cost_ == HashCost::Minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = cost_ == HashCost::Minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, p.constData(), p.size(), ops, mem) != 0)
        return {};
    return QString::fromLatin1(out);
}

Status SqliteLoginStore::hasUsers(bool* any)
{
    // Every column the store reads: a list missing one is broken, not empty.
    Query q(db_, kTableChecks[0]);
    *any = q.row();
    if (Status s = q.failure(); !s.ok()) {
        *any = false;
        return s;
    }
    return Status::good();
}

Status SqliteLoginStore::users(QList<LoginUser>* users)
{
    // The list is cleared first, so a failure or an empty store leaves it empty; with no users,
    // hasUsers' good status is returned.
    users->clear();
    bool any = false;
    if (Status s = hasUsers(&any); !s.ok() || !any)
        return s;
    Query q(db_, "SELECT name, supervisor FROM users ORDER BY name COLLATE NOCASE");
    while (q.row())
        users->append({q.text(0), q.integer(1) != 0});
    return q.failure();
}

Status LoginStore::storeUser(const QString& name, const QString& password, bool supervisor, bool replace)
{
    // The name is trimmed both for this test and for the stored row; the password is used exactly
    // as typed.
    if (name.trimmed().isEmpty())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("A user needs a name."));
    if (Status s = checkNewPassword(password); !s.ok())
        return s;
    const QString h = hash(password);
    if (h.isEmpty())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The password could not be hashed."));
    return writeUser(name.trimmed(), h, supervisor, replace);
}

Status SqliteLoginStore::writeUser(const QString& name, const QString& h, bool supervisor, bool replace)
{
    // A replace changes only the hash; the supervisor flag keeps its stored value.
    if (replace) {
        // A new password lifts the name's wait.
        WriteTransaction t(db_);
        if (!t.status().ok())
            return t.status();
        Query q(db_, "UPDATE users SET hash=?1 WHERE name=?2");
        if (!q.bind(1, h).bind(2, name).run())
            return q.failure();
        // The name matches whatever its case, through the column's NOCASE collation. Zero changes
        // means no such user, and the transaction rolls back.
        if (sqlite3_changes(db_.get()) != 1)
            return Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
        // The cleared count commits with the new hash, so both take effect together or neither
        // does.
        Query clear(db_, "DELETE FROM attempts WHERE name=?1");
        if (!clear.bind(1, name).run())
            return clear.failure();
        return t.commit();
    }
    // UNIQUE with NOCASE refuses "Bob" once "bob" exists, as DuplicateKey, which is reported as an
    // existing user.
    Query q(db_, "INSERT INTO users (name, hash, supervisor) VALUES (?1, ?2, ?3)");
    if (!q.bind(1, name).bind(2, h).bind(3, supervisor ? 1 : 0).run())
        return q.failure().is(Status::Kind::DuplicateKey)
                   ? Status::make(Status::Kind::DuplicateKey, 0, QStringLiteral("That user exists already."))
                   : q.failure();
    return Status::good();
}

Status LoginStore::createSupervisor(const QString& name, const QString& password)
{
    // Starting from true means a failed read can never lead to creating a user.
    bool any = true;
    if (Status s = hasUsers(&any); !s.ok())
        return s;
    if (any)
        return Status::make(Status::Kind::DuplicateKey, 0, QStringLiteral("The supervisor exists already."));
    return storeUser(name, password, true, false);
}

bool SqliteLoginStore::isSupervisor(long long handle)
{
    Query q(db_, "SELECT u.supervisor FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.handle=?1");
    // An unknown handle yields no row and so no supervisor.
    return q.bind(1, handle).row() && q.integer(0) != 0;
}

Status LoginStore::addUser(long long by, const QString& name, const QString& password)
{
    if (!isSupervisor(by))
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may add users."));
    if (Status s = storeUser(name, password, false, false); !s.ok())
        return s;
    // The new user gets exactly task::Access on task::kProcedure, under the same trimmed name that
    // storeUser stored.
    return writeRights(name.trimmed(), QString::fromLatin1(task::kProcedure), task::Access);
}

Status LoginStore::setPassword(long long by, const QString& name, const QString& password)
{
    // Users may change their own password. An unknown session yields an empty name, and an empty
    // target name is refused by storeUser anyway.
    if (!isSupervisor(by) && sessionUser(by).name.compare(name, Qt::CaseInsensitive) != 0)
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may set another user's password."));
    // The `false` is not written on a replace, so a supervisor stays one.
    return storeUser(name, password, false, true);
}

Status LoginStore::resetPassword(const QString& name, const QString& password)
{
    return storeUser(name, password, false, true);
}

Status SqliteLoginStore::countTry(const QString& name, int* waitMs, int* failures, long long* userId, QByteArray* stored)
{
    // BEGIN IMMEDIATE makes reading the count and raising it one step across workstations: two
    // tries at the same moment see counts n and n+1, never n twice.
    WriteTransaction t(db_);
    if (!t.status().ok())
        return t.status();
    const long long now = this->now();
    *failures = 0;
    long long last = 0;
    {
        Query q(db_, "SELECT failures, last_failure FROM attempts WHERE name=?1");
        if (q.bind(1, name).row()) {
            *failures = int(q.integer(0));
            last = q.integer(1);
        }
        if (Status s = q.failure(); !s.ok())
            return s;
    }
    // Example: 4 failures, the last one 1500 ms ago, leaves 2000 − 1500 = 500 ms to wait. Below 3
    // failures loginWaitMs is 0, so left is never positive.
    const long long left = loginWaitMs(*failures) - (now - last);
    *waitMs = left > 0 ? int(left) : 0;
    // A try made during a wait is not counted, so tries during a wait do not lengthen it.
    if (*waitMs == 0) {
        // Counted as wrong until the password proves right.
        Query count(db_, "INSERT INTO attempts (name, failures, last_failure) VALUES (?1, 1, ?2) "
                         "ON CONFLICT(name) DO UPDATE SET failures=failures+1, last_failure=excluded.last_failure");
        if (!count.bind(1, name).bind(2, now).run())
            return count.failure();
    }
    // A name that is no user's is checked against a real user's hash, so it costs the same.
    *userId = 0;
    {
        Query user(db_, "SELECT id, hash FROM users WHERE name=?1");
        if (user.bind(1, name).row()) {
            *userId = user.integer(0);
            *stored = user.text(1).toLatin1();
        }
        if (Status s = user.failure(); !s.ok())
            return s;
    }
    // An unknown name borrows the oldest user's hash. With no users at all, stored stays empty and
    // login refuses without verifying.
    if (*userId == 0) {
        Query any(db_, "SELECT hash FROM users ORDER BY id LIMIT 1");
        *stored = any.row() ? any.text(0).toLatin1() : QByteArray();
        if (Status s = any.failure(); !s.ok())
            return s;
    }
    return t.commit();
}

void SqliteLoginStore::cleanStaleSessions()
{
    // requires: a write transaction is open. A session whose lock nobody holds
    // was left by a program that ended without logging out.
    QList<long long> stale;
    {
        // Handles are gathered first, and this select's scope ends before any delete runs, so no
        // row is removed while the select is still stepping over the table.
        Query q(db_, "SELECT handle FROM sessions");
        while (q.row())
            if (!locks_->inUse(q.integer(0)))
                stale << q.integer(0);
    }
    for (long long handle : stale) {
        Query drop(db_, "DELETE FROM sessions WHERE handle=?1");
        (void)drop.bind(1, handle).run();  // one left behind is cleaned at a later login
    }
}

Status SqliteLoginStore::openSession(const QString& name, long long userId, long long* handle)
{
    WriteTransaction t(db_);
    if (!t.status().ok())
        return t.status();
    // Runs inside this write transaction, as cleanStaleSessions requires.
    cleanStaleSessions();
    Query clear(db_, "DELETE FROM attempts WHERE name=?1");
    if (!clear.bind(1, name).run())
        return clear.failure();
    Query session(db_, "INSERT INTO sessions (user_id, started) VALUES (?1, ?2)");
    if (!session.bind(1, userId).bind(2, now()).run())
        return session.failure();
    *handle = sqlite3_last_insert_rowid(db_.get());
    // The lock is held before the session is visible to anyone who cleans.
    if (Status s = locks_->hold(*handle); !s.ok())
        return s;
    // If the commit fails, the new row is gone and its lock is released. If hold failed just
    // above, the destructor rolls back the inserted row.
    if (Status s = t.commit(); !s.ok()) {
        locks_->release(*handle);
        return s;
    }
    return Status::good();
}

LoginAttempt LoginStore::login(const QString& name, const QString& password)
{
    // Trimmed as names are when stored, so the count and the user lookup use the same key.
    const QString key = name.trimmed();
    int waitMs = 0;
    int failures = 0;
    long long userId = 0;
    QByteArray stored;
    if (Status s = countTry(key, &waitMs, &failures, &userId, &stored); !s.ok())
        return {0, 0, s};
    // The same hash work for every answer: a known name, an unknown one, one that must wait.
    const QByteArray p = password.toUtf8();
    // The check runs before the wait test, so a name that must wait costs the same hash work as
    // any other.
    const bool right = !stored.isEmpty() && crypto_pwhash_str_verify(stored.constData(), p.constData(), p.size()) == 0;
    if (waitMs > 0)
        return {0, waitMs, {}};
    // failures is the count from before this try, so failures + 1 is the count just stored: a
    // third miss in a row answers 1000 ms.
    if (!right || userId == 0)
        return {0, loginWaitMs(failures + 1), {}};
    long long handle = 0;
    if (Status s = openSession(key, userId, &handle); !s.ok())
        return {0, 0, s};
    return {handle, 0, {}};
}

void SqliteLoginStore::logout(long long handle)
{
    // Let go first: a session without its lock is at worst cleaned as stale.
    locks_->release(handle);
    // The delete comes after the release; if it fails, the lockless row is removed by a later
    // login's cleanup.
    Query q(db_, "DELETE FROM sessions WHERE handle=?1");
    (void)q.bind(1, handle).run();
}

LoginUser SqliteLoginStore::sessionUser(long long handle)
{
    Query q(db_, "SELECT u.name, u.supervisor FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.handle=?1");
    if (!q.bind(1, handle).row())
        return {};
    return {q.text(0), q.integer(1) != 0};
}

unsigned SqliteLoginStore::allowed(long long handle, const QString& procedure)
{
    Query q(db_, "SELECT u.supervisor, r.mask FROM sessions s JOIN users u ON u.id = s.user_id "
                 "LEFT JOIN rights r ON r.user_id = u.id AND r.procedure = ?2 WHERE s.handle=?1");
    if (!q.bind(1, handle).bind(2, procedure).row())
        return 0;
    // A supervisor gets kAllRights whatever the rights rows hold; anyone else gets the mask stored
    // for that procedure, whose name matches whatever its case.
    return q.integer(0) != 0 ? kAllRights : unsigned(q.integer(1));
}

Status LoginStore::setRights(long long by, const QString& user, const QString& procedure, unsigned mask)
{
    if (!isSupervisor(by))
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may change rights."));
    return writeRights(user, procedure, mask);
}

Status SqliteLoginStore::writeRights(const QString& user, const QString& procedure, unsigned mask)
{
    // Selecting from users makes an unknown name insert no row, so sqlite3_changes is 0 and the
    // answer is NotFound; an upsert of an existing row counts as one change.
    Query q(db_, "INSERT INTO rights (user_id, procedure, mask) SELECT id, ?2, ?3 FROM users WHERE name=?1 "
                 "ON CONFLICT(user_id, procedure) DO UPDATE SET mask=excluded.mask");
    if (!q.bind(1, user).bind(2, procedure).bind(3, (long long)mask).run())
        return q.failure();
    return sqlite3_changes(db_.get()) == 1 ? Status::good() : Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
}

Status SqliteLoginStore::grantTasksOnce()
{
    WriteTransaction t(db_);
    if (!t.status().ok())
        return t.status();
    Query done(db_, "SELECT 1 FROM conversions WHERE name=?1");
    const bool granted = done.bind(1, QString::fromLatin1(kTaskRightsConversion)).row();
    // When the conversion is already recorded, the good status is returned and the unused
    // transaction is rolled back.
    if (Status s = done.failure(); !s.ok() || granted)
        return s;
    // ORs task::kTasks into each task::kProcedure row that has the Access bit; other bits stay as
    // they are, and rows without Access gain nothing.
    Query grant(db_, "UPDATE rights SET mask = mask | ?1 WHERE procedure=?2 AND (mask & ?3) != 0");
    if (!grant.bind(1, (long long)task::kTasks).bind(2, QString::fromLatin1(task::kProcedure)).bind(3, (long long)task::Access).run())
        return grant.failure();
    // The mark commits together with the update, so a failure leaves neither, and the next open
    // tries again.
    Query mark(db_, "INSERT INTO conversions (name) VALUES (?1)");
    if (!mark.bind(1, QString::fromLatin1(kTaskRightsConversion)).run())
        return mark.failure();
    return t.commit();
}

unsigned SqliteLoginStore::rights(const QString& user, const QString& procedure)
{
    Query q(db_, "SELECT u.supervisor, r.mask FROM users u LEFT JOIN rights r ON r.user_id = u.id AND r.procedure = ?2 "
                 "WHERE u.name=?1");
    if (!q.bind(1, user).bind(2, procedure).row())
        return 0;
    // The same rule as allowed, by user name instead of session; an unknown name gives 0.
    return q.integer(0) != 0 ? kAllRights : unsigned(q.integer(1));
}

void SqliteLoginStore::setAccessNames(const QString& procedure, const QString& names)
{
    // An upsert: a later call replaces the names. A failure goes unreported.
    Query q(db_, "INSERT INTO access_names (procedure, names) VALUES (?1, ?2) "
                 "ON CONFLICT(procedure) DO UPDATE SET names=excluded.names");
    (void)q.bind(1, procedure).bind(2, names).run();
}

QString SqliteLoginStore::accessNames(const QString& procedure)
{
    Query q(db_, "SELECT names FROM access_names WHERE procedure=?1");
    // Gives an empty string when the procedure has no row or the read fails.
    return q.bind(1, procedure).row() ? q.text(0) : QString();
}

}  // namespace corvell
