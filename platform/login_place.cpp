#include "login_place.h"

#include "platform/data_permissions.h"
#include "platform/login_store.h"
#include "platform/pg_login_store.h"
#include "platform/pg_session.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_error.h"
#include "platform/sqlite_statement.h"
#include "platform/storage_open.h"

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

// Runs `sql` (no parameters) on `db`; `first` gets the first column of its first row, `any` whether there was one.
Status run(const sqlite::Database& db, const QString& sql, long long* first = nullptr, bool* any = nullptr)
{
    sqlite::Statement q(db, sql);
    if (!q.ready())
        return q.status();
    const int rc = q.step();
    if (any)
        *any = rc == SQLITE_ROW;
    if (first && rc == SQLITE_ROW)
        *first = q.integer(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::good() : q.failure();
}

QString databasePath(const QString& dataDir)
{
    return QDir(dataDir).absoluteFilePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
}

Status countUsers(const QString& path, long long* users)
{
    Status s;
    const sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadOnly, &s);
    if (!s.ok())
        return s;
    return run(db, QStringLiteral("SELECT count(*) FROM users"), users);
}

// Copies the list at `from` into `to` (a new private file), checks that no user was lost.
Status copyList(const QString& from, const QString& to, const QString& dataDir)
{
    QFile::remove(to);  // left by a move that stopped half way
    if (Status s = createPrivateFile(to, dataDir); !s.ok())
        return s;
    Status s;
    const sqlite::Database source = sqlite::Database::open(from, sqlite::Database::Mode::ReadOnly, &s);
    if (!s.ok())
        return s;
    long long before = 0;
    if (s = run(source, QStringLiteral("SELECT count(*) FROM users"), &before); !s.ok())
        return s;
    {
        // Into the private file made above, which is why this is not copyDatabase().
        sqlite::Database target = sqlite::Database::open(to, sqlite::Database::Mode::ReadWrite, &s);
        if (!s.ok())
            return s;
        // The online copy reads the list with whatever its journal still holds.
        sqlite3_backup* copy = sqlite3_backup_init(target.get(), "main", source.get(), "main");
        if (!copy)
            return target.failure();
        const int rc = sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE)
            return sqlite::statusOf(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (s = target.close(); !s.ok())
            return s;
    }
    long long after = -1;
    if (s = countUsers(to, &after); !s.ok())
        return s;
    if (after != before)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The copy of the user list lost users"));
    return Status::good();
}

// On the server the record that users were set up is a table of the server
// database beside the list's tables. `had` gets whether it holds a row,
// `listed` (may be null) whether the list's users table is there.
Status serverSetUp(const QString& server, bool* had, bool* listed)
{
    Status s;
    pg::Session db = pg::Session::connect(server, &s);
    if (!db.isOpen())
        return s;
    pg::Result r;
    if (s = db.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL, to_regclass($2) IS NOT NULL"),
                    {QStringLiteral("\"%1\"").arg(QLatin1String(kUsersSetUpTable)),
                     QStringLiteral("\"%1\"").arg(QLatin1String(PgLoginStore::kUsersTable))},
                    &r);
        !s.ok())
        return s;
    if (listed)
        *listed = r.text(0, 1) == QLatin1String("t");
    *had = false;
    if (r.text(0, 0) != QLatin1String("t"))
        return Status::good();
    pg::Result row;
    if (s = db.exec(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(QLatin1String(kUsersSetUpTable)), {}, &row); !s.ok())
        return s;
    *had = row.rows() > 0;
    return Status::good();
}

Status recordServerSetUp(const QString& server)
{
    Status s;
    pg::Session db = pg::Session::connect(server, &s);
    if (!db.isOpen())
        return s;
    s = db.exec(QStringLiteral("SET client_min_messages = warning; BEGIN;"
                               "CREATE TABLE IF NOT EXISTS \"%1\" (recorded text NOT NULL);"
                               "LOCK TABLE \"%1\" IN EXCLUSIVE MODE;"
                               "INSERT INTO \"%1\" (recorded) SELECT '%2' WHERE NOT EXISTS (SELECT 1 FROM \"%1\");"
                               "COMMIT;")
                    .arg(QLatin1String(kUsersSetUpTable), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
    if (!s.ok())
        (void)db.rollback();
    return s;
}

}  // namespace

Status usersWereSetUp(const QString& dataDir, bool* had)
{
    *had = false;
    if (const QString server = serverSetting(dataDir); !server.isEmpty())
        return serverSetUp(server, had, nullptr);
    const QString path = databasePath(dataDir);
    if (!QFileInfo::exists(path))
        return Status::good();
    Status s;
    const sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadOnly, &s);
    if (!s.ok())
        return s;
    bool table = false;
    const QString probe = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='%1'").arg(kUsersSetUpTable);
    if (s = run(db, probe, nullptr, &table); !s.ok() || !table)
        return s;
    return run(db, QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(kUsersSetUpTable), nullptr, had);
}

Status recordUsersSetUp(const QString& dataDir)
{
    bool had = false;
    if (Status s = usersWereSetUp(dataDir, &had); !s.ok() || had)
        return s;
    if (const QString server = serverSetting(dataDir); !server.isEmpty())
        return recordServerSetUp(server);
    Status s;
    sqlite::Database db = sqlite::Database::open(databasePath(dataDir), sqlite::Database::Mode::ReadWrite, &s);
    if (!s.ok())
        return s;
    const QString sql = QStringLiteral("BEGIN IMMEDIATE;"
                                       "CREATE TABLE IF NOT EXISTS \"%1\" (recorded TEXT NOT NULL);"
                                       "INSERT INTO \"%1\" (recorded) SELECT '%2' "
                                       " WHERE NOT EXISTS (SELECT 1 FROM \"%1\");"
                                       "COMMIT;")
                            .arg(kUsersSetUpTable, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (s = db.exec(sql); !s.ok()) {
        (void)db.exec(QStringLiteral("ROLLBACK"));
        return s;
    }
    return Status::good();
}

Status findUserList(const QString& dataDir, const QString& programDir, UserListPlace* place)
{
    const QString name = QString::fromLatin1(LoginStore::kFileName);
    *place = {};
    // On the server the list is the server's tables; nothing is moved there.
    if (const QString server = serverSetting(dataDir); !server.isEmpty()) {
        place->path = QString::fromLatin1(PgLoginStore::kUsersTable);
        return serverSetUp(server, &place->hadUsers, &place->exists);
    }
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
