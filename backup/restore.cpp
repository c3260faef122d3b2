/*
 * Lists, checks and restores backups while guarding against the data being open. Whether a
 * database is open is judged from the lock byte at offset 128 of its "-shm" file: databaseInUse
 * and databaseOpenElsewhere probe it, and OpenGuard takes a write lock on it to keep new openers
 * out. restoreBackup checks the backup, refuses while the data is open, backs up the current data,
 * copies the backup beside the data under ".restoring" names and checks it again, takes the
 * guards, and renames the user list and then the database over the live files. listBackups opens
 * each backup read-only to count rows per table.
 */
#include "backup/restore.h"

#include "backup/daily_backup.h"
#include "backup/database_backup.h"
#include "platform/data_permissions.h"
#include "platform/login_store.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace corvell {

namespace {

// SQLite's lock byte in the shared-memory file that every connection to a
// database in WAL mode holds a read lock on while it has the database open.
constexpr off_t kShmOpenByte = 128;

// A one-byte lock description of the given type, measured from the start of the file at that byte.
struct flock shmByte(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmOpenByte;
    lock.l_len = 1;
    return lock;
}

QString shmOf(const QString& db) { return db + QStringLiteral("-shm"); }

// Holds the open byte of a database's shared-memory file for as long as it
// lives: while held, nobody can open the database.
class OpenGuard {
public:
    // Closing the descriptor drops its open-file-description lock, so the guard lasts exactly as
    // long as the object.
    ~OpenGuard()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Makes the -shm file when missing, ignoring the result, then asks for a write lock without
    // waiting, which fails while any reader holds the byte. fd_ stays open even when the lock
    // fails, for the destructor to close.
    bool take(const QString& db, const QString& dataDir)
    {
        (void)createPrivateFile(shmOf(db), dataDir);
        fd_ = ::open(QFile::encodeName(shmOf(db)).constData(), O_RDWR | O_CLOEXEC);
        struct flock lock = shmByte(F_WRLCK);
        return fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }

private:
    int fd_ = -1;
};

QString usersCopyName(const QString& backupName) { return backupName.chopped(3) + QStringLiteral("-users.db"); }

// Yields "ok", the first row of integrity_check, SQLite's error text, or the fallback when the
// file will not open; the handle is closed even after a failed open.
QString checkOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString result = QStringLiteral("it cannot be opened");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return result;
}

// Copies `from` to a new file `to`, private as the data, through the file system (the backup is not in use).
bool copyFile(const QString& from, const QString& to, const QString& dataDir)
{
    // The target must be new; a file already there fails the copy instead of being overwritten.
    bool created = false;
    if (!createPrivateFile(to, dataDir, &created).ok() || !created)
        return false;
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Copied in 1 MiB chunks; an empty read before the end or a short write fails the copy.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return false;
    }
    // Flushed and synced so the copy is on disk before it is checked and renamed.
    return target.flush() && ::fsync(target.handle()) == 0;
}

}  // namespace

