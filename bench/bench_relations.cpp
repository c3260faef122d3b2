// Integrity rules against hand-written SQL doing the same writes in one
// transaction, in the same run: a customer's number change carried to 1,000
// invoices and 1,000 vehicles (each child file written by one statement), and
// an invoice deleted with its 200 lines.
//
//   bench_relations [rounds=15] [data-dir=./bench-relations]
#include "dictionary/catalog.h"
#include "bench/bench_support.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/sqlite_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace corvell;

using corvell::bench::median;

namespace {

// Inserts one record with only the listed fields set, through a fresh buffer on the file's layout
// so the file's own buffer is left untouched, and returns the new row's id.
long long put(StorageConnection& c, FileManager& f, const QList<std::pair<QString, QVariant>>& values)
{
    RecordBuffer b(f.buffer().layoutPtr());
    for (const auto& [field, value] : values)
        (void)b.setValue(field, value);
    RowRef ref;
    (void)c.insert(f.layout(), b, &ref);
    return ref.id;
}

// The result and error text are ignored, so the raw timings carry no error handling.
void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const QString dataDir = QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench-relations")).absolutePath();
    // The directory is removed before the run and again at the end, so each run starts from an
    // empty database.
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir);

    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    DataContext ctx(catalog, dataDir, sink);
    for (auto label : {u"Customer", u"Invoice"})
        if (ctx.relation(label).open() != Level::Benign)
            return 1;
    Status st;
    StorageConnection& conn = *ctx.connection(&st);
    // The raw side: a connection of its own to the same database.
    sqlite3* db = nullptr;
    // The raw side opens the same database file with the same busy timeout as the engine's
    // connection, so both wait on locks alike.
    sqlite3_open(QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)).toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, SqliteConnection::kBusyTimeoutMs);
    FileManager& customers = ctx.file(u"Customer");
    FileManager& invoices = ctx.file(u"Invoice");

    // One customer with 1,000 invoices and 1,000 vehicles, among others'.
    (void)conn.begin();
    // Customer number 1 gets invoices 1 to 1000 and vehicles 1 to 1000; invoices 1001 to 3000 get
    // customer numbers 2 + i % 50, that is 2 to 51, and the remaining vehicles get 2.
    const long long customer = put(conn, customers, {{"CST:NO", 1}, {"CST:LNAME", "Adams"}});
    for (int i = 1; i <= 3000; ++i)
        put(conn, invoices, {{"INV:NO", i}, {"INV:CSTNO", i <= 1000 ? 1 : 2 + i % 50}, {"INV:DATE", 80000 + i}});
    for (int i = 1; i <= 2000; ++i)
        put(conn, ctx.file(u"Vehicle"), {{"VEH:VEHID", QString::number(i)}, {"VEH:NO", i <= 1000 ? 1 : 2}, {"VEH:PRIORITY", i}});
    // An invoice whose form is open, as in any data where invoices are written:
    // its booking is there for the cascade to look past.
    (void)conn.reserve(invoices.layout(), put(conn, invoices, {{"INV:NO", 5000}, {"INV:CSTNO", 99}}));
    (void)conn.commit();

    std::vector<double> engine, raw;
    // Tracks the customer's current number: each engine step and each raw step raise it by one, so
    // round 0 moves it 1 to 2 by the engine, then 2 to 3 by hand, and round 1 starts the engine at
    // 3.
    long long number = 1;
    for (int r = 0; r < rounds; ++r) {
        // Engine: through the customer's relation manager.
        customers.setCurrent({customer, 0});
        (void)customers.rereadCurrent();
        (void)customers.buffer().setValue(u"CST:NO", number + 1);
        // Only update() is timed; the reread and the field change come before the timer starts.
        QElapsedTimer t;
        t.start();
        if (ctx.relation(u"Customer").update() != Level::Benign)
            return 2;
        engine.push_back(t.nsecsElapsed() / 1e6);
        ++number;
        // Raw: the same writes by hand.
        t.start();
        exec(db, "BEGIN IMMEDIATE");
        // %1 is the old number, %2 the new one and %3 the customer's row id; _ver is raised on
        // every changed row.
        const QByteArray sql = QStringLiteral("UPDATE \"Customer.dat\" SET \"NO\"=%2, _ver=_ver+1 WHERE _id=%3;"
                                              "UPDATE \"Invoice.dat\" SET \"CSTNO\"=%2, _ver=_ver+1 WHERE \"CSTNO\"=%1;"
                                              "UPDATE \"VEHICLE.dat\" SET \"NO\"=%2, _ver=_ver+1 WHERE \"NO\"=%1;")
                                   .arg(number).arg(number + 1).arg(customer).toUtf8();
        exec(db, sql.constData());
        exec(db, "COMMIT");
        raw.push_back(t.nsecsElapsed() / 1e6);
        ++number;
    }
    std::printf("customer number change (1,000 invoices, 1,000 vehicles): engine %8.2f ms  raw %8.2f ms  ratio %5.2f (goal <= 1.5)\n",
                median(engine), median(raw), median(engine) / median(raw));

    engine.clear();
    raw.clear();
    FileManager& lines = ctx.file(u"InvItem");
    // Line row numbers keep counting across every invoice, so no two lines share one.
    long long row = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < 2; ++which) {
            // Each round makes two invoices of the same shape, the first deleted through the
            // engine and the second by hand; numbers never repeat, so round 3 gives 100006 and
            // 100007.
            const long long no = 100000 + r * 2 + which;
            (void)conn.begin();
            const long long id = put(conn, invoices, {{"INV:NO", no}, {"INV:CSTNO", 9}});
            for (int l = 0; l < 200; ++l)
                put(conn, lines, {{"ITM:INVNO", QString::number(no)}, {"ITM:ROW", ++row}});
            (void)conn.commit();
            // The timer starts after the commit, so building the invoice and its 200 lines is not
            // measured.
            QElapsedTimer t;
            t.start();
            if (which == 0) {
                invoices.setCurrent({id, 0});
                (void)invoices.rereadCurrent();
                if (ctx.relation(u"Invoice").deleteRecord(false) != Level::Benign)
                    return 3;
                engine.push_back(t.nsecsElapsed() / 1e6);
            } else {
                exec(db, "BEGIN IMMEDIATE");
                // The invoice number is quoted because the lines' INVNO was written as text; the
                // Payments lookup reads at most one row before the invoice is deleted by its _id.
                const QByteArray sql = QStringLiteral("DELETE FROM \"INVITEM.dat\" WHERE \"INVNO\"='%1';"
                                                      "SELECT 1 FROM \"Payments.dat\" WHERE \"INVOICENBR\"=%1 LIMIT 1;"
                                                      "DELETE FROM \"Invoice.dat\" WHERE _id=%2;")
                                           .arg(no).arg(id).toUtf8();
                exec(db, sql.constData());
                exec(db, "COMMIT");
                raw.push_back(t.nsecsElapsed() / 1e6);
            }
        }
    }
    std::printf("invoice delete with 200 lines:                           engine %8.2f ms  raw %8.2f ms  ratio %5.2f (goal <= 3)\n",
                median(engine), median(raw), median(engine) / median(raw));
    sqlite3_close(db);
    QDir(dataDir).removeRecursively();
    return 0;
}
