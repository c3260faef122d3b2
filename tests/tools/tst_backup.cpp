// Backups of a data directory: taken while four other processes save
// invoices (each backup sound, holding every invoice with all its lines and
// no line without its invoice), a faithful copy of every record and of the
// user list, a backup folder that cannot be written, a name never reused, a
// cancel that leaves nothing, corvell-admin backup from a terminal; and
// corvell-admin restore: every record back as it was, the data backed up
// first, refused (changing nothing) while the data is open or the backup is bad.
#include "backup/database_backup.h"

#include "platform/login_store.h"
#include "platform/sqlite_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace corvell;

namespace {

// Passed as the first argument to this same test binary, it makes main run one writer process
// instead of the tests; main also needs exactly the directory and a worker number after it.
constexpr auto kWriter = "--backup-writer";
// Each writer transaction saves this many lines per invoice, matching the three lines makeData
// gives each invoice. The backup checks rely on that: line count must equal invoice count times
// this value.
constexpr int kLinesPerInvoice = 3;

// Holds one raw SQLite handle for the life of the object and closes it on destruction, so every
// early QVERIFY return still closes the database.
struct Db {
    sqlite3* h = nullptr;
    explicit Db(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr);
        // With four writers and a backup sharing one file, a locked database makes calls wait up
        // to 30 seconds instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(h, 30000);
    }
    ~Db() { sqlite3_close_v2(h); }
    bool exec(const QString& sql) { return sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Returns the first column of the first row, or -1 when the statement does not prepare or
    // yields no row. A count(*) always yields a row, so -1 there means the SQL failed.
    long long number(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    // Like number, but reads the first cell as text; it stays empty when the statement fails or
    // yields no row.
    QString text(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        QString t;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return t;
    }
};

QString dbIn(const QString& dir) { return QDir(dir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)); }

// Every table's rows in rowid order, each value with its type and bytes.
QByteArray everyRecord(const QString& path)
{
    Db db(path, SQLITE_OPEN_READONLY);
    QStringList tables;
    {
        sqlite3_stmt* s = nullptr;
        // Tables are read in name order so the same schema always gives the same output order.
        sqlite3_prepare_v2(db.h, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    QByteArray out;
    for (const QString& table : tables) {
        out += table.toUtf8() + '\n';
        sqlite3_stmt* s = nullptr;
        // rowid is selected too, so two files whose rows match in content but differ in rowid
        // still differ. The table name is double-quoted in case it is a keyword.
        const QByteArray sql = "SELECT rowid, * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db.h, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            return "unreadable " + table.toUtf8();
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // The type must be read before sqlite3_column_blob, because fetching a value as a
                // blob may convert it and the type is then no longer reliable. Keeping the type
                // also tells NULL apart from an empty blob: both have zero bytes.
                out += QByteArray::number(sqlite3_column_type(s, c)) + ':';
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
                out += QByteArray(bytes, sqlite3_column_bytes(s, c)).toHex() + ',';
            }
            out += '\n';
        }
        sqlite3_finalize(s);
    }
    return out;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    // The mask keeps the setgid bit, which the shared-folder check (02770) needs. A failed stat
    // returns 07777, a mode no check expects, so the comparison fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

// A data directory's database in WAL mode, as the program keeps it, with invoices and their lines.
void makeData(const QString& dir, int invoices)
{
    QVERIFY(QDir().mkpath(dir));
    Db db(dbIn(dir));
    // WAL must be set before the tables are made so writers and the backup can work at the same
    // time.
    QVERIFY(db.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    QVERIFY(db.exec(QStringLiteral("CREATE TABLE invoice(id INTEGER PRIMARY KEY, worker INTEGER, customer TEXT, "
                                   "total REAL, note BLOB)")));
    QVERIFY(db.exec(QStringLiteral("CREATE TABLE line(id INTEGER PRIMARY KEY, invoice INTEGER, amount INTEGER)")));
    QVERIFY(db.exec(QStringLiteral("CREATE INDEX line_invoice ON line(invoice)")));
    // The recursive CTE counts 1..N and gives invoice i id i, worker 0 and a total of i*1.25.
    // Every third invoice has a NULL note; the others get i%50 random bytes, so i=50 gets an empty
    // blob, not a NULL.
    QVERIFY(db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO invoice SELECT i, 0, 'Customer ' || i || ' ' || hex(randomblob(100)), i * 1.25, "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE randomblob(i % 50) END FROM n").arg(invoices)));
    // Cross joining each invoice with three one-row selects gives every invoice lines with amounts
    // 1, 2 and 3. For example, 10 invoices give 30 lines.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO line(invoice, amount) SELECT id, k.v FROM invoice, "
                                   "(SELECT 1 AS v UNION ALL SELECT 2 UNION ALL SELECT 3) k")));
}

