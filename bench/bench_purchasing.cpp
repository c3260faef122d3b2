// The purchasing windows at size: a PurItems file of 1,000,000 lines (5,000
// orders of 200 lines) and a Vendor file of 100,000 vendors. Measures opening
// an order's 200 lines to its sums (the order form's line sums, and the whole
// form opening for change) against the raw SQLite sum query over the same
// lines, and the vendor browse's first screen and a name-locator jump against
// the raw page query (goals: at most 3). Each prints its median time and the
// ratio measured in the same run; the raw queries are prepared once, as the
// engine's statements are. Run headless:
// QT_QPA_PLATFORM=offscreen bench_purchasing [lines] [vendors].
#include "dictionary/declarations.h"
#include "bench/bench_support.h"
#include "bench/raw_sqlite.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/workspace.h"
#include "platform/case_fold.h"
#include "platform/settings_store.h"
#include "platform/sql_text.h"
#include "purchasing/purchase_amounts.h"
#include "purchasing/purchase_order_windows.h"
#include "purchasing/purchasing_procedures.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvell;

using namespace corvell::bench;

namespace {

constexpr int kLinesPerOrder = 200;

QString column(const RecordLayout& layout, const char* field)
{
    return u'"' + layout.column(layout.columnOf(layout.fieldIndex(QString::fromLatin1(field)))).sqlName + u'"';
}


}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int vendors = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int orders = std::max(1, lines / kLinesPerOrder);
    QTemporaryDir dir;
    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    ProcedureRegistry registry;
    registerPurchasingProcedures(registry);
    SettingsStore settings(dir.filePath("Corvell.INI"));
    TopLevelHost host;
    Workspace workspace(catalog, dir.path(), reporter, registry, settings, host);
    {
        ExecutionContext& maker = workspace.newContext();
        for (const char* label : {"PurItems", "PurHead", "Vendor", "Company"}) {
            (void)maker.data().relation(QString::fromLatin1(label)).open();  // creates the table and its keys
            maker.data().relation(QString::fromLatin1(label)).close();
        }
    }
    const LayoutPtr items = catalog.find(u"PurItems");
    const LayoutPtr heads = catalog.find(u"PurHead");
    const LayoutPtr vendorLayout = catalog.find(u"Vendor");
    sqlite3* raw = nullptr;
    sqlite3_open(QDir(dir.path()).filePath("Corvell.db").toUtf8().constData(), &raw);

    std::printf("filling %d order lines of %d orders and %d vendors...\n", lines, orders, vendors);
    QRandomGenerator rng(42);
    sqlite3_exec(raw, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    fillTable(raw, *items, lines, [&](int f, int i) -> QVariant {
        const QString name = items->field(f).name;
        const int order = (i - 1) % orders + 1;  // an order's lines spread over the file, as written over time
        if (name == u"PIT:LINENO") return i;
        if (name == u"PIT:ORDETNO") return QString::number(order);
        if (name == u"PIT:QTY") return 2;
        if (name == u"PIT:PRICE") return 10.0;
        if (name == u"PIT:EXTENDED") return 20.0;
        if (name == u"PIT:TOTAL") return 21.65;
        if (name == u"PIT:TAX1") return 165;  // DECIMAL(7,2) in cents
        if (name == u"PIT:PRODUCTNO") return QStringLiteral("P%1").arg(i % 5000);
        if (name == u"PIT:DESCRIPTION") return QStringLiteral("Part number %1").arg(i % 5000);
        return items->field(f).type == FieldType::Real ? QVariant(0.0) : QVariant(0);
    });
    fillTable(raw, *heads, orders, [&](int f, int i) -> QVariant {
        const QString name = heads->field(f).name;
        if (name == u"PUR:ORDERNO") return i;
        if (name == u"PUR:VENDORID") return QString::number(i % 1000 + 1);
        if (name == u"PUR:DATE") return QStringLiteral("81000");
        return isText(heads->field(f).type) ? QVariant(QString()) : heads->field(f).type == FieldType::Real ? QVariant(0.0) : QVariant(0);
    });
    fillTable(raw, *vendorLayout, vendors, [&](int f, int i) -> QVariant {
        const QString name = vendorLayout->field(f).name;
        if (name == u"VEN:VENDORID") return QString::number(i);
        if (name == u"VEN:VENDORNAME") {
            QString s;
            for (int k = 0; k < 8; ++k)
                s += QChar((k == 0 ? 'A' : 'a') + rng.bounded(26));
            return s + QStringLiteral(" Supply");
        }
        if (name == u"VEN:PHONE") return QStringLiteral("5551234567");
        return QStringLiteral("x%1").arg(i % 100);
    });
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "ANALYZE", nullptr, nullptr, nullptr);
    workspace.services().setLastVendorId(QStringLiteral("1"));  // the order form finds its vendor

    // 1. An order's 200 lines to their sums.
    RawStatement sum(raw, QStringLiteral("SELECT sum(%1), sum(%2 + %3), sum(%4) FROM \"%5\" WHERE %6 = ?1")
                              .arg(column(*items, "PIT:EXTENDED"), column(*items, "PIT:TAX1"),
                                   column(*items, "PIT:TAX2"), column(*items, "PIT:CORECHARGETOTAL"),
                                   items->tableName(), column(*items, "PIT:ORDETNO"))
                              .toUtf8());
    QList<int> picks;
    for (int k = 0; k < 15; ++k)
        picks << int(rng.bounded(orders)) + 1;
    int at = 0;
    const double rawSum = medianMs(15, [&] { sum.run({QString::number(picks[at++ % 15])}); });
    ExecutionContext& ctx = workspace.newContext();
    (void)ctx.data().relation(u"PurItems").open();
    at = 0;
    OrderSums sums;
    const double sumsMs = medianMs(15, [&] { (void)sumOrderLines(ctx.data().file(u"PurItems"), picks[at++ % 15], &sums); });
    report("order of 200 lines to its sums", sumsMs, rawSum, "<= 3");
    std::printf("    %d lines, subtotal %s\n", sums.lines, qPrintable(sums.subtotal.toString()));
    // The whole form: window built, order fetched with its vendor, first screen of lines, sums, total.
    (void)ctx.data().relation(u"PurHead").open();
    FileManager& head = ctx.data().file(u"PurHead");
    at = 0;
    const double formMs = medianMs(15, [&] {
        (void)head.buffer().setValue(u"PUR:ORDERNO", picks[at++ % 15]);
        (void)head.fetch(u"PUR:KEYORDERNO");
        ctx.run(QStringLiteral("UpdatePurHead"), Request::Change);
        QCoreApplication::processEvents();
        ctx.top()->close();
        settle();
    });
    report("open UpdatePurHead for change (widgets)", formMs, rawSum, "-");

    // 2. The vendor browse: first screen and a locator jump on the name tab.
    ExecutionContext* vctx = workspace.start("BrowseVendors");
    auto* window = qobject_cast<BrowseWindow*>(vctx->top());
    BrowsePart& browse = window->browse();
    const int n = browse.view()->visibleRows();
    std::printf("\n%d vendor rows per screen\n", n);
    const QString nameColumn = column(*vendorLayout, "VEN:VENDORNAME");
    // The id key ignores case: it is indexed by its fold column.
    const QString idFold = sql::quotedName(sql::foldColumn(
        vendorLayout->column(vendorLayout->columnOf(vendorLayout->fieldIndex(u"VEN:VENDORID"))).sqlName));
    // The baselines read what the list reads (the record's columns, not the
    // hidden fold columns) through statements prepared once, as the engine's are.
    RawStatement first(raw, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY %3, _id LIMIT %4")
                                .arg(sql::selectList(*vendorLayout), vendorLayout->tableName(), idFold)
                                .arg(n)
                                .toUtf8());
    RawStatement page(raw, QStringLiteral("SELECT %1 FROM \"%2\" WHERE %3 >= ?1 ORDER BY %3, _id LIMIT %4")
                               .arg(sql::selectList(*vendorLayout), vendorLayout->tableName(), nameColumn)
                               .arg(n)
                               .toUtf8());
    const double rawFirst = medianMs(15, [&] { first.run(); });
    const double reload = medianMs(15, [&] { browse.locate(QString()); });
    report("vendor browse: first screen (rows read and shown)", reload, rawFirst, "<= 3");
    window->close();
    settle();
    const double open = medianMs(15, [&] {
        ExecutionContext* c = workspace.start("BrowseVendors");
        QCoreApplication::processEvents();
        c->top()->close();
        settle();
    });
    report("vendor browse: open BrowseVendors (widgets)", open, rawFirst, "-");
    vctx = workspace.start("BrowseVendors");
    window = qobject_cast<BrowseWindow*>(vctx->top());
    BrowsePart& b = window->browse();
    window->findChild<QTabBar*>(QStringLiteral("CURRENTTAB"))->setCurrentIndex(1);
    settle();
    const QStringList typed{"m", "c", "t", "g", "q", "k", "w"};
    at = 0;
    // Many jumps on each side: a median of a few microsecond-long reads moves with the machine's load.
    const double rawLocate = medianMs(105, [&] { page.run({typed[at++ % typed.size()].toUpper()}); });
    at = 0;
    BrowseView* view = b.view();
    view->setFocus();
    const double locate = medianMs(105, [&] {
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, typed[at++ % typed.size()].at(0).toLatin1());
    });
    // Each step is two jumps: Backspace empties the locator, the letter seeks.
    report("vendor name locator jump (lower case typed)", locate / 2, rawLocate, "<= 3");
    std::printf("    order %d, locator \"%s\", located \"%s\"\n", b.order(), qPrintable(b.locatorText()),
                qPrintable(b.current()->row.record.text(vendorLayout->fieldIndex(u"VEN:VENDORNAME"))));
    sqlite3_close_v2(raw);  // closes once the statements above are finalized
    return 0;
}
