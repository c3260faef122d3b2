// The invoice windows over 1,000,000 invoices of 5 lines each (one of them with
// 200 lines): BrowseInvoice's first screen and a locator jump against the raw
// page query; an invoice with 200 lines summed, and its form opened to its
// sums, against one raw SELECT sum(...) over its lines; one line saved through
// its file manager and the sums taken again against a raw INSERT plus the raw
// sum. Each prints its median time and the ratio to the raw query (prepared
// once, as the engine's statements are) in the same run (goals: browse at
// most 3, a page of 30 after a random invoice at most 1.3, sums at most 3,
// save and sums at most 2).
// Run headless: QT_QPA_PLATFORM=offscreen bench_invoice [invoices].
#include "dictionary/declarations.h"
#include "bench/bench_support.h"
#include "bench/list_pages.h"
#include "bench/raw_sqlite.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/browse/keyed_source.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "platform/sql_text.h"
#include "purchasing/purchasing_procedures.h"
#include "sales/invoice_calculations.h"
#include "sales/sales_procedures.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvell;

using namespace corvell::bench;

namespace {

QString column(const RecordLayout& layout, const char* field)
{
    return u'"' + layout.column(layout.columnOf(layout.fieldIndex(QString::fromLatin1(field)))).sqlName + u'"';
}


}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const long long invoices = argc > 1 ? std::atoll(argv[1]) : 1000000;
    constexpr int kLines = 5;
    constexpr int kBigLines = 200;
    const long long big = invoices / 2;  // the invoice with 200 lines
    QTemporaryDir dir;
    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    ProcedureRegistry registry;
    registerSalesProcedures(registry);
    registerPurchasingProcedures(registry);
    SettingsStore settings(dir.filePath("Corvell.INI"));
    TopLevelHost host;
    Workspace workspace(catalog, dir.path(), reporter, registry, settings, host);
    {
        ExecutionContext& maker = workspace.newContext();
        for (const char* f : {"Invoice", "InvItem", "Payments", "Customer", "Employee", "Company"}) {
            (void)maker.data().relation(QString::fromLatin1(f)).open();  // creates the tables and their keys
            maker.data().relation(QString::fromLatin1(f)).close();
        }
    }
    const LayoutPtr inv = catalog.find(u"Invoice");
    const LayoutPtr itm = catalog.find(u"InvItem");
    sqlite3* raw = nullptr;
    sqlite3_open(QDir(dir.path()).filePath("Corvell.db").toUtf8().constData(), &raw);
    std::printf("filling %lld invoices with %d lines each...\n", invoices, kLines);
    sqlite3_exec(raw, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    {
        const int no = inv->fieldIndex(u"INV:NO"), date = inv->fieldIndex(u"INV:DATE"),
                  name = inv->fieldIndex(u"INV:NAME"), total = inv->fieldIndex(u"INV:TOTAL"),
                  cst = inv->fieldIndex(u"INV:CSTNO");
        fillTable(raw, *inv, invoices, [&](int f, long long r) -> QVariant {
            if (f == no)
                return r;
            if (f == date)
                return 70000 + r % 9000;
            if (f == cst)
                return r % 5000;
            if (f == name)
                return QStringLiteral("Customer %1").arg(r % 5000);
            if (f == total)
                return double(r % 100000) / 100;
            return {};
        });
        const int invno = itm->fieldIndex(u"ITM:INVNO"), row = itm->fieldIndex(u"ITM:ROW"),
                  ext = itm->fieldIndex(u"ITM:EXTENDED"), t1 = itm->fieldIndex(u"ITM:TAX1"),
                  qty = itm->fieldIndex(u"ITM:QUANTITY"), price = itm->fieldIndex(u"ITM:PRICE");
        const long long lines = invoices * kLines;
        fillTable(raw, *itm, lines + kBigLines, [&](int f, long long r) -> QVariant {
            const long long owner = r <= lines ? (r - 1) / kLines + 1 : big;
            if (f == invno)
                return QString::number(owner);
            if (f == row)
                return r;
            if (f == qty)
                return 1 + r % 3;
            if (f == price || f == ext)
                return (r % 9999) + 1;  // cents
            if (f == t1)
                return (r % 700) + 1;
            return {};
        });
    }
    sqlite3_exec(raw, "COMMIT; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    std::printf("filled\n\n");

    // 1. BrowseInvoice: first screen and a locator jump.
    ExecutionContext* ctx = workspace.start("BrowseInvoice");
    auto* window = qobject_cast<BrowseWindow*>(ctx->top());
    BrowsePart& b = window->browse();
    const int n = b.view()->visibleRows();
    std::printf("%d rows per screen\n", n);
    // The baseline reads what the list's rows carry (the columns shown, the
    // fields its tick mark reads, its keys) through a statement prepared once,
    // as the engine's are.
    const QString table = u'"' + inv->tableName() + u'"';
    const std::vector<int>& rowColumns = b.rowColumns();
    std::printf("%zu of %d columns per row\n", rowColumns.size(), inv->columnCount());
    RawStatement first(raw, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, _id LIMIT %4")
                                .arg(sql::selectColumns(*inv, rowColumns), table, column(*inv, "INV:NO"))
                                .arg(n)
                                .toUtf8());
    RawStatement page(raw, QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ?1 ORDER BY %3, _id LIMIT %4")
                               .arg(sql::selectColumns(*inv, rowColumns), table, column(*inv, "INV:NO"))
                               .arg(n)
                               .toUtf8());
    const double rawFirst = medianMs(15, [&] { first.run(); });
    const double reload = medianMs(15, [&] { b.locate(QString()); });
    report("BrowseInvoice first screen (rows read, shown)", reload, rawFirst, "<= 3");
    const QList<long long> targets{invoices / 3, invoices / 7, invoices - 5, 12, invoices / 2 + 1};
    int at = 0;
    const double rawLocate = medianMs(15, [&] { page.run({targets[at++ % targets.size()]}); });
    at = 0;
    const double locate = medianMs(15, [&] { b.locate(QString::number(targets[at++ % targets.size()])); });
    report("BrowseInvoice locator jump (invoice #)", locate, rawLocate, "<= 3");

    // A page of 30 after a random invoice in each of the list's orders, read
    // through its own source (its narrow rows), against the same reads by hand.
    for (const char* keyName : {"INV:NOKEY", "INV:KEYDATE"}) {
        const int key = inv->keyIndex(QString::fromLatin1(keyName));
        KeyedSource source(ctx->data().file(u"Invoice"), key, {}, rowColumns);
        RawPage rawPage(raw, *inv, key, rowColumns);
        Status st;
        const PageTimes t =
            timeListPages(source, ctx->data().connection(&st), inv, key, rawPage, int(invoices), 11);
        report(qPrintable(QStringLiteral("BrowseInvoice page of 30, %1").arg(QLatin1String(keyName))), t.engine,
               t.raw, "<= 1.3");
    }

    // 2. The invoice with 200 lines: its sums, and its form opened to its sums.
    RawStatement rawSumQuery(raw, QStringLiteral("SELECT sum(%2), sum(%3), sum(%4) FROM \"%1\" WHERE %5 = ?1")
                                      .arg(itm->tableName(), column(*itm, "ITM:EXTENDED"), column(*itm, "ITM:TAX1"),
                                           column(*itm, "ITM:TAX2"), column(*itm, "ITM:INVNO"))
                                      .toUtf8());
    const QVariant bigText = QString::number(big);
    const double rawSum = medianMs(25, [&] { rawSumQuery.run({bigText}); });
    ExecutionContext& data = workspace.newContext();
    (void)data.data().relation(u"InvItem").open();
    (void)data.data().relation(u"Invoice").open();
    FileManager& items = data.data().file(u"InvItem");
    Decimal check;
    const double sums = medianMs(25, [&] { check = sumInvoiceLines(items, big)->subtotal; });
    report("sums of an invoice with 200 lines", sums, rawSum, "<= 3");
    std::printf("    subtotal %s\n", qPrintable(check.toString()));
    FileManager& invoiceFile = data.data().file(u"Invoice");
    const double open = medianMs(9, [&] {
        (void)invoiceFile.buffer().setValue(u"INV:NO", big);
        (void)invoiceFile.fetch(u"INV:NOKEY");
        data.run(QStringLiteral("UpdateInvoice"), Request::Change);
        QCoreApplication::processEvents();
        data.top()->close();
        settle();
    });
    report("  UpdateInvoice opened to its sums (widgets)", open, rawSum, "-");

    // 3. One line saved through its file manager, then the sums taken again.
    RawStatement rawInsert(raw, QStringLiteral("INSERT INTO \"%1\" (%2, %3, %4) VALUES (?1, ?2, 100)")
                                    .arg(itm->tableName(), column(*itm, "ITM:INVNO"), column(*itm, "ITM:ROW"),
                                         column(*itm, "ITM:EXTENDED"))
                                    .toUtf8());
    long long nextRaw = invoices * kLines + kBigLines + 1000000;
    const QVariant nextText = QString::number(big + 1);
    const double rawSave = medianMs(15, [&] {
        rawInsert.run({nextText, ++nextRaw});
        rawSumQuery.run({nextText});
    });
    const double save = medianMs(15, [&] {
        (void)items.primeRecord();
        (void)items.buffer().setValue(u"ITM:INVNO", QString::number(big));
        (void)items.buffer().setValue(u"ITM:EXTENDED", QStringLiteral("1.00"));
        (void)items.insert();
        (void)sumInvoiceLines(items, big);
    });
    report("one line primed, saved and the sums taken again", save, rawSave, "<= 2");
    // The line form reserves its line's number when it opens: Save itself is
    // the rewrite of that reserved record and the sums, one synced write as
    // the raw insert is (the measure above adds the reservation's own).
    std::vector<double> saves;
    for (int i = 0; i < 15; ++i) {
        (void)items.primeRecord();
        const auto start = Clock::now();
        (void)items.buffer().setValue(u"ITM:INVNO", QString::number(big));
        (void)items.buffer().setValue(u"ITM:EXTENDED", QStringLiteral("1.00"));
        (void)items.insert();
        (void)sumInvoiceLines(items, big);
        saves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report("one line saved (its form open) and the sums again", median(saves), rawSave, "<= 2");
    sqlite3_close_v2(raw);  // closes once the statements above are finalized
    return 0;
}
