// The report engine with a small report of its own: bands laid onto pages
// (page header and footer on every page, the break's header before a group's
// first line and its footer after the last, with that group's values), the
// view's join, filter and record order, the caller's buffers, No Records,
// file errors and faulty definitions, read back from the PDF it writes.
#include "tests/support/faulty_connection.h"
#include "tests/support/set_field.h"
#include "tests/report/report_fixture.h"

#include "framework/report/page_selection.h"
#include "framework/report/pdf_report.h"
#include "framework/report/view_filter.h"
#include "platform/sqlite_connection.h"

#include <QFile>

using namespace corvell;
using namespace corvell::test;

// Prints the sales sheet through printReportToPdf and reads the written PDF back as page texts,
// comparing each page's body against expected lines once the page header and footer lines are
// stripped. Each test builds a fresh Scene, seeds shops and sales, may alter a copy of
// salesSheet(), and then checks the returned run state, the reported page count, the presenter's
// message numbers and texts, and whether the file exists. The filter and page-selection tests skip
// printing and call ViewFilter::compile and parsePageSelection directly. The metatype declaration
// lets QList<QStringList> serve as a data-driven column.
Q_DECLARE_METATYPE(QList<QStringList>)

using corvell::test::FaultyConnection;

namespace {

// Each Scene works in its own execution context from the fixture's workspace and writes to
// sheet.pdf inside the fixture's folder. The constructor fills NOT:TEXT in the Note buffer, so
// every page header reads "Sales Sheet Evening list".
struct Scene : SalesSheetScene {
    ExecutionContext& ctx = workspace->newContext();
    QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));

    Scene() { (void)corvell::test::setField(ctx.data().buffer(u"Note"), u"NOT:TEXT", QStringLiteral("Evening list")); }

    // Passing a null pages pointer means the caller does not want the page count. The default
    // definition is a fresh salesSheet(), so tests that change one only alter their own copy.
    ReportRun::State print(const ReportDefinition& def = salesSheet(), int* pages = nullptr)
    {
        return printReportToPdf(ctx.data(), def, pdf, pages);
    }
};

// The body of each page: its lines without the page header and footer.
QList<QStringList> bodies(const QStringList& pages)
{
    QList<QStringList> out;
    for (const QString& page : pages) {
        QStringList body;
        // Page headers are recognised by their leading text and page footers by their exact text.
        // Every other line goes through simplified() before it is kept, and the expected texts
        // below are written in that form.
        for (const QString& line : pageLines(page))
            if (!line.startsWith(u"Sales Sheet") && line != u"End of page")
                body << simplified(line);
        out << body;
    }
    return out;
}

}  // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void paging_data();
    void paging();
    void pageNumbersAndContinuedTitles();
    void breakPrintsEachGroupWithItsOwnValues();
    void filterReadsTheCallersBuffers();
    void recordOrderOrKeyOrder_data();
    void recordOrderOrKeyOrder();
    void noRecordPassesTheFilter();
    void viewBuffersAreGivenBack();
    void fileErrorEndsTheRun();
    void faultyDefinitionIsReported();
    void unwritableFileIsReported();
    void filter_data();
    void filter();
    void pageSelection_data();
    void pageSelection();
};

