#include "database_copy.h"

#include "platform/sqlite_connection.h"
#include "platform/sqlite_support.h"

#include <QFile>

namespace corvell {

namespace {

Status copyFrom(sqlite3* source, const QString& path)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);  // a copy left half-written by a run that died
    sqlite3* target = nullptr;
    const QByteArray name = partial.toUtf8();
    if (sqlite3_open_v2(name.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const Status s = sqlite::lastFailure(target);
        sqlite3_close(target);
        return s;
    }
    Status status;
    if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
        // One step over every page: the source is read in a single transaction.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            status = Status::make(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? Status::Kind::Busy : Status::Kind::Io, rc,
                                  QString::fromUtf8(sqlite3_errstr(rc)));
    } else {
        status = sqlite::lastFailure(target);
    }
    if (sqlite3_close(target) != SQLITE_OK && status.ok())
        status = Status::make(Status::Kind::Io, 0, QStringLiteral("The copy %1 could not be closed").arg(partial));
    if (status.ok() && !QFile::rename(partial, path))
        status = Status::make(Status::Kind::Io, 0, QStringLiteral("The copy %1 could not be renamed to %2").arg(partial, path));
    if (!status.ok())
        QFile::remove(partial);
    return status;
}

}  // namespace

Status copyDatabase(const QString& source, const QString& path)
{
    sqlite3* from = nullptr;
    const QByteArray sourceName = source.toUtf8();
    if (sqlite3_open_v2(sourceName.constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const Status s = sqlite::lastFailure(from);
        sqlite3_close(from);
        return s;
    }
    sqlite3_busy_timeout(from, SqliteConnection::kBusyTimeoutMs);
    const Status s = copyFrom(from, path);
    sqlite3_close(from);
    return s;
}

}  // namespace corvell
