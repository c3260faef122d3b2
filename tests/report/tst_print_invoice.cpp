// PrintInvoice2 read back from its PDF: the company, date and customer blocks,
// each line's columns, the totals block once after the last line, the page
// header on every page of a long invoice, a customer who is gone, an invoice
// without lines, and the procedure started by name.
#include "tests/report/document_fixture.h"

#include "framework/report/pdf_report.h"
#include "framework/report/preview_window.h"
#include "platform/day_date.h"
#include "sales/print_invoice.h"
#include "sales/sales_procedures.h"

#include <QAction>
#include <QFile>

using namespace corvell;
using namespace corvell::test;

namespace {

// One line item as the tests write it: amounts are passed as text and stored through the buffer's
// setValue, and the quantity as a number.
struct Line {
    const char* product;
    const char* description;
    int quantity;
    const char* price;
    const char* tax1;
    const char* tax2;
    const char* extended;
};

// Registering the sales procedures lets startedByName run "PrintInvoice2" by name; invoice holds
// the number that header last wrote.
struct Scene : DocumentScene {
    long long invoice = 0;

    Scene() { registerSalesProcedures(registry); }

    // The company record and a customer, as the invoice form reads them.
    void company(const QString& state = "IL")
    {
        // The state is a parameter so that cityStateAndZip can print the company with a blank
        // state.
        QVERIFY(add("Company", {{"COM:RECID", 1},
                                {"COM:NAME", "Corvell Auto Repair"},
                                {"COM:ADDRESS", "12 Main Street"},
                                {"COM:CITY", "Springfield"},
                                {"COM:STATE", state},
                                {"COM:ZIP", "62704"},
                                {"COM:PHONE", "(217)555-0100"},
                                {"COM:PHONE2", "(217)555-0199"},
                                {"COM:FAX", "(217)555-0000"}}));
    }
    void customer()
    {
        // No CST:NO is given: the file manager numbers the customer, and header reads that number
        // back from the buffer.
        QVERIFY(add("Customer", {{"CST:FNAME", "Ada"},
                                 {"CST:LNAME", "Lovelace"},
                                 {"CST:ADDRESS", "7 Analytical Way"},
                                 {"CST:CITY", "Peoria"},
                                 {"CST:STATE", "IL"},
                                 {"CST:ZIP", "61602"}}));
    }
    // The invoice, written as the form writes it before printing; the Invoice buffer keeps it.
    void header(double subtotal, double credit, double tax1, double tax2, double total, const QString& received,
                const QString& balance)
    {
        // INV:NAME holds text that the printed invoice must not show, which threeLines checks by
        // comparing every line.
        QVERIFY(add("Invoice", {{"INV:CSTNO", number("Customer", "CST:NO")},
                                {"INV:DATE", daydate::fromYmd(2024, 3, 14)},
                                {"INV:NAME", "Not printed"},
                                {"INV:SUBTOTAL", subtotal},
                                {"INV:CREDIT", credit},
                                {"INV:TAX1", tax1},
                                {"INV:TAX2", tax2},
                                {"INV:TOTAL", total},
                                {"INV:PAYMENTSRCVD", received},
                                {"INV:BALANCE", balance}}));
        // Read after the insert, so it is the number the file manager gave; the first invoice gets
        // 1.
        invoice = number("Invoice", "INV:NO");
    }
    void line(const Line& l, long long of = 0)
    {
        // An `of` of 0 means the invoice that header wrote; the invoice number is stored as text.
        QVERIFY(add("InvItem", {{"ITM:INVNO", QString::number(of ? of : invoice)},
                                {"ITM:PRDNO", l.product},
                                {"ITM:DESCRIPTION", l.description},
                                {"ITM:QUANTITY", l.quantity},
                                {"ITM:PRICE", l.price},
                                {"ITM:TAX1", l.tax1},
                                {"ITM:TAX2", l.tax2},
                                {"ITM:EXTENDED", l.extended}}));
    }
    // A second invoice whose lines sit among ours in the file.
    long long otherInvoice()
    {
        // add leaves the Invoice buffer holding the new record, and the report prints from that
        // buffer, so ours is copied first and put back once the other invoice's number has been
        // read.
        const RecordBuffer ours = buffer("Invoice");
        // Gives 0 when the add fails, which callers check.
        if (!add("Invoice", {{"INV:CSTNO", 1}, {"INV:SUBTOTAL", 1.0}}))
            return 0;
        const long long other = number("Invoice", "INV:NO");
        buffer("Invoice") = ours;
        return other;
    }
    QStringList print(ReportRun::State expected = ReportRun::State::Done)
    {
        const ReportRun::State state = printReportToPdf(ctx.data(), invoiceReport(), pdf);
        if (state != expected)
            qWarning("the run ended in state %d", int(state));
        // Only a Done run has a PDF to read; an expected NoRecords run returns an empty list
        // without a warning, and an unexpected state warns with its number and also returns empty.
        return state == expected && state == ReportRun::State::Done ? pdfPages(pdf) : QStringList();
    }
};

QStringList allLines(const QStringList& pages)
{
    // The lines of all pages in order, trimmed, with inner blanks collapsed to one.
    QStringList lines;
    for (const QString& p : pages)
        for (const QString& l : pageLines(p))
            lines << simplified(l);
    return lines;
}

int countOf(const QStringList& lines, const QString& start)
{
    // Counts lines that begin with the text, not lines that merely contain it.
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
}

}  // namespace

