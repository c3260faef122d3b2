/*
 * Decides whether a daily backup is due, takes it and prunes old ones, either inline through
 * runDailyBackup or on a worker thread through DailyBackup. Backup times come only from file names
 * parsed by one shared pattern, so the due check and the keeping rule both ignore files named
 * otherwise. DailyBackup's stop flag lets its destructor cancel a copy under way.
 */
#include "backup/daily_backup.h"

#include "platform/file_lock.h"
#include "platform/settings_store.h"
#include "platform/storage_open.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

#include <map>
#include <sys/stat.h>

namespace corvell {

namespace {

const QRegularExpression& backupName()
{
    // Built once and shared; a user list's copy never matches, since six digits must come right
    // before ".db".
    static const QRegularExpression re(QStringLiteral("^Corvell-backup-(\\d{8}-\\d{6})\\.db$"));
    return re;
}

QString usersCopyOf(const QString& name) { return name.chopped(3) + QStringLiteral("-users.db"); }

}  // namespace

QString backupFolder(const QString& dataDir)
{
    const SettingsStore settings(QDir(dataDir).filePath(QString::fromLatin1(SettingsStore::kDefaultPath)));
    const QString folder =
        settings.value(QString::fromLatin1(kBackupSection), QString::fromLatin1(kBackupFolderKey)).trimmed();
    // A blank setting falls back to <data dir>/backups; an absolute setting passes through
    // absoluteFilePath unchanged.
    if (folder.isEmpty())
        return QDir(dataDir).absoluteFilePath(QStringLiteral("backups"));
    return QDir(dataDir).absoluteFilePath(folder);  // a relative folder lies in the data directory
}

QDateTime backupTime(const QString& name)
{
    const QRegularExpressionMatch m = backupName().match(name);
    if (!m.hasMatch())
        return {};
    return QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
}

QStringList backupsBeyondKeeping(const QStringList& names)
{
    // Newest first.
    std::multimap<QDateTime, QString, std::greater<>> backups;
    for (const QString& n : names)
        if (const QDateTime t = backupTime(n); t.isValid())
            backups.emplace(t, n);
    QList<QDate> days;
    QList<QPair<int, int>> weeks;
    QStringList beyond;
    // Walked newest first, so the first backup met on a day is that day's newest and takes one of
    // 7 day slots, or, once those are full, one of 4 ISO week slots. With backups on 9 days, the
    // 9th is deleted when it shares the 8th's week.
    for (const auto& [time, name] : backups) {
        const QDate day = time.date();
        bool keep = false;
        if (!days.contains(day) && days.size() < kDailyBackupsKept) {
            days << day;
            keep = true;
        } else if (!days.contains(day) && days.size() == kDailyBackupsKept) {
            int year = 0;
            // weekNumber sets year to the ISO week's own year, so a week spanning New Year is one
            // key.
            const QPair<int, int> week(day.weekNumber(&year), year);
            if (!weeks.contains(week) && weeks.size() < kWeeklyBackupsKept) {
                weeks << week;
                keep = true;
            }
        }
        if (!keep) {
            beyond << name;
            if (names.contains(usersCopyOf(name)))
                beyond << usersCopyOf(name);
        }
    }
    return beyond;
}

DailyOutcome runDailyBackup(const QString& dataDir, const QDateTime& now, const std::atomic_bool* stop)
{
    DailyOutcome outcome;
    if (!serverSetting(dataDir).isEmpty())
        return outcome;  // the server's own backup looks after it
    const QString folder = backupFolder(dataDir);
    if (!makeBackupFolder(dataDir, folder)) {
        outcome.failure = QStringLiteral("The backup folder %1 cannot be written.").arg(folder);
        return outcome;
    }
    // One workstation at a time: another taking it now makes this one's unnecessary.
    Status s;
    // Held until the function returns, over the due check, the copy and the deletions; a lock held
    // elsewhere (Kind::Locked) ends the run with no failure.
    const auto lock = FileLock::exclusive(QDir(folder).filePath(QStringLiteral("Corvell-backup.lck")), QStringLiteral("backup"), &s);
    if (!lock) {
        if (s.kind() != Status::Kind::Locked)
            outcome.failure = QStringLiteral("The backup folder %1 cannot be written.").arg(folder);
        return outcome;
    }
    const QDir dir(folder);
    QDateTime newest;
    for (const QString& n : dir.entryList(QDir::Files))
        if (const QDateTime t = backupTime(n); t.isValid() && (!newest.isValid() || t > newest))
            newest = t;
    // A backup 23 hours old gives 82800 seconds, under 86400, so nothing is due; a name later than
    // now gives a negative span and also skips.
    if (newest.isValid() && newest.secsTo(now) < 24 * 60 * 60)
        return outcome;
    const BackupOutcome backup = backUpDataDirectory(dataDir, folder, now, [stop](long long, long long) {
        return !stop || !stop->load();
    });
    if (backup.cancelled)
        return outcome;
    if (!backup.ok()) {
        outcome.failure = backup.failure;
        return outcome;
    }
    outcome.taken = true;
    outcome.databaseCopy = backup.databaseCopy;
    // Listed after the new backup exists, so it fills the first day slot; a failed deletion is
    // recorded, the rest are still tried, and the last failure wins.
    for (const QString& n : backupsBeyondKeeping(dir.entryList(QDir::Files))) {
        if (!QFile::remove(dir.filePath(n)))
            outcome.failure = QStringLiteral("The old backup %1 could not be deleted.").arg(dir.filePath(n));
        else
            outcome.deleted << n;
    }
    return outcome;
}

DailyBackup::DailyBackup(QString dataDir, Report report) : dataDir_(std::move(dataDir)), report_(std::move(report)) {}

DailyBackup::~DailyBackup()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void DailyBackup::start(const QDateTime& now)
{
    // thread_ is joined only in the destructor, so each object runs at most one backup.
    if (thread_.joinable())
        return;  // once a start
    finished_ = false;
    // The report is made on the starting thread, through its event loop.
    auto* receiver = QCoreApplication::instance();
    thread_ = std::thread([this, now, receiver] {
        const DailyOutcome outcome = runDailyBackup(dataDir_, now, &stop_);
        // Queued to the application object's thread with a copy of report_; skipped when there is
        // no application instance or once a stop was asked.
        if (!outcome.failure.isEmpty() && !stop_ && receiver)
            QMetaObject::invokeMethod(receiver, [report = report_, failure = outcome.failure] { report(failure); },
                                      Qt::QueuedConnection);
        finished_ = true;
    });
}

}  // namespace corvell
