// The report engine on the printed invoice.
// 1. A 3-page invoice (100 lines) to a PDF file through the engine (reading the
//    view, laying out the bands, replaying the page images into the PDF),
//    against a hand-written QPdfWriter + QPainter loop that draws the same
//    texts at the same places from values already in memory, in the same run.
//    Prints the medians and their ratio (goal: at most 3).
// 2. A 5,000-line invoice to pages: the time, the process's memory before and
//    after and at its peak, and the size of the page images, which hold what
//    was drawn and never the records.
// Run headless: QT_QPA_PLATFORM=offscreen bench_report [runs]
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "framework/report/pdf_report.h"
#include "platform/day_date.h"
#include "sales/print_invoice.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvell;

namespace {

using Clock = std::chrono::steady_clock;

// Copies the times and sorts them, then takes the element at size/2, which is the upper middle for
// an even count: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3. Every caller passes at least one
// time, because runs is never below 1.
double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double timeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A figure of /proc/self/status in kB (VmRSS, VmHWM); 0 when unknown.
long statusKb(const char* key)
{
    // Each line reads like "VmRSS:   1234 kB". The value starts one character past the key, is
    // trimmed, and its first space-separated word is parsed. A file that cannot be opened or a key
    // that never appears gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
    return 0;
}

// The invoice line values kept in memory, for the hand-drawn side only. Here extended is price
// times quantity.
struct LineValues {
    QString product, description;
    int quantity;
    double price, tax1, tax2, extended;
};

// An invoice with `lines` lines, written through the file managers the way the
// invoice form writes one; the context's buffers are left as the form leaves them.
std::vector<LineValues> makeInvoice(DataContext& data, int lines)
{
    // Opens the file's relation on first use, then fills a cleared buffer with the given fields
    // and inserts it. A failed insert is printed and the run goes on.
    auto add = [&](const char* label, const QList<std::pair<QString, QVariant>>& values) {
        FileManager& f = data.file(QString::fromLatin1(label));
        if (f.openCount() == 0)
            (void)data.relation(QString::fromLatin1(label)).open();
        f.buffer().clear();
        for (const auto& [field, value] : values)
            (void)f.buffer().setValue(field, value);
        if (f.insert() != Level::Benign)
            std::printf("could not add a %s record\n", label);
    };
    Status s;
    // Every record the invoice needs is added inside this one transaction, which is committed
    // after the last item.
    StorageConnection* connection = data.connection(&s);
    (void)connection->begin();
    add("Company", {{"COM:RECID", 1}, {"COM:NAME", "Corvell Auto Repair"}, {"COM:ADDRESS", "12 Main Street"},
                    {"COM:CITY", "Springfield"}, {"COM:STATE", "IL"}, {"COM:ZIP", "62704"},
                    {"COM:PHONE", "(217)555-0100"}, {"COM:PHONE2", "(217)555-0199"}});
    add("Customer", {{"CST:FNAME", "Ada"}, {"CST:LNAME", "Lovelace"}, {"CST:ADDRESS", "7 Analytical Way"},
                     {"CST:CITY", "Peoria"}, {"CST:STATE", "IL"}, {"CST:ZIP", "61602"}});
    std::vector<LineValues> values;
    double subtotal = 0;
    for (int i = 1; i <= lines; ++i) {
        // For i = 1 this gives price 2.25 and quantity 2, so extended is 4.50. Tax 1 is 8% and tax
        // 2 is 1% of the price. Prices repeat every 97 lines.
        const double price = 1 + (i % 97) * 1.25;
        values.push_back({QStringLiteral("P-%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Part number %1").arg(i),
                          1 + i % 4, price, 0.08 * price, 0.01 * price, price * (1 + i % 4)});
        subtotal += values.back().extended;
    }
    add("Invoice", {{"INV:CSTNO", 1}, {"INV:DATE", daydate::fromYmd(2024, 3, 14)}, {"INV:SUBTOTAL", subtotal},
                    {"INV:TOTAL", subtotal}, {"INV:BALANCE", "0"}});
    // Copies the Invoice buffer as the insert left it, so INV:NO here is the number each InvItem
    // record carries in ITM:INVNO.
    const RecordBuffer invoice = data.buffer(u"Invoice");
    const QString number = QString::number(invoice.integer(invoice.layout().fieldIndex(u"INV:NO")));
    for (const LineValues& v : values)
        add("InvItem", {{"ITM:INVNO", number}, {"ITM:PRDNO", v.product}, {"ITM:DESCRIPTION", v.description},
                        {"ITM:QUANTITY", v.quantity}, {"ITM:PRICE", QString::number(v.price, 'f', 2)},
                        {"ITM:TAX1", QString::number(v.tax1, 'f', 2)}, {"ITM:TAX2", QString::number(v.tax2, 'f', 2)},
                        {"ITM:EXTENDED", QString::number(v.extended, 'f', 2)}});
    (void)connection->commit();
    // Writes the copy back after the item inserts and the commit, so the Invoice buffer holds the
    // new invoice when the report runs.
    data.buffer(u"Invoice") = invoice;
    return values;
}

// Sizes are in thousandths of an inch: 10 points is 10 * 1000 / 72 = 138.9, which rounds to 139
// units. The font families are listed in order of preference.
QFont reportFont(double points, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    f.setPixelSize(qRound(points * 1000 / 72));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// The invoice drawn by hand: the same texts at the same places, page breaks
// where the engine makes them, from values already formatted in memory.
void rawInvoice(const std::vector<LineValues>& lines, const QString& path)
{
    QPdfWriter writer(path);
    // At 1200 dots per inch, the 1.2 scale below makes one painter unit a thousandth of an inch,
    // so 8500 x 11000 units fill a Letter page with no margins.
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    p.scale(1.2, 1.2);   // thousandths of an inch
    const QFont body = reportFont(10), title = reportFont(12, true), name = reportFont(10, true), block = reportFont(9);
    const QFontMetricsF metrics(body);
    const qreal ascent = metrics.ascent();
    // %L1 uses the locale's grouping with two decimals, so 1234.5 prints as "$1,234.50" in an
    // English locale.
    auto money = [](double v) { return QStringLiteral("$%L1").arg(v, 0, 'f', 2); };
    // Coordinates are relative to a 500-unit left margin, and y is the top of the text, so the
    // ascent moves it to the baseline.
    auto left = [&](qreal x, qreal y, const QString& t) { p.drawText(QPointF(500 + x, y + ascent), t); };
    // Ends the text at the right edge of a box w wide. With w = 0 the text ends at x.
    auto right = [&](qreal x, qreal w, qreal y, const QString& t) {
        p.drawText(QPointF(500 + x + w - metrics.horizontalAdvance(t), y + ascent), t);
    };
    // Draws the company block at the top edge y and returns where the next band starts, 1500 units
    // lower.
    auto pageHeader = [&](qreal y) {
        p.setFont(title);
        left(3469, y + 21, QStringLiteral("Invoice"));
        p.setFont(name);
        left(104, y + 781, QStringLiteral("Corvell Auto Repair"));
        p.setFont(block);
        left(104, y + 927, QStringLiteral("12 Main Street"));
        left(104, y + 1062, QStringLiteral("Springfield IL 62704"));
        left(104, y + 1198, QStringLiteral("Ph#:"));
        left(437, y + 1198, QStringLiteral("(217)555-0100"));
        left(1562, y + 1198, QStringLiteral("Fax#:"));
        left(1979, y + 1198, QStringLiteral("(217)555-0199"));
        p.setFont(body);
        left(5375, y + 635, QStringLiteral("Date:"));
        left(6104, y + 635, QStringLiteral("03/14/2024"));
        return y + 1500;
    };
    // Page one starts 500 units down, and the customer block and column titles sit below the
    // header.
    qreal y = pageHeader(500);
    left(73, y + 594, QStringLiteral("Ada Lovelace"));
    left(73, y + 823, QStringLiteral("7 Analytical Way"));
    left(73, y + 1052, QStringLiteral("Peoria IL 61602"));
    const std::pair<int, const char*> titles[] = {{31, "Product #"}, {1094, "Description"}, {3604, "Qty"},
                                                  {4208, "Amount"},  {5208, "Tax 1"},       {6073, "Tax 2"},
                                                  {6969, "Total"}};
    for (const auto& [x, t] : titles)
        left(x, y + 1719, QString::fromLatin1(t));
    p.drawLine(QPointF(531, y + 1906), QPointF(7903, y + 1906));
    // Line rows begin 1950 units below the header's end, so on page one they begin at 500 + 1500 +
    // 1950 = 3950.
    y += 1950;
    // The bottom edge is 11 inches less a 500-unit margin, which is 10500.
    const qreal bottom = 11000 - 500;
    for (const LineValues& l : lines) {
        // Each row is 200 tall. Page one takes (10500 - 3950) / 200 = 32 whole rows, and later
        // pages start at 2000 and take 42. So 100 lines split as 32 + 42 + 26.
        if (y + 200 > bottom) {
            writer.newPage();
            y = pageHeader(500);
        }
        left(31, y + 31, l.product);
        left(1094, y + 31, l.description);
        right(3292, 528, y + 31, QString::number(l.quantity));
        right(3906, 772, y + 31, money(l.price));
        right(4771, 772, y + 31, money(l.tax1));
        right(5635, 772, y + 31, money(l.tax2));
        right(6500, 772, y + 31, money(l.extended));
        y += 200;
    }
    // The totals block needs 1700 units. After 26 rows on page three, y is 7200 and 8900 fits, so
    // the invoice stays at three pages.
    if (y + 1700 > bottom) {
        writer.newPage();
        y = pageHeader(500);
    }
    const std::pair<int, const char*> totals[] = {{31, "Items Sub Total:"}, {531, "Credit:"}, {719, "Tax 1:"},
                                                  {896, "Tax 2:"}, {1073, "Total:"}, {1271, "Payments Received:"},
                                                  {1479, "Balance:"}};
    // Each label ends at x 6380. Each amount is right-aligned in an 835-wide box and always shows
    // $12.50.
    for (const auto& [dy, t] : totals) {
        right(6380, 0, y + dy, QString::fromLatin1(t));
        right(6437, 835, y + dy, money(12.5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A missing argument gives 15 runs. A non-numeric or negative one parses to 0 or less and
    // becomes 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    ContextReporter messages(reporter);

    {
        // Each part gets its own temporary directory and context, both removed when its block
        // ends.
        QTemporaryDir dir;
        DataContext data(catalog, dir.path(), messages);
        const std::vector<LineValues> lines = makeInvoice(data, 100);
        const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
        const QString rawPdf = dir.filePath(QStringLiteral("raw.pdf"));
        int pages = 0;
        // One of each first: fonts loaded, statements prepared.
        (void)printReportToPdf(data, invoiceReport(), enginePdf, &pages);
        // The raw side also draws once untimed, as its warm-up.
        rawInvoice(lines, rawPdf);
        std::vector<double> engine, raw, layout;
        // In each run the three kinds are timed one after another, so a slow spell of the shared
        // machine touches all of them.
        for (int i = 0; i < runs; ++i) {
            engine.push_back(timeMs([&] { (void)printReportToPdf(data, invoiceReport(), enginePdf); }));
            raw.push_back(timeMs([&] { rawInvoice(lines, rawPdf); }));
            // Runs only the view and the bands into page images, without writing a PDF, so its
            // median shows how much of the engine time comes before the PDF.
            layout.push_back(timeMs([&] { (void)runReport(data, invoiceReport()); }));
        }
        // A ratio above 1 means the engine is slower than the hand-drawn loop, by that factor.
        const double e = medianMs(engine), r = medianMs(raw);
        std::printf("3-page invoice (%d pages, 100 lines) to PDF, median of %d runs\n", pages, runs);
        std::printf("  engine (view, bands, PDF) %9.3f ms   raw QPdfWriter loop %8.3f ms   ratio %5.2f   (goal <= 3)\n",
                    e, r, e / r);
        std::printf("  of which view and bands into page images: %.3f ms\n", medianMs(layout));
    }
    {
        QTemporaryDir dir;
        DataContext data(catalog, dir.path(), messages);
        (void)makeInvoice(data, 5000);
        // Taken after the 5,000 records are written, so the before and after figures differ only
        // by the report run. VmHWM is the process's peak since it started, so it may come from
        // earlier work.
        const long rssBefore = statusKb("VmRSS:");
        HeadlessResult result;
        const double ms = timeMs([&] { result = runReport(data, invoiceReport()); });
        const long rssAfter = statusKb("VmRSS:");
        const long peak = statusKb("VmHWM:");
        qint64 imageBytes = 0;
        // Sums the byte size of each recorded page image, which holds only drawing commands.
        for (const QPicture& page : result.pages.pages)
            imageBytes += page.size();
        std::printf("5,000-line invoice to pages\n");
        std::printf("  %d pages in %.1f ms (%.3f ms a line)\n", result.pages.count(), ms, ms / 5000);
        std::printf("  memory: %ld kB before, %ld kB after, peak of the process %ld kB\n", rssBefore, rssAfter, peak);
        std::printf("  page images: %.1f kB in all, %.1f kB a page (drawing only, no records)\n", imageBytes / 1024.0,
                    imageBytes / 1024.0 / std::max(1, result.pages.count()));
    }
    return 0;
}