class TestPrintInvoice : public QObject {
    Q_OBJECT
private slots:
    void threeLines();
    void amountsAndSigns();
    void cityStateAndZip_data();
    void cityStateAndZip();
    void customerGonePrintsBlank();
    void invoiceWithoutLines();
    void longInvoiceRunsOverPages();
    void startedByName();
};

// One header, one customer block, three lines, one totals block; the lines of
// another invoice stay out; the invoice's own name block, its number and the
// company's fax are not printed.
void TestPrintInvoice::threeLines()
{
    Scene s;
    s.company();
    s.customer();
    s.header(42.5, 0, 3.4, 0.43, 46.33, "20.00", "26.33");
    // Made after header, so our invoice keeps number 1 while the other's lines can sit among ours.
    const long long other = s.otherInvoice();
    QVERIFY(other);
    s.line({"P-100", "Brake pads", 2, "7.50", "1.20", "0.15", "15.00"});
    // This line sits between two of ours in the file but belongs to the other invoice, so it must
    // not print.
    s.line({"X-1", "Someone else's", 1, "99.00", "0", "0", "99.00"}, other);
    s.line({"L-20", "Labour", 1, "25.00", "2.00", "0.25", "25.00"});
    s.line({"F-3", "Filter", 1, "2.50", "0.20", "0.03", "2.50"});
    const QStringList pages = s.print();
    QCOMPARE(pages.size(), 1);
    const QStringList lines = allLines(pages);
    // The whole list is compared, so a wrong order or any extra line fails the test; the number
    // after Fax# is COM:PHONE2, (217)555-0199.
    const QStringList expected{
        "Invoice",
        "Invoice #: 1",
        "Date: 03/14/2024",
        "Corvell Auto Repair",
        "12 Main Street",
        "Springfield IL 62704",
        "Ph#: (217)555-0100 Fax#: (217)555-0199",
        "Ada Lovelace",
        "7 Analytical Way",
        "Peoria IL 61602",
        "Product # Description Qty Amount Tax 1 Tax 2 Total",
        "P-100 Brake pads 2 $7.50 $1.20 $0.15 $15.00",
        "L-20 Labour 1 $25.00 $2.00 $0.25 $25.00",
        "F-3 Filter 1 $2.50 $0.20 $0.03 $2.50",
        "Items Sub Total: $42.50",
        "Environment Fee: $0.00",
        "Shop Fees: $0.00",
        "Credit: $0.00",
        "Tax 1: $3.40",
        "Tax 2: $0.43",
        "Total: $46.33",
        "Payments Received: $20.00",
        "Balance: $26.33",
        "Page 1 of 1",
    };
    QCOMPARE(lines, expected);
    // The run raised no message.
    QVERIFY(s.presenter->messages().isEmpty());
}