void TestReportEngine::paging_data()
{
    QTest::addColumn<int>("sales");
    QTest::addColumn<QList<QStringList>>("expected");

    // For example, item(7) gives "Item 07 7 $7.25": the item number padded to two digits, the
    // number again as the quantity, and the number plus .25 as the amount.
    auto item = [](int i) { return QStringLiteral("Item %1 %2 $%3.25").arg(i, 2, 10, QLatin1Char('0')).arg(i).arg(i); };
    auto items = [&](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << item(i);
        return l;
    };
    const QString header = QStringLiteral("Shop Main Street");
    // The total is $99.50 whatever the number of lines, so it is not a sum of the lines. The break
    // test shows it comes from the joined shop record.
    auto footer = [](int last) { return QStringLiteral("Total: $99.50 Last Item %1").arg(last, 2, 10, QLatin1Char('0')); };

    QTest::newRow("one line") << 1 << QList<QStringList>{QStringList{header} + items(1, 1) + QStringList{footer(1)}};
    // The first page's body holds six band lines. The group header plus four lines plus the footer
    // fill it exactly.
    QTest::newRow("footer just fits") << 4 << QList<QStringList>{QStringList{header} + items(1, 4) + QStringList{footer(4)}};
    // With five lines, the header and five items fill page 1, and the footer has to open page 2 by
    // itself.
    QTest::newRow("footer alone on the next page")
        << 5 << QList<QStringList>{QStringList{header} + items(1, 5), {footer(5)}};
    // Later pages hold seven lines. Twelve lines put 1-5 on page 1 and 6-12 on page 2, which
    // pushes the footer onto a third page.
    QTest::newRow("a full second page") << 12
                                        << QList<QStringList>{QStringList{header} + items(1, 5), items(6, 12), {footer(12)}};
    // A thirteenth line goes to page 3, and the footer still fits after it there.
    QTest::newRow("three pages of lines")
        << 13 << QList<QStringList>{QStringList{header} + items(1, 5), items(6, 12), items(13, 13) + QStringList{footer(13)}};
}

void TestReportEngine::paging()
{
    QFETCH(int, sales);
    QFETCH(QList<QStringList>, expected);
    Scene s;
    s.sales(sales);
    int pageCount = 0;
    // The page count reported through the pointer must equal the number of pages actually written
    // to the file.
    QCOMPARE(s.print(salesSheet(), &pageCount), ReportRun::State::Done);
    QCOMPARE(pageCount, expected.size());
    const QStringList pages = pdfPages(s.pdf);
    QCOMPARE(pages.size(), expected.size());
    for (const QString& page : pages) {
        const QStringList lines = pageLines(page);
        // Every page opens with its header, which shows the caller's Note, and closes with its footer.
        QCOMPARE(simplified(lines.first()), QStringLiteral("Sales Sheet Evening list"));
        QCOMPARE(lines.last(), QStringLiteral("End of page"));
    }
    QCOMPARE(bodies(pages), expected);
    // A normal run must leave nothing for the presenter to show.
    QVERIFY(s.presenter->messages().isEmpty());
}

// Every page says which of how many it is, and a group that runs onto a
// further page repeats its titles there, under the page header.
void TestReportEngine::pageNumbersAndContinuedTitles()
{
    Scene s;
    s.sales(13);
    ReportDefinition d = salesSheet();
    // The page-number item's format takes both the page and the page total.
    d.layout.pageFooter.items << reportPageNumber(7000, 0, "Page %1 of %2");
    // With a height set, the continued header takes room from the body on every page after the
    // first.
    d.layout.continuedHeader.height = 200;
    d.layout.continuedHeader.items = {reportText(0, 0, "Item (continued)")};
    int pageCount = 0;
    QCOMPARE(s.print(d, &pageCount), ReportRun::State::Done);
    const QStringList pages = pdfPages(s.pdf);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pageCount, 3);
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList lines = pageLines(pages[p]);
        // Page 1 already shows "of 3", so the total is known before the later pages are laid out.
        QCOMPARE(simplified(lines.last()), QStringLiteral("End of page Page %1 of 3").arg(p + 1));
        // The first page opens the group with its header; the others continue it.
        QCOMPARE(simplified(lines[1]), p == 0 ? QStringLiteral("Shop Main Street") : QStringLiteral("Item (continued)"));
    }
    // The titles take room of their own: the continued pages hold six lines, not seven.
    QVERIFY(pages[1].contains("Item 06") && pages[1].contains("Item 11") && !pages[1].contains("Item 12"));
    QVERIFY(pages[2].contains("Item 12") && pages[2].contains("Total:"));
    QVERIFY(s.presenter->messages().isEmpty());
}

