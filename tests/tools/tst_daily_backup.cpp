// The daily backup over simulated dates: taken when the newest backup is a
// day old and not before, the newest of the last 7 days and of the 4 weeks
// before them kept (with their user lists) and nothing else deleted that is
// not a backup's; a backup folder that cannot be written reported, once a
// start, and the backup taken at the next start that can.
#include "backup/daily_backup.h"

#include "platform/login_store.h"
#include "platform/sqlite_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace corvell;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A data directory with a database in WAL mode and a user list.
void makeData(const QString& dir)
{
    QVERIFY(QDir().mkpath(dir));
    for (const char* name : {SqliteConnection::kDatabaseName, LoginStore::kFileName}) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(QDir(dir).filePath(QLatin1String(name))).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
}

QStringList backupsIn(const QString& folder)
{
    QStringList names;
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (n.startsWith(QLatin1String("Corvell-backup-20")) && n.endsWith(QLatin1String(".db")))
            names << n;  // backups and their user lists
    return names;
}

}  // namespace

class TestDailyBackup : public QObject {
    Q_OBJECT

private slots:
    void keepsSevenDailyAndFourWeeklyOverAMonth();
    void takenOnlyWhenTheNewestIsADayOld();
    void aFolderThatCannotBeWrittenIsReportedAndTriedAgain();
};

void TestDailyBackup::keepsSevenDailyAndFourWeeklyOverAMonth()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data);
    const QString folder = backupFolder(data);
    QCOMPARE(folder, QDir(data).filePath(QStringLiteral("backups")));
    QVERIFY(QDir().mkpath(folder));
    // Files that are not backups' stay, whatever their names look like.
    const QStringList foreign = {QStringLiteral("notes.txt"), QStringLiteral("Corvell-backup-old.db"),
                                 QStringLiteral("Corvell-backup-20200101-000000.db.bak")};
    for (const QString& n : foreign)
        writeFile(QDir(folder).filePath(n), "kept");

    const QDateTime first(QDate(2026, 3, 2), QTime(8, 30, 0));  // a Monday
    for (int day = 0; day < 40; ++day) {
        // Two starts a day, the second a few hours later: one backup a day.
        for (int hours : {0, 5}) {
            const DailyOutcome outcome = runDailyBackup(data, first.addDays(day).addSecs(hours * 3600 + day * 60));
            QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
            QCOMPARE(outcome.taken, hours == 0);
        }
    }
    const QStringList kept = backupsIn(folder);
    QStringList databases;
    for (const QString& n : kept)
        if (!n.endsWith(QLatin1String("-users.db")))
            databases << n;
    QCOMPARE(databases.size(), kDailyBackupsKept + kWeeklyBackupsKept);
    // The last seven days each.
    for (int back = 0; back < kDailyBackupsKept; ++back)
        QVERIFY2(databases.contains(backupFileName(first.addDays(39 - back).addSecs((39 - back) * 60))),
                 qPrintable(databases.join(QLatin1Char(' '))));
    // Then one in each of four weeks, all different and all before those days.
    QSet<int> weeks;
    for (const QString& n : databases.mid(0, kWeeklyBackupsKept)) {
        const QDateTime t = backupTime(n);
        QVERIFY(t.date() < first.addDays(39 - kDailyBackupsKept + 1).date());
        weeks << t.date().weekNumber();
    }
    QCOMPARE(weeks.size(), kWeeklyBackupsKept);
    // Each kept backup with its user list, and no user list without its backup.
    QCOMPARE(kept.size(), 2 * databases.size());
    for (const QString& n : databases)
        QVERIFY(kept.contains(n.chopped(3) + QStringLiteral("-users.db")));
    for (const QString& n : foreign)
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(n)), qPrintable(n));
}

void TestDailyBackup::takenOnlyWhenTheNewestIsADayOld()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data);
    const QDateTime monday(QDate(2026, 3, 2), QTime(8, 30, 0));
    QVERIFY(runDailyBackup(data, monday).taken);
    QVERIFY(!runDailyBackup(data, monday.addSecs(23 * 3600 + 59 * 60)).taken);
    QVERIFY(runDailyBackup(data, monday.addDays(1)).taken);
    // A backup taken by hand counts as the newest.
    QVERIFY(backUpDataDirectory(data, backupFolder(data), monday.addDays(3)).ok());
    QVERIFY(!runDailyBackup(data, monday.addDays(3).addSecs(3600)).taken);
    QCOMPARE(backupsIn(backupFolder(data)).size(), 6);
}

void TestDailyBackup::aFolderThatCannotBeWrittenIsReportedAndTriedAgain()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data);
    writeFile(tmp.filePath(QStringLiteral("a-file")), "in the way");
    const QString ini = QDir(data).filePath(QStringLiteral("Corvell.INI"));
    writeFile(ini, "[Backup]\nFolder=" + QFile::encodeName(tmp.filePath(QStringLiteral("a-file/backups"))) + "\n");

    QStringList reports;
    {
        DailyBackup daily(data, [&reports](const QString& failure) { reports << failure; });
        daily.start();
        QTRY_VERIFY(!daily.running());
        QTRY_COMPARE(reports.size(), 1);
        daily.start();  // once a start
        QTest::qWait(50);
    }
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(tmp.filePath(QStringLiteral("a-file/backups"))), qPrintable(reports[0]));

    // The folder set right, the next start takes it.
    writeFile(ini, "[Backup]\nFolder=elsewhere\n");
    QCOMPARE(backupFolder(data), QDir(data).filePath(QStringLiteral("elsewhere")));
    reports.clear();
    DailyBackup next(data, [&reports](const QString& failure) { reports << failure; });
    next.start();
    QTRY_VERIFY(!next.running());
    QCOMPARE(backupsIn(QDir(data).filePath(QStringLiteral("elsewhere"))).size(), 2);
    QCoreApplication::processEvents();
    QVERIFY(reports.isEmpty());
}

QTEST_GUILESS_MAIN(TestDailyBackup)
#include "tst_daily_backup.moc"
