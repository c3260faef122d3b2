// The server engine against raw libpq, measured in the same run on the same
// Invoice-shaped file, with the embedded engine against raw SQLite beside it:
// a 30-record page at a random place in four key orders, forward and backward
// (whole records, and the narrow rows a list reads), and prime-with-numbering
// followed by insert. Each raw side runs the engine's own statements, prepared
// once, selecting the same columns. On the server the raw statements run on
// the engine's own session: one server process serves both sides, so neither
// gains by where the system happens to run its process. Prints medians and
// the ratio engine/raw; the machine is shared, so only the ratios mean much.
//
//   bench_server [records=1000000] [work-dir=./bench-server]
//
// The server is CORVELL_TEST_PG's cluster when set, else a throwaway one of
// its own (scripts/pg-cluster), stopped at the end; the benchmark's database
// on it is dropped at the end either way.
#include "bench/bench_support.h"
#include "bench/raw_pg.h"
#include "bench/raw_sqlite.h"
#include "dictionary/catalog.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/day_date.h"
#include "platform/pg_connection.h"
#include "platform/pg_sql.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace corvell;
using corvell::bench::median;

namespace {

using Clock = std::chrono::steady_clock;
double usSince(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

// The throwaway cluster, when this run started one.
class OwnCluster {
public:
    ~OwnCluster()
    {
        if (!state_.isEmpty())
            QProcess::execute(script(), {"stop"});
    }
    // The connection string of a running cluster; empty (after saying why) when none could be started.
    QString start()
    {
        // Outside the work directory, which is removed before this cluster stops.
        state_ = QDir::temp().filePath(QStringLiteral("corvell-bench-pg-%1.state").arg(QCoreApplication::applicationPid()));
        qputenv("CORVELL_PG_STATE", state_.toLocal8Bit());
        if (QProcess::execute(script(), {"start"}) != 0)
            return {};
        QProcess env;
        env.start(script(), {"env"});
        env.waitForFinished(60000);
        const QString line = QString::fromLocal8Bit(env.readAllStandardOutput()).trimmed();
        const qsizetype open = line.indexOf(u'\''), close = line.lastIndexOf(u'\'');
        return open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QString();
    }

private:
    static QString script() { return QStringLiteral(CORVELL_SOURCE_DIR "/scripts/pg-cluster"); }
    QString state_;
};

QString withDatabase(const QString& conninfo, const QString& database)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return {};
    }
    QStringList out;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && qstrcmp(o->keyword, "dbname") != 0)
            out << QStringLiteral("%1='%2'").arg(QLatin1String(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    return out.join(u' ') + QStringLiteral(" dbname=") + database;
}

// The cell of `field` in invoice `row`, spread as the storage benchmark's invoices are.
QVariant invoiceCell(const RecordLayout& layout, int field, long long row)
{
    static const QStringList names{"Adams", "Baker", "Brown", "Carter", "Diaz", "Evans", "Fox", "Gray"};
    const QString name = layout.field(field).name;
    const quint64 h = quint64(row) * 0x9E3779B97F4A7C15ULL;
    if (name == "INV:NO")
        return row;
    if (name == "INV:CSTNO")
        return qlonglong(1 + (h >> 20) % 20000);
    if (name == "INV:DATE")
        return qlonglong(80000 + (h >> 30) % 4000);
    if (name == "INV:NAME")
        return names[int((h >> 10) % 8)] + QString::number((h >> 40) % 1000);
    if (name == "INV:ADDRESS")
        return QStringLiteral("%1 Main Street").arg((h >> 24) % 9999);
    if (name == "INV:CITYSTATEZIP")
        return QStringLiteral("Springfield, IL 62701");
    if (name == "INV:SUBTOTAL" || name == "INV:TOTAL")
        return double((h >> 33) % 100000) / 100.0;
    if (name == "INV:EMPID")
        return QString::number(1 + (h >> 14) % 59);
    if (name == "INV:VEHICLEID")
        return QStringLiteral("v%1").arg((h >> 18) % 50000);
    if (name == "INV:BALANCE")
        return qlonglong((h >> 12) % 9999900 + 25);  // DECIMAL(7,2) in cents
    if (name == "INV:COMPANYNBR")
        return 1;
    return {};
}

// A page read by hand with the embedded engine's own range statements.
class RawSqlitePage {
public:
    RawSqlitePage(sqlite3* db, const RecordLayout& layout, int key, Direction d, const std::vector<int>* columns)
        : terms_(sql::keyTerms(layout, key))
    {
        for (size_t j = 0; j < terms_.size(); ++j)
            ranges_.push_back(
                std::make_unique<bench::RawStatement>(db, sql::page(layout, key, j, d, false, columns).toUtf8()));
    }
    int run(const KeyPosition& from, int limit)
    {
        int got = 0;
        for (size_t j = terms_.size(); j-- > 0 && got < limit;) {
            std::vector<QVariant> binds;
            for (size_t i = 0; i <= j; ++i)
                binds.push_back(terms_[i].column < 0 ? QVariant(from.id) : sql::termValue(terms_[i], from.values[i]));
            while (binds.size() < terms_.size())
                binds.push_back(0);  // a parameter this range does not use
            binds.push_back(limit - got);
            got += ranges_[j]->run(binds);
        }
        return got;
    }

private:
    std::vector<sql::Term> terms_;
    std::vector<std::unique_ptr<bench::RawStatement>> ranges_;
};

// The same by hand on the server, with the server engine's own range statements.
class RawPgPage {
public:
    RawPgPage(PGconn* conn, const RecordLayout& layout, int key, Direction d, const std::vector<int>* columns)
        : terms_(sql::keyTerms(layout, key))
    {
        for (size_t j = 0; j < terms_.size(); ++j)
            ranges_.push_back(
                std::make_unique<bench::RawPgStatement>(conn, pgsql::page(layout, key, j, d, false, columns).toUtf8()));
    }
    int run(const KeyPosition& from, int limit)
    {
        int got = 0;
        for (size_t j = terms_.size(); j-- > 0 && got < limit;) {
            std::vector<QVariant> params;
            for (size_t i = 0; i <= j; ++i)
                params.push_back(terms_[i].column < 0 ? QVariant(from.id) : sql::termValue(terms_[i], from.values[i]));
            params.push_back(limit - got);
            got += ranges_[j]->run(params);
        }
        return got;
    }

private:
    std::vector<sql::Term> terms_;
    std::vector<std::unique_ptr<bench::RawPgStatement>> ranges_;
};

struct Times {
    double engine = 0;  // median us
    double raw = 0;
};

// One engine's data directory with its raw connection beside the engine's.
struct Engine {
    QString dir;
    bool server = false;
    sqlite3* lite = nullptr;
    PGconn* pg = nullptr;
    ~Engine()
    {
        if (lite)
            sqlite3_close(lite);
        if (pg)
            PQfinish(pg);
    }
};

constexpr int kPages = 300;
constexpr int kSaves = 200;
const char* const kKeys[] = {"INV:NOKEY", "INV:KEYDATE", "INV:CSTDATEKEY", "INV:KEYEMPLOYEE"};

// Every case on one engine, by its line's name.
std::map<QString, Times> measure(const Catalog& catalog, Engine& e, long long records)
{
    std::map<QString, Times> out;
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    DataContext ctx(catalog, e.dir, sink);
    FileManager& invoices = ctx.file(u"Invoice");
    if (invoices.open() != Level::Benign) {
        std::printf("the Invoice file could not be opened in %s\n", qPrintable(e.dir));
        return out;
    }
    Status st;
    StorageConnection* conn = ctx.connection(&st);
    const RecordLayout& layout = invoices.layout();
    const auto value = [&](int f, long long r) { return invoiceCell(layout, f, r); };

    std::printf("%s: filling %lld invoices ...\n", e.server ? "server" : "embedded", records);
    std::fflush(stdout);
    if (e.server) {
        bench::pgExec(e.pg, "BEGIN");
        if (!bench::fillPgTable(e.pg, layout, records, value))
            return out;
        bench::pgExec(e.pg, "COMMIT");
        bench::pgExec(e.pg, "VACUUM ANALYZE \"Invoice.dat\"");
    } else {
        sqlite3_exec(e.lite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bench::fillTable(e.lite, layout, records, value);
        sqlite3_exec(e.lite, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(e.lite, "ANALYZE", nullptr, nullptr, nullptr);
    }

    // The server's raw side from here on: the engine's own session (see above).
    PGconn* const rawPg = e.server ? static_cast<PgConnection*>(conn)->session().get() : nullptr;

    // (b) pages, as the storage benchmark reads them.
    std::vector<int> shown;
    for (const char* f : {"INV:DATE", "INV:NO", "INV:NAME", "INV:ADDRESS", "INV:TOTAL", "INV:PAYMENTSRCVD",
                          "INV:BALANCE", "INV:PMT1TYPE", "INV:PMT2TYPE", "INV:PMT3TYPE"})
        shown.push_back(layout.columnOf(layout.fieldIndex(QString::fromLatin1(f))));
    QRandomGenerator rng(20261213);
    for (bool narrow : {false, true})
        for (const char* keyName : kKeys)
            for (Direction d : {Direction::Forward, Direction::Backward}) {
                const int key = layout.keyIndex(QString::fromLatin1(keyName));
                std::vector<int> columns = shown;
                columns.insert(columns.end(), layout.key(key).columns.begin(), layout.key(key).columns.end());
                std::sort(columns.begin(), columns.end());
                columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
                const std::vector<int>* selected = narrow ? &columns : nullptr;
                std::unique_ptr<RawSqlitePage> litePage;
                std::unique_ptr<RawPgPage> pgPage;
                if (e.server)
                    pgPage = std::make_unique<RawPgPage>(rawPg, layout, key, d, selected);
                else
                    litePage = std::make_unique<RawSqlitePage>(e.lite, layout, key, d, selected);
                const auto raw = [&](const KeyPosition& from) {
                    return e.server ? pgPage->run(from, 30) : litePage->run(from, 30);
                };
                const auto engine = [&](const KeyPosition& from, std::vector<Row>* rows) {
                    if (narrow)
                        (void)conn->readColumns(layout, shown, key, d, &from, false, 30, rows);
                    else
                        (void)conn->readPage(layout, key, d, &from, false, 30, rows);
                };
                std::vector<double> eng, rw;
                for (int i = 0; i < kPages; ++i) {
                    RecordBuffer at(invoices.buffer().layoutPtr());
                    RowRef ref;
                    if (!conn->fetchRow(layout, rng.bounded(1, int(records)), &at, &ref).ok())
                        continue;
                    const KeyPosition from = keyPosition(at, key, ref.id);
                    std::vector<Row> rows;
                    // Each reads the page once untimed, so that neither pays a cold cache the other does not.
                    engine(from, &rows);
                    int got = raw(from);
                    for (int order = 0; order < 2; ++order) {
                        const auto start = Clock::now();
                        if ((order + i) % 2 == 0) {
                            engine(from, &rows);
                            eng.push_back(usSince(start));
                        } else {
                            got = raw(from);
                            rw.push_back(usSince(start));
                        }
                    }
                    if (got != int(rows.size()))
                        std::printf("  mismatch: engine %zu rows, raw %d\n", rows.size(), got);
                }
                const QString what = QStringLiteral("(b) page of 30%1, %2 %3")
                                         .arg(narrow ? " listed" : "", keyName,
                                              d == Direction::Forward ? "forward" : "backward");
                out[what] = {median(eng), median(rw)};
            }

    // (c) prime with numbering and reservation, then insert, against the same
    // two writes by hand: number and add in one write transaction, then rewrite.
    const int noKey = layout.keyIndex(u"INV:NOKEY");
    RecordBuffer b(invoices.buffer().layoutPtr());
    std::vector<double> eng, rw;
    const sql::Write insertWrite = sql::insertRecord(layout, layout.tableName(), false);
    std::unique_ptr<bench::RawPgStatement> pgMax, pgInsert, pgUpdate;
    std::unique_ptr<bench::RawStatement> liteInsert, liteUpdate;
    sqlite3_stmt* liteMax = nullptr;
    if (e.server) {
        pgMax = std::make_unique<bench::RawPgStatement>(rawPg, pgsql::maxNumber(layout, noKey, 0).toUtf8());
        pgInsert = std::make_unique<bench::RawPgStatement>(rawPg, pgsql::insertRecord(layout).toUtf8());
        pgUpdate = std::make_unique<bench::RawPgStatement>(
            rawPg, "UPDATE \"Invoice.dat\" SET \"CSTNO\"=$1, \"NAME\"=$2, _ver=_ver+1 WHERE _id=$3 AND _ver=1");
    } else {
        sqlite3_prepare_v2(e.lite, sql::maxNumber(layout, noKey, 0).toUtf8().constData(), -1, &liteMax, nullptr);
        liteInsert = std::make_unique<bench::RawStatement>(e.lite, insertWrite.sql.toUtf8());
        liteUpdate = std::make_unique<bench::RawStatement>(
            e.lite, "UPDATE \"Invoice.dat\" SET \"CSTNO\"=?1, \"NAME\"=?2, _ver=_ver+1 WHERE _id=?3 AND _ver=1");
    }
    for (int i = 0; i < kSaves; ++i) {
        auto start = Clock::now();
        (void)invoices.primeRecord();
        (void)invoices.buffer().setValue(u"INV:CSTNO", 42);
        (void)invoices.buffer().setValue(u"INV:NAME", "Walk-in customer");
        (void)invoices.insert();
        eng.push_back(usSince(start));

        start = Clock::now();
        long long largest = 0, id = 0;
        if (e.server)
            bench::pgExec(rawPg, "BEGIN");
        else
            sqlite3_exec(e.lite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (e.server) {
            pgMax->run({}, &largest);
        } else {
            sqlite3_step(liteMax);
            largest = sqlite3_column_int64(liteMax, 0);
            sqlite3_reset(liteMax);
        }
        b.clear();
        (void)b.setValue(u"INV:NO", largest + 1);
        (void)b.setValue(u"INV:DATE", daydate::today());
        std::vector<QVariant> binds;
        for (const sql::Slot& slot : insertWrite.binds)
            binds.push_back(sql::slotValue(slot, b));
        if (e.server) {
            pgInsert->run(binds, &id);
            bench::pgExec(rawPg, "COMMIT");
            pgUpdate->run({42, QStringLiteral("Walk-in customer"), id});
        } else {
            liteInsert->run(binds);
            id = sqlite3_last_insert_rowid(e.lite);
            sqlite3_exec(e.lite, "COMMIT", nullptr, nullptr, nullptr);
            liteUpdate->run({42, QStringLiteral("Walk-in customer"), id});
        }
        rw.push_back(usSince(start));
    }
    sqlite3_finalize(liteMax);
    out["(c) prime with numbering, then insert"] = {median(eng), median(rw)};
    invoices.close();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long long records = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QString work = QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench-server")).absolutePath();
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    OwnCluster own;
    QString cluster = qEnvironmentVariable("CORVELL_TEST_PG");
    if (cluster.isEmpty() && (cluster = own.start()).isEmpty()) {
        std::printf("no server: set CORVELL_TEST_PG, or let scripts/pg-cluster start one\n");
        return 1;
    }
    const QString database = QStringLiteral("corvell_bench_%1").arg(QCoreApplication::applicationPid());
    PGconn* admin = PQconnectdb(cluster.toUtf8().constData());
    if (PQstatus(admin) != CONNECTION_OK || !bench::pgExec(admin, ("CREATE DATABASE " + database).toUtf8().constData())) {
        std::printf("the benchmark's database could not be made: %s\n", PQerrorMessage(admin));
        PQfinish(admin);
        return 1;
    }
    const QString server = withDatabase(cluster, database);

    Catalog catalog;
    declareRecords(catalog);
    std::map<QString, Times> results[2];
    {
        Engine lite;
        lite.dir = work + "/embedded";
        QDir().mkpath(lite.dir);
        Engine pg;
        pg.dir = work + "/server";
        pg.server = true;
        QDir().mkpath(pg.dir);
        QFile ini(pg.dir + "/Corvell.INI");
        if (!ini.open(QIODevice::WriteOnly) || ini.write(("[Storage]\nServer=" + server + "\n").toUtf8()) < 0)
            return 1;
        ini.close();
        {
            // The embedded database is made by the engine before the raw side opens it.
            ErrorReporter reporter;
            ContextReporter sink(reporter);
            DataContext ctx(catalog, lite.dir, sink);
            (void)ctx.file(u"Invoice").open();
        }
        sqlite3_open(QDir(lite.dir).filePath(SqliteConnection::kDatabaseName).toUtf8().constData(), &lite.lite);
        sqlite3_busy_timeout(lite.lite, SqliteConnection::kBusyTimeoutMs);
        pg.pg = PQconnectdb(server.toUtf8().constData());
        // The raw side runs with the engine's session settings: the same plans, the same text for doubles.
        if (!bench::pgExec(pg.pg, "SET extra_float_digits = 1; SET plan_cache_mode = force_generic_plan"))
            return 1;
        results[0] = measure(catalog, pg, records);
        results[1] = measure(catalog, lite, records);
    }
    std::printf("\n%lld invoices; medians in microseconds, engine / raw of the same statements\n", records);
    std::printf("%-44s %27s %-12s   %s\n", "", "server (libpq)", "", "embedded (SQLite)");
    for (const auto& [what, t] : results[0]) {
        const Times l = results[1][what];
        std::printf("%-44s %8.1f / %8.1f = %5.2f (goal <= 2)   %8.1f / %8.1f = %5.2f\n", qPrintable(what), t.engine,
                    t.raw, t.raw > 0 ? t.engine / t.raw : 0.0, l.engine, l.raw, l.raw > 0 ? l.engine / l.raw : 0.0);
    }
    bench::pgExec(admin, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").toUtf8().constData());
    PQfinish(admin);
    QDir(work).removeRecursively();
    return 0;
}
