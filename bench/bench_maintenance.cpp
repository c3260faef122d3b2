// The maintenance window over an Invoice file of 1,000,000 invoices with its 7
// keys: Build (every key rebuilt on the window's worker, from the button to
// the end of the batch) against a raw REINDEX of the same table in the same
// run; Pack (the file rewritten compactly and the freed pages given back)
// against the same compaction in raw SQL on an identical copy of the
// database; and Info over every file, which must take under a second in all.
// The database is made under /tmp and removed afterwards.
// Run headless: QT_QPA_PLATFORM=offscreen bench_maintenance [invoices]
// (or CORVELL_BENCH_INVOICES=n), default 1,000,000.
#include "bench/bench_support.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "platform/sql_text.h"
#include "platform/upgrade_service.h"
#include "shell/maintenance/runtime_file_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace corvell;
using namespace corvell::bench;

namespace {

constexpr int kRuns = 3;

void exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "raw SQL failed: %s\n%s\n", error, qPrintable(sql));
        std::exit(1);
    }
}

// Invoices through the storage's own insert (so the hidden columns its
// case-insensitive keys use are filled as the program fills them), in one transaction.
void fillInvoices(StorageConnection& c, const RecordLayout& layout, long long invoices)
{
    (void)c.createTable(layout);
    (void)c.begin();
    RecordBuffer b(layout.shared_from_this());
    for (long long r = 1; r <= invoices; ++r) {
        b.clear();
        (void)b.setValue(u"INV:NO", r);
        (void)b.setValue(u"INV:DATE", 80000 + r % 3650);
        (void)b.setValue(u"INV:CSTNO", QString::number(r % 20000));
        (void)b.setValue(u"INV:EMPID", QString::number(r % 40));
        (void)b.setValue(u"INV:VEHICLEID", QStringLiteral("v%1").arg(r % 50000));
        (void)b.setValue(u"INV:NAME", QStringLiteral("Customer %1").arg(r % 20000));
        (void)b.setValue(u"INV:COMPANYNBR", 1);
        RowRef ref;
        if (!c.insert(layout, b, &ref).ok()) {
            std::fprintf(stderr, "insert failed at %lld\n", r);
            std::exit(1);
        }
    }
    (void)c.commit();
}

// What Pack does, written by hand: a fresh table filled in identity order, the
// old one dropped, the keys made again and the freed pages given back.
void rawCompaction(sqlite3* db, const RecordLayout& layout)
{
    const QString table = sql::quotedName(layout.tableName());
    const QString fresh = sql::quotedName(QStringLiteral("_raw$") + layout.tableName());
    const QString columns = sql::allColumns(layout).join(u',');
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    exec(db, sql::createTable(layout, QStringLiteral("_raw$") + layout.tableName()));
    exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY _id").arg(fresh, columns, table));
    exec(db, QStringLiteral("DROP TABLE %1").arg(table));
    exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, table));
    for (int k = 0; k < layout.keyCount(); ++k)
        exec(db, sql::createIndex(layout, k));
    exec(db, QStringLiteral("PRAGMA incremental_vacuum"));
    exec(db, QStringLiteral("COMMIT"));
    exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Presses `button` of the window and lets the batch run to its end.
