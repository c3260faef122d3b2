#include "login_store.h"

#include "platform/sqlite_statement.h"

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
        const int rc = stmt_.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failed_ = true;
        return rc == SQLITE_ROW;
    }
    bool run()
    {
        failed_ = !stmt_.run().ok();
        return !failed_;
    }
    Status failure() const { return !stmt_.ready() ? stmt_.status() : failed_ ? stmt_.failure() : Status::good(); }
    long long integer(int c) const { return stmt_.integer(c); }
    QString text(int c) const { return stmt_.text(c); }

private:
    sqlite::Statement stmt_;
    bool failed_ = false;
};

long long nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Every statement of the store reads these columns; a table without them is a broken list.
constexpr const char* kTableChecks[] = {
    "SELECT id, name, hash, supervisor, failures, last_failure FROM users LIMIT 1",
    "SELECT user_id, procedure, mask FROM rights LIMIT 1",
    "SELECT procedure, names FROM access_names LIMIT 1",
    "SELECT handle, user_id, started FROM sessions LIMIT 1",
};

}  // namespace

int loginWaitMs(int failures)
{
    if (failures < 3)
        return 0;
    const int shift = std::min(failures - 3, 9);
    return std::min(1000 << shift, 300000);
}

std::unique_ptr<LoginStore> LoginStore::open(const QString& directory, Status* status, HashCost cost)
{
    if (sodium_init() < 0) {
        *status = Status::make(Status::Kind::Io, 0, QStringLiteral("The password library could not start"));
        return nullptr;
    }
    const QString path = QDir(directory).absoluteFilePath(QString::fromLatin1(kFileName));
    sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadWriteCreate, status);
    if (!db.isOpen())
        return nullptr;
    std::unique_ptr<LoginStore> store(new LoginStore(std::move(db), cost));
    *status = store->db_.exec(QStringLiteral(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
        " hash TEXT NOT NULL, supervisor INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0,"
        " last_failure INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS rights (user_id INTEGER NOT NULL, procedure TEXT NOT NULL COLLATE NOCASE,"
        " mask INTEGER NOT NULL, PRIMARY KEY (user_id, procedure));"
        "CREATE TABLE IF NOT EXISTS access_names (procedure TEXT PRIMARY KEY COLLATE NOCASE, names TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sessions (handle INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,"
        " started INTEGER NOT NULL);"));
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

LoginStore::~LoginStore() { close(); }

void LoginStore::close() { (void)db_.close(); }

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

Status LoginStore::hasUsers(bool* any)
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

Status LoginStore::users(QList<LoginUser>* users)
{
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
    if (name.trimmed().isEmpty())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("A user needs a name."));
    if (password.isEmpty())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("A password may not be empty."));
    const QString h = hash(password);
    if (h.isEmpty())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The password could not be hashed."));
    if (replace) {
        Query q(db_, "UPDATE users SET hash=?1, failures=0 WHERE name=?2");
        if (!q.bind(1, h).bind(2, name.trimmed()).run())
            return q.failure();
        return sqlite3_changes(db_.get()) == 1 ? Status::good() : Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
    }
    Query q(db_, "INSERT INTO users (name, hash, supervisor) VALUES (?1, ?2, ?3)");
    if (!q.bind(1, name.trimmed()).bind(2, h).bind(3, supervisor ? 1 : 0).run())
        return q.failure().is(Status::Kind::DuplicateKey)
                   ? Status::make(Status::Kind::DuplicateKey, 0, QStringLiteral("That user exists already."))
                   : q.failure();
    return Status::good();
}

Status LoginStore::createSupervisor(const QString& name, const QString& password)
{
    bool any = true;
    if (Status s = hasUsers(&any); !s.ok())
        return s;
    if (any)
        return Status::make(Status::Kind::DuplicateKey, 0, QStringLiteral("The supervisor exists already."));
    return storeUser(name, password, true, false);
}

bool LoginStore::isSupervisor(long long handle)
{
    Query q(db_, "SELECT u.supervisor FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.handle=?1");
    return q.bind(1, handle).row() && q.integer(0) != 0;
}

Status LoginStore::addUser(long long by, const QString& name, const QString& password)
{
    if (!isSupervisor(by))
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may add users."));
    return storeUser(name, password, false, false);
}

