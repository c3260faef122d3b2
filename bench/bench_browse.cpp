// The employee browse over a 1,000,000-record Employee file: opening
// BrowseEmployee to its first screen (against a bare window with a table over
// the raw first page, goal at most 2), its rows read and shown, a page of 30
// from a random record through the list's source (at most 1.3), a locator
// jump, a thumb drag to the middle and a column-header sort on an unindexed
// column (City): its first screen, from a top-N query, and the whole file
// sorted. Each prints its median time and the ratio to the raw SQLite
// query fetching the same rows and columns in the same run (first screen's
// rows and locator at most 3, header sort's first screen and whole sort at most 1.5).
// Run headless: QT_QPA_PLATFORM=offscreen bench_browse [records].
#include "dictionary/declarations.h"
#include "bench/bench_support.h"
#include "bench/list_pages.h"
#include "bench/raw_sqlite.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/browse/keyed_source.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/workspace.h"
#include "platform/case_fold.h"
#include "platform/settings_store.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "purchasing/purchasing_procedures.h"

#include <QApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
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

void fill(const QString& dir, const RecordLayout& layout, int records)
{
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dir).filePath("Corvell.db").toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    QRandomGenerator rng(42);
    const QStringList cities{"Springfield", "Dayton", "Austin", "Boise", "Salem", "Madison", "Albany", "Dover",
                             "Helena", "Topeka", "Denver", "Lansing", "Trenton", "Juneau", "Pierre", "Richmond"};
    const int lname = layout.fieldIndex(u"EMP:LNAME"), city = layout.fieldIndex(u"EMP:CITY");
    const int empid = layout.fieldIndex(u"EMP:EMPID");
    fillTable(db, layout, records, [&](int f, long long i) -> QVariant {
        if (f == empid)
            return i;
        QString text;
        if (f == lname) {
            for (int k = 0; k < 7; ++k)
                text += QChar((k == 0 ? 'A' : 'a') + rng.bounded(26));
        } else if (f == city) {
            text = cities[int(rng.bounded(cities.size()))] + QString::number(rng.bounded(50));
        } else {
            text = u'x' + QString::number(i % 1000);
        }
        return text;
    });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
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
        (void)maker.data().relation(u"Employee").open();  // creates the table and its keys
        maker.data().relation(u"Employee").close();
    }
    const LayoutPtr layout = catalog.find(u"Employee");
    std::printf("filling %d employees...\n", records);
    fill(dir.path(), *layout, records);

    sqlite3* raw = nullptr;
    sqlite3_open(QDir(dir.path()).filePath("Corvell.db").toUtf8().constData(), &raw);
    const QByteArray table = '"' + layout->tableName().toUtf8() + '"';
    const QString lnameColumn = layout->column(layout->columnOf(layout->fieldIndex(u"EMP:LNAME"))).sqlName;
    const QString cityColumn = layout->column(layout->columnOf(layout->fieldIndex(u"EMP:CITY"))).sqlName;

    // The browse, opened once to learn how many rows a screen holds, what a row carries and its size.
    ExecutionContext* ctx = workspace.start("BrowseEmployee");
    auto* window = qobject_cast<BrowseWindow*>(ctx->top());
    BrowsePart& browse = window->browse();
    BrowseView* view = browse.view();
    const int n = view->visibleRows();
    const QSize windowSize = window->size();
    const std::vector<int> rowColumns = browse.rowColumns();
    const int key = layout->keyIndex(u"EMP:KEYLASTNAME");
    std::printf("%d rows per screen, %zu of %d columns per row\n\n", n, rowColumns.size(), layout->columnCount());
    // The raw queries select what the list's rows carry, with the engine's plans
    // (the key's index, over the folded last name), prepared once.
    const QByteArray firstSql = sql::edgePage(*layout, key, Direction::Forward, &rowColumns).toUtf8();
    const QByteArray atOrPast = sql::page(*layout, key, 0, Direction::Forward, true, &rowColumns).toUtf8();
    RawStatement rawFirstPage(raw, firstSql), rawAtOrPast(raw, atOrPast);
    RawPage rawPage(raw, *layout, key, rowColumns);

    // 1. First screen. The window opened to its first screen against a bare window:
    // a QTableView over a model filled from the raw first page, built and shown.
    // Only the opening is timed on either side; each window closes untimed.
    window->close();
    settle();
    ExecutionContext* opened = nullptr;
    const double open = medianMs(
        15,
        [&] {
            opened = workspace.start("BrowseEmployee");
            QCoreApplication::processEvents();
        },
        [&] {
            opened->top()->close();
            settle();
        });
    sqlite3_stmt* bareQuery = nullptr;
    sqlite3_prepare_v2(raw, firstSql.constData(), -1, &bareQuery, nullptr);
    QWidget* bareWindow = nullptr;
    const double bare = medianMs(15, [&] {
        auto* w = bareWindow = new QWidget;
        w->setWindowTitle(QStringLiteral("Bare list"));
        w->resize(windowSize);
        auto* box = new QVBoxLayout(w);
        auto* table = new QTableView(w);
        auto* model = new QStandardItemModel(0, int(rowColumns.size()), w);
        sqlite3_bind_int(bareQuery, 1, n);
        while (sqlite3_step(bareQuery) == SQLITE_ROW) {
            QList<QStandardItem*> items;
            for (int c = 0; c < int(rowColumns.size()); ++c)
                items << new QStandardItem(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(bareQuery, c + 2))));
            model->appendRow(items);
        }
        sqlite3_reset(bareQuery);
        table->setModel(model);
        box->addWidget(table);
        w->show();
        QCoreApplication::processEvents();
    }, [&] {
        bareWindow->close();
        delete bareWindow;
        settle();
    });
    sqlite3_finalize(bareQuery);
    ctx = workspace.start("BrowseEmployee");
    window = qobject_cast<BrowseWindow*>(ctx->top());
    BrowsePart& b = window->browse();
    view = b.view();
    const double rawFirst = medianMs(15, [&] { rawFirstPage.run({n}); });
    const double reload = medianMs(15, [&] { b.locate(QString()); });
    report("first screen: open BrowseEmployee vs a bare window", open, bare, "<= 2");
    report("first screen: read and show the rows", reload, rawFirst, "<= 3");

    // A page of 30 from a random record, read through the list's own source
    // (its narrow rows), against the same range reads by hand.
    {
        FileManager& employees = ctx->data().file(u"Employee");
        KeyedSource source(employees, key, {}, rowColumns);
        Status st;
        const PageTimes t = timeListPages(source, ctx->data().connection(&st), layout, key, rawPage, records, 7);
        report("page of 30 from a random record (list's rows)", t.engine, t.raw, "<= 1.3");
    }

    // 2. Locator jump. Many jumps on each side: a median of a few
    // microsecond-long reads moves with the machine's load.
    const QStringList letters{"M", "C", "T", "G", "Q", "K", "W"};
    int at = 0;
    const double rawLocate =
        medianMs(105, [&] { rawAtOrPast.run({foldCase(letters[at++ % letters.size()]), 0, n}); });
    at = 0;
    view->setFocus();
    const double locate = medianMs(105, [&] { QTest::keyClick(view, letters[at++ % letters.size()].at(0).toLatin1()); });
    report("locator jump (first letter)", locate, rawLocate, "<= 3");

    // 3. Thumb drag to the middle.
    QScrollBar* thumb = view->thumb();
    const double drag = medianMs(15, [&] {
        thumb->setSliderDown(true);
        thumb->setSliderPosition(0);
        thumb->setSliderPosition(50);
        thumb->setSliderDown(false);
    });
    const QByteArray middle = b.current()->row.record.text(layout->fieldIndex(u"EMP:LNAME")).toUtf8();
    const double rawMiddle =
        medianMs(15, [&] { rawAtOrPast.run({foldCase(QString::fromUtf8(middle)), 0, n}); });
    report("thumb drag to the middle (2 moves)", drag, 2 * rawMiddle, "-");
    std::printf("    middle of the thumb shows \"%s\"\n", middle.constData());

    // 4. Column-header sort on City (no key): the first screen at once from a
    // top-N query, then the whole file re-ordered off the GUI thread.
    QHeaderView* header = view->horizontalHeader();
    const int cityColumnInList = 4;
    const QPoint cityAt(header->sectionViewportPosition(cityColumnInList) + 10, header->height() / 2);
    std::vector<double> firstScreens, wholeSorts;
    for (int run = 0; run < 5; ++run) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ShiftModifier, cityAt);  // back to the key order
        QEventLoop sorted;  // a bench may wait in a loop of its own; windows never do
        QObject::connect(&b, &BrowsePart::sorted, &sorted, &QEventLoop::quit);
        const auto start = Clock::now();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, cityAt);  // shows the first screen
        firstScreens.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (b.sorting())
            sorted.exec();
        wholeSorts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double firstScreen = median(firstScreens), wholeSort = median(wholeSorts);
    const QByteArray allIds = QStringLiteral("SELECT _id FROM %1 ORDER BY \"%2\" COLLATE NOCASE, _id")
                                  .arg(QString::fromUtf8(table), cityColumn)
                                  .toUtf8();
    // The top-N query selecting what the list's rows carry, prepared once.
    const QByteArray topN = QStringLiteral("SELECT %1 FROM %2 ORDER BY \"%3\" COLLATE NOCASE, _id LIMIT ?1")
                                .arg(sql::selectColumns(*layout, rowColumns), QString::fromUtf8(table), cityColumn)
                                .toUtf8();
    RawStatement rawTopN(raw, topN);
    const double rawSort = medianMs(5, [&] { rawQuery(raw, allIds.constData()); });
    const double rawTop = medianMs(5, [&] { rawTopN.run({n}); });
    // Where the time goes: the storage's sort alone, on a connection of its own.
    const double storageSort = medianMs(5, [&] {
        Status st;
        std::unique_ptr<SqliteConnection> c = SqliteConnection::open(dir.path(), &st);
        std::vector<long long> ids;
        (void)c->sortedIds(*layout, {{layout->columnOf(layout->fieldIndex(u"EMP:CITY")), false, true}}, &ids);
    });
    report("header sort: first screen", firstScreen, rawTop, "<= 1.5");
    report("header sort on City: whole file in", wholeSort, rawSort, "<= 1.5");
    report("  of which the storage's id sort", storageSort, rawSort, "-");
    std::printf("    first row after the sort: %s\n",
                qPrintable(b.current()->row.record.text(layout->fieldIndex(u"EMP:CITY"))));
    sqlite3_close(raw);
    return 0;
}