bool databaseInUse(const QString& path)
{
    const int fd = ::open(QFile::encodeName(shmOf(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;  // no shared memory: nobody has it open in WAL mode
    struct flock lock = shmByte(F_WRLCK);
    // The probe asks for a write lock; fcntl fills in a conflicting lock, or sets F_UNLCK when
    // there is none. Open-file-description locks conflict with every other descriptor's locks,
    // this process's own included, which is what sets this apart from databaseOpenElsewhere. A
    // failing fcntl counts as in use.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool databaseOpenElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(shmOf(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A process's own locks never answer its F_GETLK: only other processes' (and open-file locks) do.
    struct flock lock = shmByte(F_WRLCK);
    const bool held = ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QList<BackupListing> listBackups(const QString& folderPath)
{
    QList<BackupListing> listed;
    const QDir folder(folderPath);
    // The glob also matches user lists' copies; backupTime drops them, as "-users" stands between
    // the digits and ".db".
    for (const QString& name : folder.entryList({QStringLiteral("Corvell-backup-*.db")}, QDir::Files)) {
        BackupListing b;
        b.taken = backupTime(name);
        if (!b.taken.isValid())
            continue;  // a user list's copy, or a file not named as a backup
        b.file = folder.absoluteFilePath(name);
        b.withUsers = QFileInfo::exists(folder.absoluteFilePath(usersCopyName(name)));
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(b.file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            b.problem = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            QStringList tables;
            sqlite3_stmt* stmt = nullptr;
            // User tables only: the ESCAPE makes the underscore literal, since a bare _ in LIKE
            // matches any character.
            if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                   -1, &stmt, nullptr)
                == SQLITE_OK) {
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            } else {
                b.problem = QString::fromUtf8(sqlite3_errmsg(db));
            }
            sqlite3_finalize(stmt);
            for (const QString& table : std::as_const(tables)) {
                // The name comes from the file: quoted as an identifier, its quotes doubled.
                const QByteArray sql = "SELECT count(*) FROM \"" + table.toUtf8().replace('"', "\"\"") + '"';
                stmt = nullptr;
                // A table whose count fails is left out of records without setting problem.
                if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK
                    && sqlite3_step(stmt) == SQLITE_ROW)
                    b.records.insert(table, sqlite3_column_int64(stmt, 0));
                sqlite3_finalize(stmt);
            }
        }
        sqlite3_close_v2(db);
        listed << b;
    }
    std::sort(listed.begin(), listed.end(),
              [](const BackupListing& a, const BackupListing& b) { return a.taken > b.taken; });
    return listed;
}

QString backupProblem(const QString& file)
{
    const QFileInfo backup(file);
    const QString users = backup.absoluteDir().filePath(usersCopyName(backup.fileName()));
    // The database copy is checked before the user list's, and only the first failure is returned,
    // prefixed with its file name.
    for (const QString& f : QFileInfo::exists(users) ? QStringList{file, users} : QStringList{file})
        if (const QString check = checkOf(f); check != QLatin1String("ok"))
            return QStringLiteral("%1: %2").arg(QFileInfo(f).fileName(), check);
    return {};
}

RestoreOutcome restoreBackup(const QString& dataDir, const QString& backupFile, const QDateTime& now)
{
    RestoreOutcome outcome;
    if (!serverSetting(dataDir).isEmpty()) {
        outcome.failure = QStringLiteral("The data of %1 is kept on a database server: restore it with the server's "
                                         "own backup.")
                              .arg(dataDir);
        return outcome;
    }
    const QFileInfo backup(backupFile);
    // Both the name and the kind are checked, so a directory named as a backup is refused too.
    if (!backupTime(backup.fileName()).isValid() || !backup.isFile()) {
        outcome.failure = QStringLiteral("%1 is not a backup of Corvell (Corvell-backup-YYYYMMDD-HHMMSS.db).")
                              .arg(backupFile);
        return outcome;
    }
    const QString usersBackup = backup.absoluteDir().filePath(backup.fileName().chopped(3) + QStringLiteral("-users.db"));
    const bool withUsers = QFileInfo::exists(usersBackup);
    // Both copies are checked before anything in the data directory is touched.
    for (const QString& file : withUsers ? QStringList{backup.absoluteFilePath(), usersBackup}
                                         : QStringList{backup.absoluteFilePath()}) {
        if (const QString check = checkOf(file); check != QLatin1String("ok")) {
            outcome.failure = QStringLiteral("The backup %1 fails its check (%2); nothing was changed.").arg(file, check);
            return outcome;
        }
    }
    const QDir dir(dataDir);
    const QString database = dir.filePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
    const QString users = dir.filePath(QString::fromLatin1(LoginStore::kFileName));
    // Asked again after the copies are made, since someone may have opened the data in between.
    const auto inUse = [&] { return databaseInUse(database) || databaseInUse(users); };
    if (inUse()) {
        outcome.failure = QStringLiteral("Someone has the data of %1 open: close Corvell everywhere first.").arg(dataDir);
        return outcome;
    }
    // The data as it is now, first.
    if (QFileInfo::exists(database)) {
        // A backup taken within the same second (Backup Now just before) keeps its name: this one takes the next free one.
        const QString folder = backupFolder(dataDir);
        QDateTime when = now;
        // Steps one second at a time past names already taken, up to 60 times: with a backup named
        // for 12:00:00 present, the new one is named for 12:00:01. Only the database copy's name
        // is looked at.
        for (int i = 0; i < 60 && QFileInfo::exists(QDir(folder).filePath(backupFileName(when))); ++i)
            when = when.addSecs(1);
        const BackupOutcome before = backUpDataDirectory(dataDir, folder, when);
        if (!before.ok()) {
            outcome.failure = QStringLiteral("The data as it is could not be backed up first, so nothing was "
                                             "restored: %1")
                                  .arg(before.failure);
            return outcome;
        }
        outcome.previousData = before.databaseCopy;
    }
    // The copies beside the data, checked again where they are to be used.
    const QString incoming = database + QStringLiteral(".restoring");
    const QString incomingUsers = users + QStringLiteral(".restoring");
    const auto clean = [&] {
        QFile::remove(incoming);
        QFile::remove(incomingUsers);
    };
    // Leftovers from an earlier attempt are removed first, as copyFile only writes new files.
    clean();
    // Each copy is checked again where it lies, so a fault in copying is caught before any rename.
    if (!copyFile(backup.absoluteFilePath(), incoming, dataDir) || (withUsers && !copyFile(usersBackup, incomingUsers, dataDir))
        || checkOf(incoming) != QLatin1String("ok") || (withUsers && checkOf(incomingUsers) != QLatin1String("ok"))) {
        clean();
        outcome.failure = QStringLiteral("The backup could not be copied into %1; nothing was changed.").arg(dataDir);
        return outcome;
    }
    // From here nobody can open the data until it is in place.
    OpenGuard guardDatabase;
    OpenGuard guardUsers;
    // The guards live until return, so both renames happen with the open bytes held; the user
    // list's guard is taken only when a user list is restored.
    if (inUse() || !guardDatabase.take(database, dataDir) || (withUsers && !guardUsers.take(users, dataDir))) {
        clean();
        outcome.failure = QStringLiteral("Someone opened the data of %1 meanwhile: close Corvell everywhere first; "
                                         "nothing was changed.")
                              .arg(dataDir);
        return outcome;
    }
    const auto putInPlace = [](const QString& from, const QString& to) {
        // POSIX rename replaces the destination in one step, where QFile::rename refuses an
        // existing target.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return false;
        // The log of the file replaced must not be read into the one restored.
        QFile::remove(to + QStringLiteral("-wal"));
        QFile::remove(to + QStringLiteral("-journal"));
        QFile::remove(shmOf(to));
        return true;
    };
    // The user list is renamed first, so a failed database rename leaves the restored list beside
    // the old database; the failure text then names previousData, whose list copy holds the old
    // list.
    if (withUsers && !putInPlace(incomingUsers, users)) {
        clean();
        outcome.failure = QStringLiteral("The user list could not be put in place; nothing was changed.");
        return outcome;
    }
    if (!putInPlace(incoming, database)) {
        clean();
        outcome.failure = QStringLiteral("The database could not be put in place%1.")
                              .arg(withUsers ? QStringLiteral(" (the user list was: put back the list of %1)")
                                                   .arg(outcome.previousData)
                                             : QString());
        return outcome;
    }
    return outcome;
}

}  // namespace corvell