// A worker process: saves invoices, each with its lines in one transaction, until told to stop.
int runWriter(const QString& dir, int worker)
{
    // Runs as a separate process, so the backup sees real concurrent writers rather than threads
    // sharing one connection.
    Db db(dbIn(dir));
    const QString stop = QDir(dir).filePath(QStringLiteral("stop"));
    // Stops when the test creates the stop file, or after 100000 invoices at most.
    for (int i = 0; !QFile::exists(stop) && i < 100000; ++i) {
        // BEGIN IMMEDIATE takes the write lock at the start, so a busy writer waits on the timeout
        // instead of failing later when it tries to turn a read lock into a write lock. The
        // invoice and its lines then commit together.
        bool ok = db.exec(QStringLiteral("BEGIN IMMEDIATE"))
                  && db.exec(QStringLiteral("INSERT INTO invoice(worker, customer, total) VALUES(%1, 'c', 1)").arg(worker));
        // Read right after the invoice insert, before the line inserts would change the last
        // rowid.
        const long long id = sqlite3_last_insert_rowid(db.h);
        for (int k = 0; ok && k < kLinesPerInvoice; ++k)
            ok = db.exec(QStringLiteral("INSERT INTO line(invoice, amount) VALUES(%1, %2)").arg(id).arg(k));
        // Any failed step prints SQLite's message and exits 1; the test reports that message
        // through the exit code check.
        if (!ok || !db.exec(QStringLiteral("COMMIT"))) {
            std::fprintf(stderr, "worker %d: %s\n", worker, sqlite3_errmsg(db.h));
            return 1;
        }
    }
    return 0;
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void backupsWhileFourProcessesSaveInvoices();
    void copiesEveryRecordAndTheUserList();
    void refusedAndLeavesNothing_data();
    void refusedAndLeavesNothing();
    void cancelLeavesNothing();
    void adminBacksUpFromATerminal();
    void restoreReproducesEveryRecordAfterBackingUpTheData();
    void restoreRefusedChangesNothing_data();
    void restoreRefusedChangesNothing();
};