// A credit shows as dollars and cents; a negative total keeps its minus.
void TestPrintInvoice::amountsAndSigns()
{
    Scene s;
    s.company();
    s.customer();
    // A tax 2 of 0 prints as $0.00, and a total of -2.3 becomes $-2.30, with the minus after the
    // dollar sign.
    s.header(2.5, 5.0, 0.2, 0, -2.3, "0", "-2.30");
    s.line({"F-3", "Filter", 1, "2.50", "0.20", "0", "2.50"});
    const QStringList lines = allLines(s.print());
    QVERIFY(lines.contains("Credit: $5.00"));
    QVERIFY(lines.contains("Total: $-2.30"));
    QVERIFY(lines.contains("Balance: $-2.30"));
    QVERIFY(lines.contains("F-3 Filter 1 $2.50 $0.20 $0.00 $2.50"));
}

void TestPrintInvoice::cityStateAndZip_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("local");
    // local is what the per-line step stores in COM_CSZ; shown is the same line after simplified
    // collapses its blanks.
    QTest::addColumn<QString>("shown");

    QTest::newRow("all three") << "IL" << "Springfield IL 62704" << "Springfield IL 62704";
    // The blank between city and the empty state and the blank before the zip make the two blanks
    // in a row.
    QTest::newRow("blank state leaves two blanks") << "" << "Springfield  62704" << "Springfield 62704";
}

void TestPrintInvoice::cityStateAndZip()
{
    QFETCH(QString, state);
    QFETCH(QString, local);
    QFETCH(QString, shown);
    Scene s;
    s.company(state);
    s.customer();
    s.header(2.5, 0, 0, 0, 2.5, "0", "2.50");
    // The per-line step builds the line exactly.
    ReportValues values(s.ctx.data(), invoiceReport().locals);
    invoiceReport().perRecord(values);
    QCOMPARE(values.local(u"COM_CSZ"), local);
    QCOMPARE(values.local(u"CUS_CSZ"), QStringLiteral("Peoria IL 61602"));
    QCOMPARE(values.local(u"CUSTOMERNAME"), QStringLiteral("Ada Lovelace"));
    // The line is added only after the step is checked; the printed PDF must then show the
    // collapsed form.
    s.line({"F-3", "Filter", 1, "2.50", "0", "0", "2.50"});
    QVERIFY(allLines(s.print()).contains(shown));
}

// The form found no customer: its buffer is blank, and so is the block.
void TestPrintInvoice::customerGonePrintsBlank()
{
    Scene s;
    s.company();
    s.customer();
    s.header(2.5, 0, 0, 0, 2.5, "0", "2.50");
    // header has already read the customer's number, so only the buffer that the report reads from
    // is emptied.
    s.buffer("Customer").clear();
    s.line({"F-3", "Filter", 1, "2.50", "0", "0", "2.50"});
    const QStringList lines = allLines(s.print());
    // With the customer lines gone, the phone line at index 6 is followed directly by the column
    // titles.
    QCOMPARE(lines.mid(6, 2), (QStringList{"Ph#: (217)555-0100 Fax#: (217)555-0199",
                                           "Product # Description Qty Amount Tax 1 Tax 2 Total"}));
    QVERIFY(!lines.join(u' ').contains(u"Lovelace"));
    QVERIFY(lines.contains("F-3 Filter 1 $2.50 $0.00 $0.00 $2.50"));
}

void TestPrintInvoice::invoiceWithoutLines()
{
    Scene s;
    s.company();
    s.customer();
    // Made before header here, so the other invoice is numbered first; the copy put back is the
    // Invoice buffer as it was before any add.
    const long long other = s.otherInvoice();
    s.header(0, 0, 0, 0, 0, "0", "0");
    s.line({"X-1", "Someone else's", 1, "99.00", "0", "0", "99.00"}, other);
    // Only the other invoice has a line, so the run ends in NoRecords.
    QVERIFY(s.print(ReportRun::State::NoRecords).isEmpty());
    // The presenter recorded message 25 alone, and no PDF file was left.
    QCOMPARE(s.presenter->numbers(), QList<int>{25});
    QVERIFY(!QFile::exists(s.pdf));
}

