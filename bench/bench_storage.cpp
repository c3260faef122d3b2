// Storage engine against raw SQLite, measured in the same run on the same
// Invoice-shaped file: bulk insert, a 30-record page at a random place in four
// key orders (whole records, and the narrow rows a list reads), and prime-with-numbering followed by insert. Prints medians and
// the ratio engine/raw; the machine is shared, so only the ratios mean much.
//
//   bench_storage [records=1000000] [data-dir=./bench-data]
#include "dictionary/catalog.h"
#include "bench/bench_support.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/case_fold.h"
#include "platform/day_date.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace corvell;

using corvell::bench::median;

namespace {

void fillInvoice(RecordBuffer& b, QRandomGenerator& rng, long long no)
{
    b.clear();
    static const QStringList names{"Adams", "Baker", "Brown", "Carter", "Diaz", "Evans", "Fox", "Gray"};
    (void)b.setValue(u"INV:NO", no);
    (void)b.setValue(u"INV:CSTNO", rng.bounded(1, 20000));
    (void)b.setValue(u"INV:DATE", 80000 + rng.bounded(4000));
    (void)b.setValue(u"INV:NAME", names[rng.bounded(int(names.size()))] + QString::number(rng.bounded(1000)));
    (void)b.setValue(u"INV:ADDRESS", QStringLiteral("%1 Main Street").arg(rng.bounded(9999)));
    (void)b.setValue(u"INV:CITYSTATEZIP", QStringLiteral("Springfield, IL 62701"));
    (void)b.setValue(u"INV:SUBTOTAL", rng.bounded(100000) / 100.0);
    (void)b.setValue(u"INV:TOTAL", rng.bounded(100000) / 100.0);
    (void)b.setValue(u"INV:EMPID", QString::number(rng.bounded(1, 60)));
    (void)b.setValue(u"INV:VEHICLEID", QStringLiteral("v%1").arg(rng.bounded(50000)));
    (void)b.setValue(u"INV:BALANCE", QString::number(rng.bounded(99999)) + ".25");
    (void)b.setValue(u"INV:COMPANYNBR", 1);
}

// The same INSERT the engine issues, prepared once and bound directly.
struct RawInserter {
    sqlite3_stmt* stmt = nullptr;
    sql::Write write;
    RawInserter(sqlite3* db, const RecordLayout& layout) : write(sql::insertRecord(layout, layout.tableName(), false))
    {
        const QByteArray text = write.sql.toUtf8();
        sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr);
    }
    ~RawInserter() { sqlite3_finalize(stmt); }
    void insert(const RecordBuffer& b)
    {
        for (size_t i = 0; i < write.binds.size(); ++i) {
            const int p = int(i) + 1;
            const QVariant v = sql::slotValue(write.binds[i], b);
            if (v.typeId() == QMetaType::QString) {
                const QByteArray u = v.toString().toUtf8();
                sqlite3_bind_text(stmt, p, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(stmt, p, v.toDouble());
            } else {
                sqlite3_bind_int64(stmt, p, v.toLongLong());
            }
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
};

// A page read with hand-written statements of the same plan, values read straight
// from the statement: what the engine costs over SQLite itself.
struct RawPager {
    sqlite3* db;
    const RecordLayout& layout;
    int key;
    std::map<QString, sqlite3_stmt*> cache;
    ~RawPager()
    {
        for (auto& [k, s] : cache)
            sqlite3_finalize(s);
    }
    sqlite3_stmt* prepare(const QString& sql)
    {
        auto it = cache.find(sql);
        if (it != cache.end())
            return it->second;
        sqlite3_stmt* s = nullptr;
        const QByteArray u = sql.toUtf8();
        sqlite3_prepare_v2(db, u.constData(), -1, &s, nullptr);
        cache[sql] = s;
        return s;
    }
    int page(const KeyPosition& from, bool forward, int limit, const QStringList& sqls)
    {
        // sqls: the page queries from most to least specific, each "=... AND col op ?"
        int got = 0;
        for (int j = int(sqls.size()) - 1; j >= 0 && got < limit; --j) {
            sqlite3_stmt* s = prepare(sqls[j]);
            const KeyInfo& info = layout.key(key);
            for (int i = 0; i <= j; ++i) {
                if (i == int(info.columns.size())) {
                    sqlite3_bind_int64(s, i + 1, from.id);
                } else if (from.values[i].typeId() == QMetaType::QString) {
                    // A case-insensitive component compares its folded text.
                    const QString text = info.nocase[i] ? foldCase(from.values[i].toString()) : from.values[i].toString();
                    const QByteArray u = text.toUtf8();
                    sqlite3_bind_text(s, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(s, i + 1, from.values[i].toLongLong());
                }
            }
            sqlite3_bind_int(s, int(info.columns.size()) + 2, limit - got);
            while (sqlite3_step(s) == SQLITE_ROW) {
                ++got;
                const int n = sqlite3_column_count(s);
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(s, c)) {
                    case SQLITE_TEXT: (void)sqlite3_column_text(s, c); break;
                    case SQLITE_FLOAT: (void)sqlite3_column_double(s, c); break;
                    default: (void)sqlite3_column_int64(s, c); break;
                    }
                }
            }
            sqlite3_reset(s);
        }
        Q_UNUSED(forward);
        return got;
    }
};

void printRatio(const char* what, double engine, double raw, double goal)
{
    std::printf("%-48s engine %9.1f us   raw %9.1f us   ratio %5.2f  (goal <= %.1f)\n", what, engine, raw,
                raw > 0 ? engine / raw : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long long records = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QString dataDir = QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench-data")).absolutePath();
    QDir().mkpath(dataDir);
    QFile::remove(dataDir + "/Corvell.db");
    QFile::remove(dataDir + "/Corvell.db-wal");
    QFile::remove(dataDir + "/Corvell.db-shm");

    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    DataContext ctx(catalog, dataDir, sink);
    FileManager& invoices = ctx.file(u"Invoice");
    if (invoices.open() != Level::Benign)
        return 1;
    Status st;
    StorageConnection* conn = ctx.connection(&st);
    // The raw side: a connection of its own to the same database.
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)).toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, SqliteConnection::kBusyTimeoutMs);
    const RecordLayout& layout = invoices.layout();
    QRandomGenerator rng(20261213);