void TestBackup::backupsWhileFourProcessesSaveInvoices()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    // 20000 invoices make the copy long enough that the progress callback runs more than twice.
    makeData(data, 20000);  // several backup steps long
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 1; w <= 4; ++w) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(), {QLatin1String(kWriter), data, QString::number(w)});
        QVERIFY(p->waitForStarted());
        workers.push_back(std::move(p));
    }
    Db live(dbIn(data));
    // Backups start only once the workers have saved over 200 invoices between them, so the copies
    // really overlap their writes.
    QTRY_VERIFY_WITH_TIMEOUT(live.number(QStringLiteral("SELECT count(*) FROM invoice WHERE worker > 0")) > 200, 60000);
    QStringList backups;
    // Three backups one second apart get different file names; the prefix check below covers all
    // three.
    const QDateTime first = QDateTime(QDate(2026, 3, 2), QTime(22, 0, 0));
    for (int b = 0; b < 3; ++b) {
        long long before = live.number(QStringLiteral("SELECT count(*) FROM invoice"));
        int steps = 0;
        // The callback counts steps; the comma expression returns true, so the copy always goes
        // on.
        const BackupOutcome outcome = backUpDataDirectory(data, tmp.filePath(QStringLiteral("backups")),
                                                          first.addSecs(b), [&](long long, long long) { return ++steps, true; });
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure));
        QVERIFY(steps > 2);
        backups << outcome.databaseCopy;
        // The workers went on meanwhile.
        QTRY_VERIFY(live.number(QStringLiteral("SELECT count(*) FROM invoice")) > before);
    }
    // An empty stop file ends every writer's loop.
    QFile stop(QDir(data).filePath(QStringLiteral("stop")));
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    for (auto& p : workers) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    for (const QString& path : backups) {
        // The name carries the time to the second, and the three backups differ only in the last
        // digit of the seconds.
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("Corvell-backup-20260302-22000")));
        // A finished backup must be one self-contained file: no WAL file beside it, and delete
        // journal mode inside.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        Db copy(path, SQLITE_OPEN_READONLY);
        QCOMPARE(copy.text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(copy.text(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
        const long long invoices = copy.number(QStringLiteral("SELECT count(*) FROM invoice"));
        // More than the 20000 invoices made at the start, because the workers had already added
        // some.
        QVERIFY(invoices > 20000);
        QCOMPARE(copy.number(QStringLiteral("SELECT count(*) FROM line")), invoices * kLinesPerInvoice);
        // No line may point at an invoice missing from the copy; each writer transaction is either
        // wholly in the copy or not at all.
        QCOMPARE(copy.number(QStringLiteral("SELECT count(*) FROM line WHERE invoice NOT IN (SELECT id FROM invoice)")), 0);
        QCOMPARE(modeOf(path), mode_t(0600));
    }
}

void TestBackup::copiesEveryRecordAndTheUserList()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 500);
    {
        Db users(QDir(data).filePath(QString::fromLatin1(LoginStore::kFileName)));
        QVERIFY(users.exec(QStringLiteral("CREATE TABLE users(name TEXT PRIMARY KEY, hash BLOB)")));
        QVERIFY(users.exec(QStringLiteral("INSERT INTO users VALUES('SUPERVISOR', randomblob(32)), ('clerk', x'00ff')")));
    }
    const BackupOutcome outcome =
        backUpDataDirectory(data, tmp.filePath(QStringLiteral("b")), QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9)));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure));
    // Both names come from the passed time; the user list's copy takes the same name with a -users
    // suffix.
    QCOMPARE(outcome.databaseCopy, tmp.filePath(QStringLiteral("b/Corvell-backup-20260105-070809.db")));
    QCOMPARE(outcome.userListCopy, tmp.filePath(QStringLiteral("b/Corvell-backup-20260105-070809-users.db")));
    QCOMPARE(everyRecord(outcome.databaseCopy), everyRecord(dbIn(data)));
    QCOMPARE(everyRecord(outcome.userListCopy), everyRecord(QDir(data).filePath(QString::fromLatin1(LoginStore::kFileName))));
    QCOMPARE(modeOf(outcome.userListCopy), mode_t(0600));  // the password hashes stay private
    QCOMPARE(modeOf(tmp.filePath(QStringLiteral("b"))), mode_t(0700));
    // Exactly the two copies are written, with no temporary files left in the folder.
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("b"))).entryList(QDir::Files).size(), 2);

    // Data shared with a group: everyone of it writes and reads the backups, nobody else.
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 02770) == 0);
    const BackupOutcome shared = backUpDataDirectory(data, tmp.filePath(QStringLiteral("shared")), QDateTime::currentDateTime());
    QVERIFY2(shared.ok(), qPrintable(shared.failure));
    QCOMPARE(modeOf(tmp.filePath(QStringLiteral("shared"))), mode_t(02770));
    QCOMPARE(modeOf(shared.databaseCopy), mode_t(0660));
    QCOMPARE(modeOf(shared.userListCopy), mode_t(0660));
}

void TestBackup::refusedAndLeavesNothing_data()
{
    QTest::addColumn<QString>("folder");  // relative to the test's folder
    QTest::addColumn<QString>("said");
    // a-file is made as a plain file below, so no folder can be created inside it.
    QTest::newRow("a folder that cannot be made") << "a-file/backups" << "cannot be written";
    // The taken folder already holds a file with exactly the name this backup would get.
    QTest::newRow("a backup of that name exists") << "taken" << "exists already";
}

void TestBackup::refusedAndLeavesNothing()
{
    QFETCH(QString, folder);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 10);
    QFile blocker(tmp.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QDateTime when(QDate(2026, 1, 5), QTime(7, 8, 9));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("taken"))));
    QFile earlier(tmp.filePath(QStringLiteral("taken/")) + backupFileName(when));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier backup");
    earlier.close();
    // Listed before the attempt, so any stray file the failed backup leaves shows up as a
    // difference.
    const QStringList before = QDir(tmp.filePath(QStringLiteral("taken"))).entryList(QDir::Files);

    const BackupOutcome outcome = backUpDataDirectory(data, tmp.filePath(folder), when);
    QVERIFY(!outcome.ok());
    // The message must also name the folder it refused.
    QVERIFY2(outcome.failure.contains(said) && outcome.failure.contains(tmp.filePath(folder)), qPrintable(outcome.failure));
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("taken"))).entryList(QDir::Files), before);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier backup"));
}