// A hundred lines: the page header on every page, the customer block once
// before the first line, the column titles and "Page N of M" on every page,
// the totals once after the last, every line in order.
void TestPrintInvoice::longInvoiceRunsOverPages()
{
    Scene s;
    s.company();
    s.customer();
    // The hundred prices, 1.00 to 100.00, sum to 5050.
    s.header(5050, 0, 0, 0, 5050, "0", "5050.00");
    for (int i = 1; i <= 100; ++i) {
        // Products get three digits, P-001 to P-100, matching the pattern that the check below
        // builds.
        const QByteArray product = QStringLiteral("P-%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
        // Line holds only pointers, so the text lives in these arrays until the line call at the
        // end of this pass returns.
        const QByteArray price = QByteArray::number(i) + ".00";
        s.line({product.constData(), "Part", 1, price.constData(), "0", "0", price.constData()});
    }
    const QStringList pages = s.print();
    QCOMPARE(pages.size(), 3);
    // next follows the product numbers across all pages, so a line that is missing, repeated or
    // out of order breaks the match.
    int next = 1;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList lines = allLines({pages[p]});
        // Every page starts with the same seven lines of the page header.
        QCOMPARE(lines.mid(0, 7), (QStringList{"Invoice", "Invoice #: 1", "Date: 03/14/2024", "Corvell Auto Repair",
                                              "12 Main Street", "Springfield IL 62704",
                                              "Ph#: (217)555-0100 Fax#: (217)555-0199"}));
        QCOMPARE(countOf(lines, "Ada Lovelace"), p == 0 ? 1 : 0);
        QCOMPARE(countOf(lines, "Product # Description Qty Amount Tax 1 Tax 2 Total"), 1);
        QCOMPARE(lines.last(), QStringLiteral("Page %1 of 3").arg(p + 1));
        QCOMPARE(countOf(lines, "Items Sub Total:"), p == pages.size() - 1 ? 1 : 0);
        for (const QString& l : lines) {
            if (!l.startsWith(u"P-"))
                continue;
            QCOMPARE(l, QStringLiteral("P-%1 Part 1 $%2.00 $0.00 $0.00 $%2.00").arg(next, 3, 10, QLatin1Char('0')).arg(next));
            ++next;
        }
    }
    QCOMPARE(next, 101);
    // The subtotal prints with a thousands separator.
    QVERIFY(allLines(pages).contains("Items Sub Total: $5,050.00"));
}

// The form starts it by name: progress window, then the preview; the progress
// window keeps its position under the procedure's name.
void TestPrintInvoice::startedByName()
{
    Scene s;
    s.company();
    s.customer();
    s.header(2.5, 0, 0, 0, 2.5, "0", "2.50");
    s.line({"F-3", "Filter", 1, "2.50", "0", "0", "2.50"});
    QList<Response> responses;
    // The run is started through the context by name, and its responses are collected by the
    // callback.
    s.ctx.run("PrintInvoice2", Request::None, [&](Response r) { responses << r; });
    // Waits up to five seconds for the preview window to appear.
    QVERIFY(QTest::qWaitFor([&] { return s.window(PreviewWindow::kSection) != nullptr; }, 5000));
    auto* preview = qobject_cast<PreviewWindow*>(s.window(PreviewWindow::kSection));
    QCOMPARE(preview->pages().count(), 1);
    preview->findChild<QAction*>("Exit")->trigger();
    settle();
    // Leaving the preview through Exit ends the run with a single Cancelled response.
    QCOMPARE(responses, QList<Response>{Response::Cancelled});
    QVERIFY(s.settings->contains("PrintInvoice2", "XPos"));
}

QTEST_MAIN(TestPrintInvoice)
#include "tst_print_invoice.moc"