    // (a) bulk insert: blocks alternate between the engine and raw statements on the same table.
    std::printf("Generating %lld Invoice records in %s ...\n", records, qPrintable(dataDir));
    RawInserter raw(db, layout);
    RecordBuffer b(invoices.buffer().layoutPtr());
    double engineMs = 0, rawMs = 0;
    const long long block = 10000;
    QElapsedTimer t;
    for (long long done = 0; done < records;) {
        const long long n = std::min(block, records - done);
        const bool engine = (done / block) % 2 == 0;
        std::vector<RecordBuffer> rows;
        rows.reserve(n);
        for (long long i = 0; i < n; ++i) {
            fillInvoice(b, rng, done + i + 1);
            rows.push_back(b);
        }
        t.start();
        if (engine)
            (void)conn->begin();
        else
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const RecordBuffer& r : rows) {
            if (engine) {
                RowRef ref;
                (void)conn->insert(layout, r, &ref);
            } else {
                raw.insert(r);
            }
        }
        if (engine)
            (void)conn->commit();
        else
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        (engine ? engineMs : rawMs) += t.nsecsElapsed() / 1e6;
        done += n;
    }
    printRatio("(a) bulk insert, per record", engineMs * 1000 / (records / 2.0), rawMs * 1000 / (records / 2.0), 1.5);
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);

    // (b) one screen of 30 at a random place, forward and backward: whole records,
    // then the invoice list's narrow rows (the columns it shows, the fields its
    // tick mark reads and the key), each against raw queries selecting the same.
    const int pages = 400;
    std::vector<int> shown;
    for (const char* f : {"INV:DATE", "INV:NO", "INV:NAME", "INV:ADDRESS", "INV:TOTAL", "INV:PAYMENTSRCVD",
                          "INV:BALANCE", "INV:PMT1TYPE", "INV:PMT2TYPE", "INV:PMT3TYPE"})
        shown.push_back(layout.columnOf(layout.fieldIndex(QString::fromLatin1(f))));
    for (bool narrow : {false, true})
    for (const char* keyName : {"INV:NOKEY", "INV:KEYDATE", "INV:CSTDATEKEY", "INV:KEYEMPLOYEE"}) {
        const int key = layout.keyIndex(QString::fromLatin1(keyName));
        // The narrow rows carry the key's components too, as the engine adds them.
        std::vector<int> columns = shown;
        columns.insert(columns.end(), layout.key(key).columns.begin(), layout.key(key).columns.end());
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        const QStringList all = sql::pageQueries(layout, key, narrow ? &columns : nullptr);
        const auto read = [&](const KeyPosition& from, bool forward, std::vector<Row>* rows) {
            const Direction d = forward ? Direction::Forward : Direction::Backward;
            if (narrow)
                (void)conn->readColumns(layout, shown, key, d, &from, false, 30, rows);
            else
                (void)conn->readPage(layout, key, d, &from, false, 30, rows);
        };
        for (bool forward : {true, false}) {
            // The exclusive page queries of this direction, most specific last.
            QStringList sqls;
            const QString op = forward ? " > ?" : " < ?";
            for (const QString& q : all)
                if (q.contains(" WHERE ") && q.contains(forward ? " ASC" : " DESC") && !q.contains(">=") && !q.contains("<="))
                    sqls << q;
            std::sort(sqls.begin(), sqls.end(), [](const QString& a, const QString& b) {
                return a.count(" = ?") < b.count(" = ?");
            });
            RawPager pager{db, layout, key, {}};
            std::vector<double> eng, rw;
            for (int i = 0; i < pages; ++i) {
                RecordBuffer at(invoices.buffer().layoutPtr());
                RowRef ref;
                (void)conn->fetchRow(layout, rng.bounded(1, int(records)), &at, &ref);
                const KeyPosition from = keyPosition(at, key, ref.id);
                std::vector<Row> rows;
                // Both read the same pages, each on its own connection: each reads them
                // once untimed, so that neither pays a cold cache the other does not.
                read(from, forward, &rows);
                (void)pager.page(from, forward, 30, sqls);
                int got = 0;
                for (int order = 0; order < 2; ++order) {
                    if ((order + i) % 2 == 0) {
                        t.start();
                        read(from, forward, &rows);
                        eng.push_back(t.nsecsElapsed() / 1e3);
                    } else {
                        t.start();
                        got = pager.page(from, forward, 30, sqls);
                        rw.push_back(t.nsecsElapsed() / 1e3);
                    }
                }
                if (got != int(rows.size()))
                    std::printf("  mismatch: engine %zu rows, raw %d\n", rows.size(), got);
            }
            const QString what = QStringLiteral("(b) page of 30%1, %2 %3")
                                     .arg(narrow ? " listed" : "", keyName, forward ? "forward" : "backward");
            printRatio(qPrintable(what), median(eng), median(rw), narrow ? 1.3 : 2.0);
            Q_UNUSED(op);
        }
    }

    // (c) prime with numbering and reservation, then insert: against the same two
    // writes by hand (number and add in one write transaction, then rewrite).
    std::vector<double> eng, rw;
    sqlite3_stmt* maxNo = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"NO\" FROM \"Invoice.dat\" ORDER BY \"NO\" DESC LIMIT 1", -1, &maxNo, nullptr);
    sqlite3_prepare_v2(db, "UPDATE \"Invoice.dat\" SET \"CSTNO\"=?1, \"NAME\"=?2, _ver=_ver+1 WHERE _id=?3 AND _ver=1", -1,
                       &update, nullptr);
    for (int i = 0; i < 200; ++i) {
        t.start();
        (void)invoices.primeRecord();
        (void)invoices.buffer().setValue(u"INV:CSTNO", 42);
        (void)invoices.buffer().setValue(u"INV:NAME", "Walk-in customer");
        (void)invoices.insert();
        eng.push_back(t.nsecsElapsed() / 1e3);

        t.start();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(maxNo);
        const long long next = sqlite3_column_int64(maxNo, 0) + 1;
        sqlite3_reset(maxNo);
        b.clear();
        (void)b.setValue(u"INV:NO", next);
        (void)b.setValue(u"INV:DATE", daydate::today());
        raw.insert(b);
        const long long id = sqlite3_last_insert_rowid(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(update, 1, 42);
        sqlite3_bind_text(update, 2, "Walk-in customer", -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 3, id);
        sqlite3_step(update);
        sqlite3_reset(update);
        rw.push_back(t.nsecsElapsed() / 1e3);
    }
    sqlite3_finalize(maxNo);
    sqlite3_finalize(update);
    printRatio("(c) prime with numbering, then insert", median(eng), median(rw), 2.0);
    sqlite3_close(db);
    return 0;
}