Status LoginStore::setPassword(long long by, const QString& name, const QString& password)
{
    if (!isSupervisor(by) && sessionUser(by).name.compare(name, Qt::CaseInsensitive) != 0)
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may set another user's password."));
    return storeUser(name, password, false, true);
}

LoginAttempt LoginStore::login(const QString& name, const QString& password)
{
    Query q(db_, "SELECT id, hash, failures, last_failure FROM users WHERE name=?1");
    if (!q.bind(1, name.trimmed()).row()) {
        // An unknown name costs the same as a wrong password, so names cannot be probed.
        (void)hash(password);
        return {};
    }
    const long long id = q.integer(0);
    const QByteArray stored = q.text(1).toLatin1();
    const int failures = int(q.integer(2));
    const long long since = nowMs() - q.integer(3);
    if (const int wait = loginWaitMs(failures); since < wait)
        return {0, int(wait - since)};
    const QByteArray p = password.toUtf8();
    if (crypto_pwhash_str_verify(stored.constData(), p.constData(), p.size()) != 0) {
        Query fail(db_, "UPDATE users SET failures=failures+1, last_failure=?1 WHERE id=?2");
        (void)fail.bind(1, nowMs()).bind(2, id).run();
        return {0, loginWaitMs(failures + 1)};
    }
    Query ok(db_, "UPDATE users SET failures=0 WHERE id=?1");
    (void)ok.bind(1, id).run();
    Query session(db_, "INSERT INTO sessions (user_id, started) VALUES (?1, ?2)");
    if (!session.bind(1, id).bind(2, nowMs()).run())
        return {};
    return {sqlite3_last_insert_rowid(db_.get()), 0};
}

void LoginStore::logout(long long handle)
{
    Query q(db_, "DELETE FROM sessions WHERE handle=?1");
    (void)q.bind(1, handle).run();
}

LoginUser LoginStore::sessionUser(long long handle)
{
    Query q(db_, "SELECT u.name, u.supervisor FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.handle=?1");
    if (!q.bind(1, handle).row())
        return {};
    return {q.text(0), q.integer(1) != 0};
}

unsigned LoginStore::allowed(long long handle, const QString& procedure)
{
    Query q(db_, "SELECT u.supervisor, r.mask FROM sessions s JOIN users u ON u.id = s.user_id "
                 "LEFT JOIN rights r ON r.user_id = u.id AND r.procedure = ?2 WHERE s.handle=?1");
    if (!q.bind(1, handle).bind(2, procedure).row())
        return 0;
    return q.integer(0) != 0 ? kAllRights : unsigned(q.integer(1));
}

Status LoginStore::setRights(long long by, const QString& user, const QString& procedure, unsigned mask)
{
    if (!isSupervisor(by))
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("Only a supervisor may change rights."));
    Query q(db_, "INSERT INTO rights (user_id, procedure, mask) SELECT id, ?2, ?3 FROM users WHERE name=?1 "
                 "ON CONFLICT(user_id, procedure) DO UPDATE SET mask=excluded.mask");
    if (!q.bind(1, user).bind(2, procedure).bind(3, (long long)mask).run())
        return q.failure();
    return sqlite3_changes(db_.get()) == 1 ? Status::good() : Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
}

unsigned LoginStore::rights(const QString& user, const QString& procedure)
{
    Query q(db_, "SELECT u.supervisor, r.mask FROM users u LEFT JOIN rights r ON r.user_id = u.id AND r.procedure = ?2 "
                 "WHERE u.name=?1");
    if (!q.bind(1, user).bind(2, procedure).row())
        return 0;
    return q.integer(0) != 0 ? kAllRights : unsigned(q.integer(1));
}

void LoginStore::setAccessNames(const QString& procedure, const QString& names)
{
    Query q(db_, "INSERT INTO access_names (procedure, names) VALUES (?1, ?2) "
                 "ON CONFLICT(procedure) DO UPDATE SET names=excluded.names");
    (void)q.bind(1, procedure).bind(2, names).run();
}

QString LoginStore::accessNames(const QString& procedure)
{
    Query q(db_, "SELECT names FROM access_names WHERE procedure=?1");
    return q.bind(1, procedure).row() ? q.text(0) : QString();
}

}  // namespace corvell
