#include "login_store.h"

#include <QDateTime>
#include <QDir>
#include <sodium.h>
#include <sqlite3.h>

namespace corvell {

namespace {

// A small RAII statement with bound text and integer parameters.
class Query {
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Query() { sqlite3_finalize(stmt_); }
    Query& bind(int i, const QString& text)
    {
        const QByteArray u = text.toUtf8();
        sqlite3_bind_text(stmt_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int i, long long n)
    {
        sqlite3_bind_int64(stmt_, i, n);
        return *this;
    }
    bool row() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool run() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    long long integer(int c) const { return sqlite3_column_int64(stmt_, c); }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)), sqlite3_column_bytes(stmt_, c));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

long long nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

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
    const QByteArray path = QDir(directory).absoluteFilePath(QString::fromLatin1(kFileName)).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *status = Status::make(Status::Kind::Io, sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    std::unique_ptr<LoginStore> store(new LoginStore(db, cost));
    *status = store->exec(QStringLiteral(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
        " hash TEXT NOT NULL, supervisor INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0,"
        " last_failure INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS rights (user_id INTEGER NOT NULL, procedure TEXT NOT NULL COLLATE NOCASE,"
        " mask INTEGER NOT NULL, PRIMARY KEY (user_id, procedure));"
        "CREATE TABLE IF NOT EXISTS access_names (procedure TEXT PRIMARY KEY COLLATE NOCASE, names TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sessions (handle INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,"
        " started INTEGER NOT NULL);"));
    if (!status->ok())
        return nullptr;
    return store;
}

LoginStore::~LoginStore() { close(); }

void LoginStore::close()
{
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

Status LoginStore::error() const
{
    return Status::make(Status::Kind::Io, sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

Status LoginStore::exec(const QString& sql)
{
    const QByteArray u = sql.toUtf8();
    return sqlite3_exec(db_, u.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? Status::good() : error();
}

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

bool LoginStore::hasUsers()
{
    Query q(db_, "SELECT 1 FROM users LIMIT 1");
    return q.row();
}

QList<LoginUser> LoginStore::users()
{
    QList<LoginUser> out;
    Query q(db_, "SELECT name, supervisor FROM users ORDER BY name COLLATE NOCASE");
    while (q.row())
        out.append({q.text(0), q.integer(1) != 0});
    return out;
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
            return error();
        return sqlite3_changes(db_) == 1 ? Status::good() : Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
    }
    Query q(db_, "INSERT INTO users (name, hash, supervisor) VALUES (?1, ?2, ?3)");
    if (!q.bind(1, name.trimmed()).bind(2, h).bind(3, supervisor ? 1 : 0).run())
        return sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE
                   ? Status::make(Status::Kind::DuplicateKey, 0, QStringLiteral("That user exists already."))
                   : error();
    return Status::good();
}

Status LoginStore::createSupervisor(const QString& name, const QString& password)
{
    if (hasUsers())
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
    return {sqlite3_last_insert_rowid(db_), 0};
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
        return error();
    return sqlite3_changes(db_) == 1 ? Status::good() : Status::make(Status::Kind::NotFound, 0, QStringLiteral("No such user."));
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