// Groups follow the break field's changes in record order; each footer shows
// its own group's joined record and local value, a line whose shop is gone
// prints a blank name, and a negative amount keeps its minus.
void TestReportEngine::breakPrintsEachGroupWithItsOwnValues()
{
    Scene s;
    s.shop(1, "Main Street", "10");
    s.shop(2, "Harbour", "-3.5");
    s.sale(1, "Anchor", 1, "1.00");
    s.sale(1, "Bolt", 2, "2.00");
    s.sale(2, "Chain", 0, "9.99");   // filtered out
    // Harbour's value is -3.5, and this line's amount is negative. Both keep their sign in print
    // as $-3.50 and $-3.00.
    s.sale(2, "Cleat", 3, "-3.00");
    // Davit comes back to shop 1 after Harbour, so Main Street opens a second group. Groups follow
    // changes in record order, not sorted shop numbers.
    s.sale(1, "Davit", 4, "4.00");
    // Shop 7 has no record, so the join finds nothing. Its group header prints "Shop" with no
    // name, and its footer prints $0.00.
    s.sale(7, "Eyelet", 5, "5.00");
    QCOMPARE(s.print(), ReportRun::State::Done);
    QStringList all;
    for (const QStringList& body : bodies(pdfPages(s.pdf)))
        all += body;
    // Main Street's footer shows $10.00, the shop's own value, even though its lines add up to
    // $3.00. Each footer reads the shop joined to its own group.
    const QStringList expected{
        "Shop Main Street", "Anchor 1 $1.00", "Bolt 2 $2.00", "Total: $10.00 Last Bolt",
        "Shop Harbour",     "Cleat 3 $-3.00", "Total: $-3.50 Last Cleat",
        "Shop Main Street", "Davit 4 $4.00",  "Total: $10.00 Last Davit",
        "Shop",             "Eyelet 5 $5.00", "Total: $0.00 Last Eyelet",
    };
    QCOMPARE(all, expected);
}

// The filter compares the lines' shop number, kept as text, with a number the
// caller left in a buffer the report does not read.
void TestReportEngine::filterReadsTheCallersBuffers()
{
    Scene s;
    s.shop(1, "Main Street", "1");
    s.shop(12, "Quay", "12");
    s.sale(1, "Anchor", 1, "1.00");
    s.sale(12, "Bolt", 2, "2.00");
    s.sale(1, "Chain", 3, "3.00");
    s.sale(12, "Davit", 4, "4.00");
    ReportDefinition def = salesSheet();
    // The filter names a field in the Note buffer, which no band prints and the view never reads
    // records into.
    def.view.filter = "SAL:SHOPNO = NOT:SHOP";
    (void)corvell::test::setField(s.ctx.data().buffer(u"Note"), u"NOT:SHOP", 12);
    QCOMPARE(s.print(def), ReportRun::State::Done);
    const QList<QStringList> body = bodies(pdfPages(s.pdf));
    // Lines for shop 1 fail the comparison with 12, so everything lands in a single Quay group on
    // a single page.
    QCOMPARE(body.size(), 1);
    QCOMPARE(body.first(), (QStringList{"Shop Quay", "Bolt 2 $2.00", "Davit 4 $4.00", "Total: $12.00 Last Davit"}));
}

void TestReportEngine::recordOrderOrKeyOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("expected");

    // An empty order keeps the order the records were added, whatever their case.
    QTest::newRow("record order") << "" << QStringList{"Cleat 1 $1.00", "anchor 2 $2.00", "Bolt 3 $3.00"};
    // Ordering by the key puts the lower-case "anchor" first, so case is ignored in the sort.
    QTest::newRow("by a key, case ignored")
        << "SAL:ITEMKEY" << QStringList{"anchor 2 $2.00", "Bolt 3 $3.00", "Cleat 1 $1.00"};
}

void TestReportEngine::recordOrderOrKeyOrder()
{
    QFETCH(QString, order);
    QFETCH(QStringList, expected);
    Scene s;
    s.shop(1, "Main Street", "6");
    s.sale(1, "Cleat", 1, "1.00");
    s.sale(1, "anchor", 2, "2.00");
    s.sale(1, "Bolt", 3, "3.00");
    ReportDefinition def = salesSheet();
    def.view.order = order;
    QCOMPARE(s.print(def), ReportRun::State::Done);
    const QList<QStringList> body = bodies(pdfPages(s.pdf));
    QCOMPARE(body.size(), 1);
    // mid(1, 3) skips the group header and stops before the footer, leaving just the three detail
    // lines.
    QCOMPARE(body.first().mid(1, 3), expected);
}

