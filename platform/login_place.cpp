#include "login_place.h"

#include "platform/data_permissions.h"
#include "platform/login_store.h"
#include "platform/sqlite_connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace corvell {

namespace {

// An SQLite handle closed when it goes out of scope.
class Handle {
public:
    Handle(const QString& path, int flags, Status* status)
    {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &db_, flags, nullptr) != SQLITE_OK) {
            *status = failure();
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, SqliteConnection::kBusyTimeoutMs);
        *status = Status::good();
    }
    ~Handle() { sqlite3_close(db_); }
    sqlite3* get() const { return db_; }
    Status failure() const
    {
        return Status::make(Status::Kind::Io, db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM,
                            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory"));
    }
    // Runs `sql` (no parameters); `first` gets the first column of its first row, `any` whether there was one.
    Status run(const char* sql, long long* first = nullptr, bool* any = nullptr)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return failure();
        const int rc = sqlite3_step(stmt);
        if (any)
            *any = rc == SQLITE_ROW;
        if (first && rc == SQLITE_ROW)
            *first = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::good() : failure();
    }

private:
    sqlite3* db_ = nullptr;
};

QString databasePath(const QString& dataDir)
{
    return QDir(dataDir).absoluteFilePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
}

Status countUsers(const QString& path, int flags, long long* users)
{
    Status s;
    Handle db(path, flags, &s);
    if (!s.ok())
        return s;
    return db.run("SELECT count(*) FROM users", users);
}

// Copies the list at `from` into `to` (a new private file), checks that no user was lost.
Status copyList(const QString& from, const QString& to, const QString& dataDir)
{
    QFile::remove(to);  // left by a move that stopped half way
    if (Status s = createPrivateFile(to, dataDir); !s.ok())
        return s;
    Status s;
    Handle source(from, SQLITE_OPEN_READONLY, &s);
    if (!s.ok())
        return s;
    long long before = 0;
    if (s = source.run("SELECT count(*) FROM users", &before); !s.ok())
        return s;
    {
        Handle target(to, SQLITE_OPEN_READWRITE, &s);
        if (!s.ok())
            return s;
        // The online copy reads the list with whatever its journal still holds.
        sqlite3_backup* copy = sqlite3_backup_init(target.get(), "main", source.get(), "main");
        if (!copy)
            return target.failure();
        const int rc = sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE)
            return rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                       ? Status::make(Status::Kind::Busy, rc, QString::fromUtf8(sqlite3_errstr(rc)))
                       : Status::make(Status::Kind::Io, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    long long after = -1;
    if (s = countUsers(to, SQLITE_OPEN_READONLY, &after); !s.ok())
        return s;
    if (after != before)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The copy of the user list lost users"));
    return Status::good();
}

}  // namespace

Status usersWereSetUp(const QString& dataDir, bool* had)
{
    *had = false;
    const QString path = databasePath(dataDir);
    if (!QFileInfo::exists(path))
        return Status::good();
    Status s;
    Handle db(path, SQLITE_OPEN_READONLY, &s);
    if (!s.ok())
        return s;
    bool table = false;
    const QByteArray probe =
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='%1'").arg(kUsersSetUpTable).toUtf8();
    if (s = db.run(probe.constData(), nullptr, &table); !s.ok() || !table)
        return s;
    const QByteArray rows = QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(kUsersSetUpTable).toUtf8();
    return db.run(rows.constData(), nullptr, had);
}

Status recordUsersSetUp(const QString& dataDir)
{
    bool had = false;
    if (Status s = usersWereSetUp(dataDir, &had); !s.ok() || had)
        return s;
    Status s;
    Handle db(databasePath(dataDir), SQLITE_OPEN_READWRITE, &s);
    if (!s.ok())
        return s;
    const QByteArray sql = QStringLiteral("BEGIN IMMEDIATE;"
                                          "CREATE TABLE IF NOT EXISTS \"%1\" (recorded TEXT NOT NULL);"
                                          "INSERT INTO \"%1\" (recorded) SELECT '%2' "
                                          " WHERE NOT EXISTS (SELECT 1 FROM \"%1\");"
                                          "COMMIT;")
                               .arg(kUsersSetUpTable, QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                               .toUtf8();
    if (sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const Status failed = db.failure();
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    }
    return Status::good();
}

Status findUserList(const QString& dataDir, const QString& programDir, UserListPlace* place)
{
    const QString name = QString::fromLatin1(LoginStore::kFileName);
    *place = {};
    place->path = QDir(dataDir).absoluteFilePath(name);
    place->exists = QFileInfo::exists(place->path);
    if (Status s = usersWereSetUp(dataDir, &place->hadUsers); !s.ok())
        return s;
    if (place->exists || place->hadUsers || programDir.isEmpty())
        return Status::good();
    const QString old = QDir(programDir).absoluteFilePath(name);
    if (!QFileInfo::exists(old))
        return Status::good();
    // Under another name until it is whole, so a move that stops half way leaves no list behind.
    const QString moving = place->path + QStringLiteral(".moving");
    if (Status s = copyList(old, moving, dataDir); !s.ok()) {
        QFile::remove(moving);
        return s;
    }
    if (std::rename(QFile::encodeName(moving).constData(), QFile::encodeName(place->path).constData()) != 0) {
        const int err = errno;
        QFile::remove(moving);
        return Status::make(Status::Kind::Io, err, QString::fromLocal8Bit(std::strerror(err)));
    }
    place->exists = true;
    place->moved = true;
    // Once: the list beside the program goes, where the program's directory may be written.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(old + QLatin1String(suffix));
    return Status::good();
}

}  // namespace corvell
