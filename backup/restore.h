// Putting a backup back in place of a data directory's database (and its
// user list, when the backup has one beside it). Refused while anyone has the
// data open; the data as it is now is backed up first, into the backup
// folder; the backup is copied beside the data and checked before it
// replaces anything, and then put in place by a rename. Works on the embedded
// engine's files.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace corvell {

struct RestoreOutcome {
    QString previousData;  // the backup of the data as it was before
    QString failure;       // why nothing was restored; empty when it was
    bool ok() const { return failure.isEmpty(); }
};

// True when a process has the SQLite database at `path` open.
bool databaseInUse(const QString& path);
// True when a process other than this one has the SQLite database at `path`
// open: what a running program asks before it lets go of its own connections.
bool databaseOpenElsewhere(const QString& path);

// A backup in a backup folder, as a list to choose from shows it.
struct BackupListing {
    QString file;                        // the backup's database copy
    QDateTime taken;                     // from its name
    bool withUsers = false;              // its user list's copy lies beside it
    QMap<QString, long long> records;    // rows of each table, by the table's name
    QString problem;                     // why it cannot be read; empty when it can
};

// The backups in `folder`, newest first; files not named as backups are not listed.
QList<BackupListing> listBackups(const QString& folder);

// What PRAGMA integrity_check says of the backup `file` and of its user list's
// copy when there is one: empty when both are sound.
QString backupProblem(const QString& file);

RestoreOutcome restoreBackup(const QString& dataDir, const QString& backupFile,
                             const QDateTime& now = QDateTime::currentDateTime());

}  // namespace corvell
