// Putting a backup back in place of a data directory's database (and its
// user list, when the backup has one beside it). Refused while anyone has the
// data open; the data as it is now is backed up first, into the backup
// folder; the backup is copied beside the data and checked before it
// replaces anything, and then put in place by a rename. Works on the embedded
// engine's files.
#pragma once

#include <QDateTime>
#include <QString>

namespace corvell {

struct RestoreOutcome {
    QString previousData;  // the backup of the data as it was before
    QString failure;       // why nothing was restored; empty when it was
    bool ok() const { return failure.isEmpty(); }
};

// True when a process has the SQLite database at `path` open.
bool databaseInUse(const QString& path);

RestoreOutcome restoreBackup(const QString& dataDir, const QString& backupFile,
                             const QDateTime& now = QDateTime::currentDateTime());

}  // namespace corvell
