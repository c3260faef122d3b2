// A backup of a data directory: a consistent copy of the whole database,
// taken while others keep working, written into a backup folder as
// Corvell-backup-YYYYMMDD-HHMMSS.db with the user list beside it as
// Corvell-backup-YYYYMMDD-HHMMSS-users.db. Each copy is written under a
// passing name, checked (PRAGMA integrity_check) and only then given its
// name, so a file under a backup's name is always a whole, sound copy. A
// backup never overwrites a file. Works on the embedded engine's files.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace corvell {

struct BackupOutcome {
    QString databaseCopy;  // the backup written
    QString userListCopy;  // the user list's copy; empty when the data directory has no list
    QString failure;       // why no backup was written; empty when one was
    bool cancelled = false;
    bool ok() const { return failure.isEmpty() && !cancelled; }
};

// Called with the pages copied so far and the database's pages; false cancels the backup.
using BackupProgress = std::function<bool(long long done, long long total)>;

// Makes the backup folder when missing: private to its owner, or shared with
// the data directory's group when the data directory is group-shared, so that
// everyone who shares the data can write the backups. False when it cannot be
// made or written.
bool makeBackupFolder(const QString& dataDir, const QString& folder);

// The name a backup made at `when` gets.
QString backupFileName(const QDateTime& when);

// Backs up `dataDir` into `folder` (made when missing, private to its
// owner) under the name for `when`. The copy reads one snapshot of the
// database: writers go on meanwhile and are never waited for. A failure or
// a cancel leaves no file behind.
BackupOutcome backUpDataDirectory(const QString& dataDir, const QString& folder, const QDateTime& when,
                                  const BackupProgress& progress = {});

}  // namespace corvell
