/*
 * Writes one backup of a data directory's SQLite database and user list into a backup folder.
 * backUpDataDirectory checks the preconditions, copies each file through copyDatabase under a
 * ".partial" name, then fsyncs the copies, renames them and fsyncs the folder, removing every
 * partial file on any failure. copyDatabase drives SQLite's online backup API a few pages per step
 * inside a read transaction on the source, reports progress through a callback that may cancel,
 * and checks the finished copy's integrity.
 */
#include "backup/database_backup.h"

#include "platform/data_permissions.h"
#include "platform/login_store.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvell {

namespace {

// Pages per backup step: between steps the loop reports progress and can be cancelled.
constexpr int kPagesPerStep = 256;
constexpr int kBusyTimeoutMs = 5000;

// Owns one connection and closes it in the destructor, also after a failed open, since
// sqlite3_open_v2 may still hand back a handle carrying the error message.
struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(handle)); }
    bool exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

bool open(Db& db, const QString& path, int flags, QString* why)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db.handle, flags, nullptr) != SQLITE_OK) {
        *why = QStringLiteral("Cannot open %1: %2").arg(path, db.error());
        return false;
    }
    // A locked database is retried for up to 5 seconds before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db.handle, kBusyTimeoutMs);
    return true;
}

// What PRAGMA integrity_check says of `db`: "ok", or the first problem.
QString integrity(Db& db)
{
    sqlite3_stmt* stmt = nullptr;
    QString result = QStringLiteral("the check could not run");
    // A failure to prepare or step leaves the fallback text, which callers treat as a failed check
    // because it is not "ok".
    if (sqlite3_prepare_v2(db.handle, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return result;
}

enum class Copied { Done, Failed, Cancelled };

// Copies the database at `source` into a new file `target` through SQLite's
// backup, inside one read transaction on the source: the copy is the database
// as it was when it began, and in WAL mode no writer waits for it.
Copied copyDatabase(const QString& source, const QString& target, const QString& dataDir,
                    const BackupProgress& progress, QString* why)
{
    Db from;
    if (!open(from, source, SQLITE_OPEN_READONLY, why))
        return Copied::Failed;
    // BEGIN alone is deferred: the read of sqlite_schema is what opens the read transaction and
    // pins the snapshot the whole copy reads.
    if (!from.exec("BEGIN") || !from.exec("SELECT count(*) FROM sqlite_schema")) {
        *why = QStringLiteral("Cannot read %1: %2").arg(source, from.error());
        return Copied::Failed;
    }
    bool created = false;
    // created must be true: a file already at target makes the copy fail rather than be
    // overwritten.
    if (Status s = createPrivateFile(target, dataDir, &created); !s.ok() || !created) {
        *why = QStringLiteral("Cannot write %1%2").arg(target, s.ok() ? QStringLiteral(": it exists already")
                                                                      : QStringLiteral(": ") + s.driverText());
        return Copied::Failed;
    }
    Db to;
    if (!open(to, target, SQLITE_OPEN_READWRITE, why))
        return Copied::Failed;
    // A new file that gets its name only when whole: no journal needed while it is written, and it is
    // synced once, whole, before it is named (syncFile).
    (void)to.exec("PRAGMA journal_mode=OFF");
    (void)to.exec("PRAGMA synchronous=OFF");
    sqlite3_backup* backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
    if (!backup) {
        *why = QStringLiteral("Cannot write %1: %2").arg(target, to.error());
        return Copied::Failed;
    }
    int rc = SQLITE_OK;
    bool cancelled = false;
    while (true) {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        // Busy or locked steps sleep 20 ms and retry with no limit; any other code except OK, DONE
        // included, ends the loop.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(20);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // Read after each step: with 1000 pages, the first step reports 256 of 1000 and the second
        // 512 of 1000.
        const long long total = sqlite3_backup_pagecount(backup);
        if (progress && !progress(total - sqlite3_backup_remaining(backup), total)) {
            cancelled = true;
            break;
        }
    }
    sqlite3_backup_finish(backup);
    (void)from.exec("COMMIT");
    if (cancelled)
        return Copied::Cancelled;
    if (rc != SQLITE_DONE) {
        *why = QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, QString::fromUtf8(sqlite3_errstr(rc)));
        return Copied::Failed;
    }
    // DONE leaves the loop before its report, so this is the final full report, and a cancel even
    // here still discards the finished copy.
    if (progress && !progress(1, 1))
        return Copied::Cancelled;
    // One self-contained file: no write-ahead log beside it.
    if (!to.exec("PRAGMA journal_mode=DELETE")) {
        *why = QStringLiteral("Cannot finish %1: %2").arg(target, to.error());
        return Copied::Failed;
    }
    if (const QString check = integrity(to); check != QLatin1String("ok")) {
        *why = QStringLiteral("The copy %1 failed its check: %2").arg(target, check);
        return Copied::Failed;
    }
    return Copied::Done;
}

// The name a copy is written under until it is synced and renamed.
QString passing(const QString& path) { return path + QStringLiteral(".partial"); }

// Puts a file (or a folder's entries) on the disk.
bool syncFile(const QString& path)
{
    // Opened read-only, which also works on a folder, so syncFile(folder) puts the renames
    // themselves on disk.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void removeAll(const QStringList& paths)
{
    // Empty paths are skipped, as the user list's entries are empty when there is no list.
    for (const QString& p : paths)
        if (!p.isEmpty())
            QFile::remove(p);
}

}  // namespace

bool makeBackupFolder(const QString& dataDir, const QString& folder)
{
    if (!QFileInfo(folder).isDir()) {
        // A umask of 077 gives every folder mkpath creates, parents included, mode 0700; the
        // previous mask is put back right after.
        const mode_t mask = ::umask(077);
        const bool made = QDir().mkpath(folder);
        ::umask(mask);
        if (!made)
            return false;
        // When the data files are group-writable, the new folder becomes group-shared with the
        // setgid bit (02770), so files made in it take the folder's group.
        if (dataFileMode(dataDir) & S_IWGRP)
            (void)::chmod(QFile::encodeName(folder).constData(), 02770);
    }
    // Also checked for a folder that existed already, which is neither created nor re-moded.
    return QFileInfo(folder).isDir() && QFileInfo(folder).isWritable();
}

QString backupFileName(const QDateTime& when)
{
    return QStringLiteral("Corvell-backup-%1.db").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

BackupOutcome backUpDataDirectory(const QString& dataDir, const QString& folderPath, const QDateTime& when,
                                  const BackupProgress& progress)
{
    BackupOutcome outcome;
    if (!serverSetting(dataDir).isEmpty()) {
        outcome.failure = QStringLiteral("The data of %1 is kept on a database server: back it up with the "
                                         "server's own backup.")
                              .arg(dataDir);
        return outcome;
    }
    const QString database = QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
    if (!QFileInfo::exists(database)) {
        outcome.failure = QStringLiteral("%1 holds no data to back up.").arg(dataDir);
        return outcome;
    }
    const QString folder = QDir(folderPath).absolutePath();
    if (!makeBackupFolder(dataDir, folder)) {
        outcome.failure = QStringLiteral("The backup folder %1 cannot be written.").arg(folder);
        return outcome;
    }
    const QString name = backupFileName(when);
    const QString databaseCopy = QDir(folder).filePath(name);
    const QString userList = QDir(dataDir).filePath(QString::fromLatin1(LoginStore::kFileName));
    const QString userListCopy =
        QFileInfo::exists(userList) ? QDir(folder).filePath(name.chopped(3) + QStringLiteral("-users.db")) : QString();
    for (const QString& p : {databaseCopy, userListCopy}) {
        // A partial file under either name blocks the backup too, so no existing file, whole or
        // partial, is ever overwritten.
        if (!p.isEmpty() && (QFileInfo::exists(p) || QFileInfo::exists(passing(p)))) {
            outcome.failure = QStringLiteral("%1 exists already; a backup never replaces one.").arg(p);
            return outcome;
        }
    }
    // Everything a failed copy may leave: both partial copies and the files SQLite may create
    // beside the database's partial copy.
    const QStringList partials = {passing(databaseCopy), userListCopy.isEmpty() ? QString() : passing(userListCopy),
                                  passing(databaseCopy) + QStringLiteral("-journal"),
                                  passing(databaseCopy) + QStringLiteral("-wal"),
                                  passing(databaseCopy) + QStringLiteral("-shm")};
    QString why;
    Copied copied = copyDatabase(database, passing(databaseCopy), dataDir, progress, &why);
    if (copied == Copied::Done && !userListCopy.isEmpty())
        copied = copyDatabase(userList, passing(userListCopy), dataDir, {}, &why);
    if (copied != Copied::Done) {
        removeAll(partials);
        outcome.cancelled = copied == Copied::Cancelled;
        outcome.failure = why;
        return outcome;
    }
    // Named last: the user list first, so that a database copy under its name always has its list beside it.
    if (!syncFile(passing(databaseCopy)) || (!userListCopy.isEmpty() && !syncFile(passing(userListCopy)))
        || (!userListCopy.isEmpty() && !QFile::rename(passing(userListCopy), userListCopy))
        || !QFile::rename(passing(databaseCopy), databaseCopy) || !syncFile(folder)) {
        // By now the user list's copy may already carry its final name, so it is removed as well.
        removeAll(partials + QStringList{userListCopy});
        outcome.failure = QStringLiteral("Cannot name the backup %1.").arg(databaseCopy);
        return outcome;
    }
    outcome.databaseCopy = databaseCopy;
    outcome.userListCopy = userListCopy;
    return outcome;
}

}  // namespace corvell