void TestReportEngine::noRecordPassesTheFilter()
{
    Scene s;
    s.shop(1, "Main Street", "1");
    // A quantity of 0 fails salesSheet()'s filter, as it did for Chain in the break test.
    s.sale(1, "Anchor", 0, "1.00");
    s.sale(1, "Bolt", 0, "2.00");
    // Starting at -1 proves that the run itself writes 0 to the count.
    int pages = -1;
    QCOMPARE(s.print(salesSheet(), &pages), ReportRun::State::NoRecords);
    QCOMPARE(pages, 0);
    QCOMPARE(s.presenter->numbers(), QList<int>{25});
    QCOMPARE(s.presenter->messages().first().title, QStringLiteral("No Records"));
    QCOMPARE(s.presenter->messages().first().text, QStringLiteral("There are no records available to process."));
    // A run with no records must not leave even an empty file.
    QVERIFY(!QFile::exists(s.pdf));
}

// The run reads records into the view's buffers; the caller finds its own back.
void TestReportEngine::viewBuffersAreGivenBack()
{
    Scene s;
    s.sales(3);
    (void)corvell::test::setField(s.ctx.data().buffer(u"Sale"), u"SAL:ITEM", QStringLiteral("Being edited"));
    (void)corvell::test::setField(s.ctx.data().buffer(u"Shop"), u"SHP:NAME", QStringLiteral("Open in a form"));
    // The copies are taken after the caller's edits, so the comparisons below check that those
    // edits survived the run's own reads.
    const RecordBuffer sale = s.ctx.data().buffer(u"Sale");
    const RecordBuffer shop = s.ctx.data().buffer(u"Shop");
    QCOMPARE(s.print(), ReportRun::State::Done);
    QCOMPARE(s.ctx.data().buffer(u"Sale"), sale);
    QCOMPARE(s.ctx.data().buffer(u"Shop"), shop);
    // Every open the run made on Sale must be matched by a close.
    QCOMPARE(s.ctx.data().file(u"Sale").openCount(), 0);
}

void TestReportEngine::fileErrorEndsTheRun()
{
    Scene s;
    s.sales(3);
    FaultyConnection* faulty = nullptr;
    // The factory wraps each real SQLite connection in a FaultyConnection and keeps a pointer to
    // the wrapper, so faults can be injected later. A failed open returns null, as the inner open
    // did.
    s.workspace->setConnectionFactory([&faulty](const QString& dir, Status* status) -> std::unique_ptr<StorageConnection> {
        auto inner = SqliteConnection::open(dir, status);
        if (!inner)
            return nullptr;
        auto wrapped = std::make_unique<FaultyConnection>(std::move(inner));
        faulty = wrapped.get();
        return wrapped;
    });
    // This context is created after the factory is installed, and the test uses it instead of the
    // Scene's own.
    ExecutionContext& ctx = s.workspace->newContext();
    Status status;
    // Asking for the connection makes the factory run now, so faulty is set before the injector is
    // attached.
    QVERIFY(ctx.data().connection(&status));
    QVERIFY(faulty);
    // The Scene filled the Note only in its own context, so this context needs it set again.
    SET_FIELD(ctx.data().buffer(u"Note"), u"NOT:TEXT", QStringLiteral("Evening list"));
    // Only reads of tables whose names start with SALE fail. Every other operation reports good,
    // so the run gets as far as reading sales.
    faulty->setInjector([](FaultyConnection::Op op, const QString& table) {
        return op == FaultyConnection::Op::Read && table.startsWith(u"SALE")
                   ? Status::make(Status::Kind::Io, 10, QStringLiteral("disk I/O error"))
                   : Status::good();
    });
    QCOMPARE(printReportToPdf(ctx.data(), salesSheet(), s.pdf, nullptr), ReportRun::State::Failed);
    QCOMPARE(s.presenter->numbers(), QList<int>{1});
    // The message carries the storage error's own text and names the Sale file, not the table.
    QVERIFY(s.presenter->messages().first().text.contains(u"disk I/O error"));
    QVERIFY(s.presenter->messages().first().text.contains(u"Sale"));
    QVERIFY(!QFile::exists(s.pdf));
}

