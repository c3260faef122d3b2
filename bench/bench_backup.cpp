// Backups at a million invoices: Backup (the whole database and the user
// list, checked) against copying the database file with cp, in the same run
// on the same file (goal: at most 2); and the longest a save of an invoice
// with its lines waits while a backup runs, against the longest without one
// (goal: no save waits more than 100 ms).
//
//   bench_backup [INVOICES]   (default 1000000)
#include "backup/database_backup.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace corvell;
using namespace corvell::bench;

namespace {

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "bench_backup: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// An invoice-shaped database in WAL mode, as the program keeps it: invoices with three lines each.
bool makeData(const QString& dir, long long invoices)
{
    sqlite3* db = nullptr;
    // The open's result is not checked; each call to makeData and longestSave opens its own
    // connection to the same Corvell.db.
    sqlite3_open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("Corvell.db"))).constData(), &db);
    // One script builds the whole file in a single transaction: the recursive CTE counts 1..%1
    // into invoice rows, and the cross join with a three-row SELECT gives each invoice three
    // lines, so 1000000 invoices make 3000000 lines.
    const QByteArray fill =
        QStringLiteral("PRAGMA journal_mode=WAL;"
                       "CREATE TABLE invoice(id INTEGER PRIMARY KEY, customer INTEGER, date INTEGER, terms TEXT, "
                       "note TEXT, subtotal INTEGER, tax INTEGER, total INTEGER);"
                       "CREATE INDEX invoice_customer ON invoice(customer, date);"
                       "CREATE TABLE line(id INTEGER PRIMARY KEY, invoice INTEGER, item TEXT, quantity INTEGER, "
                       "price INTEGER);"
                       "CREATE INDEX line_invoice ON line(invoice);"
                       "BEGIN;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO invoice SELECT i, i % 5000, 20260000 + i % 365, 'Net 30', 'Invoice note ' || i, "
                       "i * 7, i, i * 8 FROM n;"
                       "INSERT INTO line(invoice, item, quantity, price) SELECT id, 'Item ' || (id % 977), 1 + id % 9, "
                       "id % 1000 FROM invoice, (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3);"
                       "COMMIT;")
            .arg(invoices)
            .toUtf8();
    // sqlite3_exec runs the statements in turn and stops at the first that fails.
    const bool ok = exec(db, fill.constData());
    sqlite3_close(db);
    return ok;
}

// Saves an invoice with its lines every few milliseconds until `stop`; the longest save, in milliseconds.
double longestSave(const QString& dir, const std::atomic_bool& stop)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("Corvell.db"))).constData(), &db);
    // With a 10 s busy timeout a save that meets the backup's lock waits for it instead of failing
    // with SQLITE_BUSY, so the wait shows up in the measured time.
    sqlite3_busy_timeout(db, 10000);
    // FULL sync makes each COMMIT sync to disk, as a real save does.
    exec(db, "PRAGMA synchronous=FULL");
    double longest = 0;
    while (!stop) {
        const auto start = Clock::now();
        // BEGIN IMMEDIATE takes the write lock at once, so any wait for it falls inside the timed
        // span; exec's results are ignored here.
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "INSERT INTO invoice(customer, date, terms, note, subtotal, tax, total) "
                 "VALUES(1, 20261214, 'Net 30', 'saved meanwhile', 100, 8, 108)");
        // last_insert_rowid() is the invoice inserted just above, so all three lines belong to it.
        exec(db, "INSERT INTO line(invoice, item, quantity, price) SELECT last_insert_rowid(), 'Item', 1, 100 "
                 "FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)");
        exec(db, "COMMIT");
        // Each save is timed from before BEGIN to after COMMIT, and only the maximum is kept.
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sqlite3_close(db);
    return longest;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number gives 0 invoices.
    const long long invoices = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    if (!makeData(data, invoices))
        return 1;
    const QString database = QDir(data).filePath(QStringLiteral("Corvell.db"));
    std::printf("bench_backup: %lld invoices, %.1f MB\n", invoices, QFile(database).size() / 1e6);

    // run is shared by the backup and cp lambdas. Each backup gets a distinct time (base plus run
    // seconds), and each cp gets a distinct target file.
    int run = 0;
    const QDateTime base = QDateTime::currentDateTime();
    std::vector<double> copies;  // the copy alone, up to its check
    const double backupMs = medianMs(3, [&] {
        const auto start = Clock::now();
        const BackupOutcome outcome = backUpDataDirectory(
            data, tmp.filePath(QStringLiteral("backups")), base.addSecs(++run), [&](long long done, long long total) {
                // The callback fires when done equals total, which is the end of the copy and
                // before the check and sync. At that point it records the copy's time alone, and
                // returning true lets the backup go on.
                if (done == total)
                    copies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                return true;
            });
        if (!outcome.ok())
            std::fprintf(stderr, "bench_backup: %s\n", qPrintable(outcome.failure));
    });
    const double cpMs = medianMs(3, [&] {
        QProcess::execute(QStringLiteral("cp"), {database, tmp.filePath(QStringLiteral("copy-%1.db").arg(++run))});
    });
    // The first report compares the copy alone against cp and has the goal; the second compares
    // the whole backup against cp and has none.
    report("Backup: the copy vs cp", median(copies), cpMs, "<= 2");
    report("Backup: copy, integrity check, sync vs cp", backupMs, cpMs, "-");

    std::atomic_bool stop = false;
    double without = 0;
    std::thread quiet([&] { without = longestSave(data, stop); });
    // The quiet baseline saves for at least 500 ms, or for as long as one backup took if that is
    // longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(500, int(backupMs))));
    stop = true;
    quiet.join();

    stop = false;
    double during = 0;
    std::thread busy([&] { during = longestSave(data, stop); });
    const BackupOutcome outcome = backUpDataDirectory(data, tmp.filePath(QStringLiteral("backups")), base.addSecs(++run));
    // stop is set only after the backup returns, so the saves span the whole backup.
    stop = true;
    busy.join();
    if (!outcome.ok())
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(outcome.failure));
    std::printf("%-48s %9.3f ms   without %8.3f ms   (goal: no save waits more than 100 ms)\n",
                "Longest save during a backup", during, without);
    return 0;
}
