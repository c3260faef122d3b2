#include "database_copy.h"

#include "platform/data_permissions.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_error.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace corvell {

namespace {

Status copyFrom(const sqlite::Database& source, const QString& path)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);  // a copy left half-written by a run that died
    // The copy holds the business's records: made with the data directory's
    // rule exactly, whatever the process's mask (its log takes the same mode).
    Status status = createPrivateFile(partial, QFileInfo(path).absolutePath());
    if (!status.ok())
        return status;
    sqlite::Database target = sqlite::Database::open(partial, sqlite::Database::Mode::ReadWriteCreate, &status);
    if (!status.ok())
        return status;
    if (sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main")) {
        // One step over every page: the source is read in a single transaction.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            status = sqlite::statusOf(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    } else {
        status = target.failure();
    }
    if (!target.close().ok() && status.ok())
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
    Status s;
    const sqlite::Database from = sqlite::Database::open(source, sqlite::Database::Mode::ReadOnly, &s);
    if (!s.ok())
        return s;
    return copyFrom(from, path);
}

}  // namespace corvell