void TestBackup::cancelLeavesNothing()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 5000);
    int calls = 0;
    const BackupOutcome outcome = backUpDataDirectory(data, tmp.filePath(QStringLiteral("b")), QDateTime::currentDateTime(),
                                                      [&](long long, long long) { return ++calls < 2; });
    QVERIFY(outcome.cancelled);
    QVERIFY(!outcome.ok());
    // Hidden files are listed too, so a leftover journal or temporary file would fail the check.
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("b"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestBackup::adminBacksUpFromATerminal()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 100);
    QProcess p;
    p.start(QStringLiteral(CORVELL_ADMIN_PATH),
            {QStringLiteral("--data-dir"), data, QStringLiteral("backup"), tmp.filePath(QStringLiteral("nightly"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // The data has no user list, so exactly one file should appear.
    const QStringList written = QDir(tmp.filePath(QStringLiteral("nightly"))).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    // Standard output must name the file it wrote.
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(written[0]));
    QCOMPARE(everyRecord(tmp.filePath(QStringLiteral("nightly/")) + written[0]), everyRecord(dbIn(data)));

    // Data on a server is backed up by the server: said, and nothing written.
    QFile ini(QDir(data).filePath(QStringLiteral("Corvell.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Names a database server in the data directory's settings, which makes the tool refuse a file
    // backup.
    ini.write("[Storage]\nServer=host=db.shop dbname=corvell\n");
    ini.close();
    p.start(QStringLiteral(CORVELL_ADMIN_PATH),
            {QStringLiteral("--data-dir"), data, QStringLiteral("backup"), tmp.filePath(QStringLiteral("other"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QLatin1String("server's own backup")));
    // The refused run must not even create the target folder.
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("other"))));
}

namespace {

struct AdminRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// If the tool does not finish within 60 seconds, exitCode stays -1 and both outputs stay empty.
// Nothing is written to its standard input.
AdminRun admin(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(CORVELL_ADMIN_PATH), args);
    AdminRun r;
    if (p.waitForFinished(60000)) {
        r.exitCode = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
    }
    return r;
}

QString usersIn(const QString& dir) { return QDir(dir).filePath(QString::fromLatin1(LoginStore::kFileName)); }

void makeUsers(const QString& dir)
{
    Db users(usersIn(dir));
    // The user list is put in WAL mode like the data, so its restore is tested from a WAL file
    // too.
    QVERIFY(users.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    QVERIFY(users.exec(QStringLiteral("CREATE TABLE users(name TEXT PRIMARY KEY, hash BLOB)")));
    QVERIFY(users.exec(QStringLiteral("INSERT INTO users VALUES('SUPERVISOR', randomblob(32)), ('clerk', x'00ff')")));
}

}  // namespace

void TestBackup::restoreReproducesEveryRecordAfterBackingUpTheData()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 2000);
    makeUsers(data);
    const BackupOutcome backup = backUpDataDirectory(data, tmp.filePath(QStringLiteral("b")), QDateTime::currentDateTime());
    QVERIFY2(backup.ok(), qPrintable(backup.failure));
    const QByteArray backedUp = everyRecord(dbIn(data));
    const QByteArray backedUpUsers = everyRecord(usersIn(data));
    {
        // Work after the backup: records changed, removed and added, a user added.
        Db db(dbIn(data));
        // Updates, deletes and an insert after the backup make the live data differ, so the
        // restore has something to undo.
        QVERIFY(db.exec(QStringLiteral("UPDATE invoice SET total = total + 1 WHERE id % 7 = 0")));
        QVERIFY(db.exec(QStringLiteral("DELETE FROM line WHERE id % 5 = 0")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO invoice(worker, customer) VALUES(9, 'after')")));
        Db users(usersIn(data));
        QVERIFY(users.exec(QStringLiteral("INSERT INTO users VALUES('late', x'01')")));
    }
    const QByteArray afterwards = everyRecord(dbIn(data));
    QVERIFY(afterwards != backedUp);

    const AdminRun r = admin({QStringLiteral("--data-dir"), data, QStringLiteral("restore"), backup.databaseCopy});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // After the restore every record matches what was saved, and so does the user list; the later
    // changes, including the user 'late', are gone.
    QCOMPARE(everyRecord(dbIn(data)), backedUp);
    QCOMPARE(everyRecord(usersIn(data)), backedUpUsers);
    QCOMPARE(modeOf(dbIn(data)), mode_t(0600));
    // The temporary .restoring file must be gone after a successful restore.
    QVERIFY(!QFileInfo::exists(dbIn(data) + QStringLiteral(".restoring")));
    // The data as it was before the restore went into the backup folder first.
    const QStringList before = QDir(QDir(data).filePath(QStringLiteral("backups"))).entryList({QStringLiteral("*.db")});
    // The tool first saved the data as it was into data/backups: one database copy and one user
    // list copy.
    QCOMPARE(before.size(), 2);
    for (const QString& name : before) {
        const QString path = QDir(data).filePath(QStringLiteral("backups/")) + name;
        // everyRecord hex-encodes every value, so the added user is looked for by the hex of its
        // name.
        if (name.endsWith(QLatin1String("-users.db")))
            QVERIFY(everyRecord(path).contains(QByteArray("late").toHex()));
        else
            QCOMPARE(everyRecord(path), afterwards);
    }
    // Standard output tells the person where the pre-restore backup went.
    QVERIFY(r.out.contains(QLatin1String("backups/Corvell-backup-")));
    Db restored(dbIn(data));
    QCOMPARE(restored.text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void TestBackup::restoreRefusedChangesNothing_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("said");
    QTest::newRow("someone has the data open") << "open" << "close Corvell everywhere";
    QTest::newRow("a damaged backup") << "damaged" << "fails its check";
    QTest::newRow("not a backup") << "other" << "is not a backup";
}

void TestBackup::restoreRefusedChangesNothing()
{
    QFETCH(QString, why);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeData(data, 2000);
    makeUsers(data);
    const BackupOutcome backup = backUpDataDirectory(data, tmp.filePath(QStringLiteral("b")), QDateTime::currentDateTime());
    QVERIFY2(backup.ok(), qPrintable(backup.failure));
    {
        Db db(dbIn(data));
        // Emptying the lines makes the live data differ from the backup, so a refusal that still
        // restored would show.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM line")));
    }
    const QByteArray now = everyRecord(dbIn(data));
    QString file = backup.databaseCopy;
    std::unique_ptr<Db> user;
    if (why == QLatin1String("open")) {
        // This connection stays open while the tool runs; it is closed only after the run, below.
        user = std::make_unique<Db>(dbIn(data));  // a workstation at work
        QCOMPARE(user->number(QStringLiteral("SELECT count(*) FROM invoice")), 2000);
    } else if (why == QLatin1String("damaged")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Overwrites 8192 bytes from byte 12288 onward, leaving the start of the file intact.
        QVERIFY(f.seek(3 * 4096));
        f.write(QByteArray(8192, '\x5a'));
    } else {
        // The same bytes as the real backup under a name the backup code never gives, so only the
        // name can cause the refusal.
        file = tmp.filePath(QStringLiteral("b/copy.db"));
        QVERIFY(QFile::copy(backup.databaseCopy, file));
    }
    const AdminRun r = admin({QStringLiteral("--data-dir"), data, QStringLiteral("restore"), file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    user.reset();
    // A refused restore leaves the records as they were, with no pre-restore backup folder and no
    // .restoring file.
    QCOMPARE(everyRecord(dbIn(data)), now);
    QVERIFY(!QFileInfo::exists(QDir(data).filePath(QStringLiteral("backups"))));
    QVERIFY(!QFileInfo::exists(dbIn(data) + QStringLiteral(".restoring")));
}

int main(int argc, char** argv)
{
    // Checked before the QCoreApplication is built, so a writer process never runs the test
    // framework.
    if (argc == 4 && qstrcmp(argv[1], kWriter) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    QCoreApplication app(argc, argv);
    TestBackup test;
    // QTest::qExec gets the same arguments, so test names and options on the command line still
    // pick which tests run.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backup.moc"