void TestReportEngine::faultyDefinitionIsReported()
{
    Scene s;
    s.sales(1);
    ReportDefinition def = salesSheet();
    // SAL:COLOUR is not a field of Sale, so compiling the filter fails before any page is written.
    def.view.filter = "SAL:QTY > 0 AND SAL:COLOUR = 'red'";
    QCOMPARE(s.print(def), ReportRun::State::Failed);
    QCOMPARE(s.presenter->numbers(), QList<int>{43});
    QVERIFY(s.presenter->messages().first().text.contains(u"SAL:COLOUR"));
    // Clearing the presenter lets the next numbers check see only the second run's message.
    s.presenter->clear();

    def = salesSheet();
    // A faulty band item is refused with the same message number as a faulty filter.
    def.layout.detail.items << reportValue(5000, 0, "SAL:WEIGHT", "@n6");
    QCOMPARE(s.print(def), ReportRun::State::Failed);
    QCOMPARE(s.presenter->numbers(), QList<int>{43});
    QVERIFY(!QFile::exists(s.pdf));
}

void TestReportEngine::unwritableFileIsReported()
{
    Scene s;
    s.sales(1);
    // The folder does not exist, so the file cannot be created.
    s.pdf = s.dir.filePath(QStringLiteral("no such folder/sheet.pdf"));
    QCOMPARE(s.print(), ReportRun::State::Failed);
    QCOMPARE(s.presenter->numbers(), QList<int>{61});
    // The message names only the file, not its folder.
    QCOMPARE(s.presenter->messages().first().text,
             QStringLiteral("The report was not saved to sheet.pdf: the file cannot be opened for writing"));
}

void TestReportEngine::filter_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("expected");   // 1 passes, 0 does not, -1 refused when compiled

    // The record: shop "12" (text), item "Bolt", quantity 3, amount 2.50; the Note's shop is 12.
    QTest::newRow("number field") << "SAL:QTY = 3" << 1;
    // SAL:SHOPNO holds the text "12". It matches both a number and a quoted text, so a text
    // holding digits compares as a number when needed.
    QTest::newRow("text holding a number, against a number") << "SAL:SHOPNO = 12" << 1;
    QTest::newRow("text holding a number, against a text") << "SAL:SHOPNO = '12'" << 1;
    QTest::newRow("against another file's buffer") << "SAL:SHOPNO = NOT:SHOP" << 1;
    // Field names match in any case, but text values compare exactly, so "bolt" does not equal
    // "Bolt".
    QTest::newRow("names in any case, texts exactly") << "sal:item = 'bolt'" << 0;
    QTest::newRow("text") << "SAL:ITEM = \"Bolt\"" << 1;
    // The decimal 2.50 equals the literal 2.5 and stays below 2.51.
    QTest::newRow("decimal against a fraction") << "SAL:AMOUNT >= 2.5 AND SAL:AMOUNT < 2.51" << 1;
    QTest::newRow("not equal") << "SAL:QTY <> 3" << 0;
    QTest::newRow("or") << "SAL:QTY = 1 OR SAL:QTY = 3" << 1;
    // AND binds first, so this reads QTY = 3 OR (QTY = 1 AND ITEM = 'Nut'), and the first part is
    // true.
    QTest::newRow("and binds closer than or") << "SAL:QTY = 3 OR SAL:QTY = 1 AND SAL:ITEM = 'Nut'" << 1;
    QTest::newRow("parentheses") << "(SAL:QTY = 3 OR SAL:QTY = 1) AND SAL:ITEM = 'Nut'" << 0;
    QTest::newRow("not") << "NOT SAL:QTY = 3" << 0;
    // OR inside the group is true through QTY = 3? No: QTY = 1 is false and ITEM = 'Nut' is false,
    // so the group is false and NOT makes it pass.
    QTest::newRow("not over a group") << "not (SAL:QTY = 1 or SAL:ITEM = 'Nut')" << 1;
    // An empty expression compiles to a filter that passes every record.
    QTest::newRow("empty: every record") << "" << 1;
    QTest::newRow("value missing") << "SAL:QTY =" << -1;
    QTest::newRow("operator missing") << "SAL:QTY 3" << -1;
    QTest::newRow("parenthesis not closed") << "(SAL:QTY = 3" << -1;
    QTest::newRow("unknown field") << "SAL:NOPE = 1" << -1;
    QTest::newRow("quote not closed") << "SAL:ITEM = 'Bolt" << -1;
    QTest::newRow("dangling and") << "SAL:QTY = 3 AND" << -1;
    // Text left over after a complete comparison is refused, not ignored.
    QTest::newRow("stray character") << "SAL:QTY = 3 ; drop" << -1;
}