void runBatch(RuntimeFilemanager* w, const char* button)
{
    w->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    while (w->batchRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    long long invoices = 1000000;
    if (const char* env = std::getenv("CORVELL_BENCH_INVOICES"))
        invoices = std::atoll(env);
    if (argc > 1)
        invoices = std::atoll(argv[1]);
    QTemporaryDir packDir(QStringLiteral("/tmp/corvell-bench-maintenance-XXXXXX"));
    QTemporaryDir rawDir(QStringLiteral("/tmp/corvell-bench-maintenance-raw-XXXXXX"));
    QDir::setCurrent(packDir.path());

    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    {
        // Every file exists, the Invoice file with its invoices.
        DataContext data(catalog, packDir.path(), sink);
        Status s;
        StorageConnection* c = data.connection(&s);
        for (const LayoutPtr& l : catalog.files())
            if (l->decl().aliasOf.isEmpty() && l.get() != &invoice)
                (void)c->createTable(*l);
        fillInvoices(*c, invoice, invoices);
        (void)c->maintenance().pack(invoice);  // leaves a database that gives freed pages back
    }
    if (!QFile::copy(packDir.filePath("Corvell.db"), rawDir.filePath("Corvell.db"))) {
        std::fprintf(stderr, "the database could not be copied\n");
        return 1;
    }
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(rawDir.filePath("Corvell.db")).constData(), &raw);
    exec(raw, QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(raw, QStringLiteral("PRAGMA synchronous=FULL"));

    // The window as the program opens it.
    ContextReporter serviceSink(reporter);
    DataContext serviceData(catalog, packDir.path(), serviceSink);
    Status s;
    UpgradeService upgrade(*serviceData.connection(&s));
    for (const LayoutPtr& l : catalog.files())
        (void)upgrade.declareFile(l, l->decl().prefix, l->label(), l->decl().version);
    ProcedureRegistry registry;
    registry.add(RuntimeFilemanager::kProcedure, [&](ExecutionContext& context) {
        MaintenanceTools tools;
        tools.upgrade = &upgrade;
        tools.reporter = &reporter;
        return makeRuntimeFilemanager(context, std::move(tools));
    });
    SettingsStore settings(packDir.filePath("Corvell.INI"));
    TopLevelHost host;
    Workspace workspace(catalog, packDir.path(), reporter, registry, settings, host);
    workspace.start(RuntimeFilemanager::kProcedure);
    settle();
    RuntimeFilemanager* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<RuntimeFilemanager*>(top))
            w = found;
    if (!w) {
        std::fprintf(stderr, "the maintenance window did not open\n");
        return 1;
    }

    std::printf("Invoice file of %lld invoices, %d keys\n", invoices, invoice.keyCount());
    // Info over every file (the Invoice file counted too).
    w->findChild<QAbstractButton*>("TAGALL")->click();
    const double infoMs = medianMs(kRuns, [&] { runBatch(w, "INFO"); });
    std::printf("%-48s %9.3f ms   (goal < 1000 ms)\n", "Info over every file", infoMs);
    w->findChild<QAbstractButton*>("UNTAGALL")->click();
    w->toggle(w->rowOf("Invoice"));

    // Build against REINDEX.
    std::vector<double> build, reindex;
    // Taken in turns, each first every other time, so neither gains by the other's cached pages.
    const auto inTurn = [](int i, const std::function<void()>& a, const std::function<void()>& b) {
        if (i % 2 == 0) {
            a();
            b();
        } else {
            b();
            a();
        }
    };
    for (int i = 0; i < kRuns; ++i)
        inTurn(
            i,
            [&] {
                reindex.push_back(medianMs(1, [&] {
                    exec(raw, QStringLiteral("REINDEX %1").arg(sql::quotedName(invoice.tableName())));
                }));
            },
            [&] { build.push_back(medianMs(1, [&] { runBatch(w, "BUILD"); })); });
    report("Build of the Invoice file vs raw REINDEX", median(build), median(reindex), "<= 1.2");

    // Pack against the same compaction by hand, each after the same records were deleted.
    std::vector<double> pack, compaction;
    sqlite3* packing = nullptr;  // deletes in the window's database, as another program would
    sqlite3_open(QFile::encodeName(packDir.filePath("Corvell.db")).constData(), &packing);
    sqlite3_busy_timeout(packing, 2000);
    for (int i = 0; i < kRuns; ++i) {
        const QString remove = QStringLiteral("DELETE FROM %1 WHERE _id % 10 = %2")
                                   .arg(sql::quotedName(invoice.tableName()))
                                   .arg(i);
        exec(raw, remove);
        exec(packing, remove);
        inTurn(
            i, [&] { compaction.push_back(medianMs(1, [&] { rawCompaction(raw, invoice); })); },
            [&] { pack.push_back(medianMs(1, [&] { runBatch(w, "PACK"); })); });
    }
    report("Pack of the Invoice file vs the same raw SQL", median(pack), median(compaction), "<= 1.2");
    sqlite3_close(packing);
    sqlite3_close(raw);
    return 0;
}
