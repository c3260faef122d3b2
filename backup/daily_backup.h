// The daily backup: at the first start after the newest backup in the backup
// folder is a day old, a backup is taken in the background (others go on
// working), and then the folder keeps the newest backup of each of the last
// 7 days that have one and of each of the 4 weeks before them; older backups
// are deleted, and only files named as backups are. The backup folder is the
// data directory's Corvell.INI [Backup] Folder, else <data dir>/backups. A
// failure is reported (once a start) and the backup is tried again at the
// next start, as the newest backup is still old. Data on a database server is
// backed up by the server and skipped here.
#pragma once

#include "backup/database_backup.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

namespace corvell {

inline constexpr auto kBackupSection = "Backup";
inline constexpr auto kBackupFolderKey = "Folder";
inline constexpr int kDailyBackupsKept = 7;
inline constexpr int kWeeklyBackupsKept = 4;

// The backup folder of `dataDir`.
QString backupFolder(const QString& dataDir);

// When the backup named `name` was taken; invalid for a name that is not a backup's.
QDateTime backupTime(const QString& name);

// Of the files named in `names`, the backups the keeping rule lets go (with
// their user lists' copies); any other name is never among them.
QStringList backupsBeyondKeeping(const QStringList& names);

struct DailyOutcome {
    bool taken = false;    // a backup was written
    QString databaseCopy;  // its file
    QStringList deleted;   // older backups deleted by the keeping rule
    QString failure;       // why the backup (or a deletion) failed; empty when none did
};

// Takes the daily backup of `dataDir` when one is due at `now`, then applies
// the keeping rule. Not due, on a server, or another workstation taking it
// right now: nothing happens. `stop` (may be null) cancels a backup under way.
DailyOutcome runDailyBackup(const QString& dataDir, const QDateTime& now, const std::atomic_bool* stop = nullptr);

// Runs the daily backup on a thread of its own; `report` is called on the
// thread that started it, once, with the failure when there is one. Stops a
// backup under way (leaving nothing of it) when destroyed.
class DailyBackup {
public:
    using Report = std::function<void(const QString& failure)>;
    DailyBackup(QString dataDir, Report report);
    ~DailyBackup();
    DailyBackup(const DailyBackup&) = delete;
    DailyBackup& operator=(const DailyBackup&) = delete;

    void start(const QDateTime& now = QDateTime::currentDateTime());
    bool running() const { return !finished_; }

private:
    QString dataDir_;
    Report report_;
    std::atomic_bool stop_{false};
    std::atomic_bool finished_{true};
    std::thread thread_;
};

}  // namespace corvell