void TestReportEngine::filter()
{
    QFETCH(QString, expression);
    QFETCH(int, expected);
    Scene s;
    DataContext& data = s.ctx.data();
    RecordBuffer& sale = data.buffer(u"Sale");
    // These are the values the filter is evaluated against. SAL:SHOPNO is deliberately set as
    // text.
    QVERIFY(sale.setValue(u"SAL:SHOPNO", "12") && sale.setValue(u"SAL:ITEM", "Bolt") && sale.setValue(u"SAL:QTY", 3) &&
            sale.setValue(u"SAL:AMOUNT", "2.50"));
    QVERIFY(data.buffer(u"Note").setValue(u"NOT:SHOP", 12));
    // ReportValues is given the data context and an empty second argument, so names resolve
    // straight against the buffers.
    ReportValues values(data, {});
    QString why;
    const std::optional<ViewFilter> f = ViewFilter::compile(expression, values, &why);
    // A -1 row must fail to compile and say why.
    if (expected < 0) {
        QVERIFY(!f);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(f, qPrintable(why));
    // passes() reads the current buffer values, so it is evaluated here against the record set up
    // above.
    QCOMPARE(f->passes(), expected == 1);
}

void TestReportEngine::pageSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QList<int>>("expected");   // empty: refused

    // The text "1,3-5" expands to single pages, and the result comes back in page order.
    QTest::newRow("list and range") << "1,3-5" << 5 << QList<int>{1, 3, 4, 5};
    QTest::newRow("blanks anywhere") << " 2 - 3 , 1 " << 5 << QList<int>{1, 2, 3};
    // Overlapping ranges give each page once, sorted.
    QTest::newRow("overlaps once each") << "2-4,3,4-5" << 5 << QList<int>{2, 3, 4, 5};
    QTest::newRow("the one page") << "1" << 1 << QList<int>{1};
    QTest::newRow("range of one") << "4-4" << 5 << QList<int>{4};
    // An empty or blank text chooses nothing and is refused, not read as every page.
    QTest::newRow("empty") << "" << 5 << QList<int>{};
    QTest::newRow("blank") << "   " << 5 << QList<int>{};
    QTest::newRow("page zero") << "0" << 5 << QList<int>{};
    // A single page out of range refuses the whole text, even when its other items are valid.
    QTest::newRow("past the last page") << "1,6" << 5 << QList<int>{};
    QTest::newRow("range past the last page") << "4-9" << 5 << QList<int>{};
    // A range has to run forward. "5-3" is refused, not reversed.
    QTest::newRow("backward range") << "5-3" << 5 << QList<int>{};
    QTest::newRow("empty item") << "1,,2" << 5 << QList<int>{};
    QTest::newRow("trailing comma") << "1," << 5 << QList<int>{};
    QTest::newRow("open range") << "2-" << 5 << QList<int>{};
    QTest::newRow("words") << "all" << 5 << QList<int>{};
    // A leading minus is not a page number, so "-1" is refused as text.
    QTest::newRow("negative") << "-1" << 5 << QList<int>{};
    QTest::newRow("semicolons") << "1;2" << 5 << QList<int>{};
    // A number too big for an int is refused, not wrapped into range.
    QTest::newRow("huge number") << "99999999999" << 5 << QList<int>{};
}

void TestReportEngine::pageSelection()
{
    QFETCH(QString, text);
    QFETCH(int, pageCount);
    QFETCH(QList<int>, expected);
    QString why;
    // Passing a null reason pointer is allowed, as the round-trip check below shows.
    const std::optional<QList<int>> pages = parsePageSelection(text, pageCount, &why);
    if (expected.isEmpty()) {
        QVERIFY(!pages);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(pages, qPrintable(why));
    QCOMPARE(*pages, expected);
    // Written back as text, the choice reads the same.
    QCOMPARE(parsePageSelection(pageSelectionText(*pages), pageCount, nullptr), pages);
}

QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
