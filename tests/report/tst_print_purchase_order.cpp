// PrintPurchaseOrder2 read back from its PDF: the company and order blocks,
// the vendor and ship-to blocks, each line's columns, the totals once after
// the last line (the core charges inside the total only), a vendor who is
// gone, an order without lines, and the procedure started by name.
#include "tests/report/document_fixture.h"

#include "framework/report/pdf_report.h"
#include "framework/report/preview_window.h"
#include "platform/day_date.h"
#include "purchasing/print_purchase_order.h"

#include <QAction>
#include <QFile>

using namespace corvell;
using namespace corvell::test;

namespace {

// Prices, extended amounts and totals are doubles, while the two taxes are text, as the add call
// passes them.
struct Line {
    const char* product;
    const char* description;
    int qty;
    double price;
    double extended;
    const char* tax1;
    const char* tax2;
    double total;
};

struct Scene : DocumentScene {
    // Only PrintPurchaseOrder2 is registered, which startedByName runs by name.
    Scene() { registry.add("PrintPurchaseOrder2", &makePrintPurchaseOrder2); }

    void company()
    {
        // No COM:FAX is set; the printed Fax# shows COM:PHONE2.
        QVERIFY(add("Company", {{"COM:RECID", 1},
                                {"COM:NAME", "Corvell Auto Repair"},
                                {"COM:ADDRESS", "12 Main Street"},
                                {"COM:CITY", "Springfield"},
                                {"COM:STATE", "IL"},
                                {"COM:ZIP", "62704"},
                                {"COM:PHONE", "(217)555-0100"},
                                {"COM:PHONE2", "(217)555-0199"}}));
    }
    QString vendor()
    {
        // VEN:VENDORID is left out so the file manager assigns it; the id is then read back from
        // the buffer.
        if (!add("Vendor", {{"VEN:VENDORNAME", "Acme Parts Co"},
                            {"VEN:ADDRESS", "500 Congress Ave"},
                            {"VEN:CITY", "Austin"},
                            {"VEN:STATE", "TX"},
                            {"VEN:ZIP", "78701"}}))
            return {};
        return buffer("Vendor").value(u"VEN:VENDORID").toString();
    }
    // The order as the form writes it before printing, renumbered to `number`; the PurHead buffer keeps it.
    void order(int number, const QString& vendorId, const QString& core = "0", double total = 135)
    {
        // PUR:DATE is stored as the text of its day number; the date prints as 03/14/2024.
        QVERIFY(add("PurHead", {{"PUR:VENDORID", vendorId},
                                {"PUR:DATE", QString::number(daydate::fromYmd(2024, 3, 14))},
                                {"PUR:SHIPTONAME", "Receiving Dock"},
                                {"PUR:SHIPTOCOMPANYNAME", "Northside Garage"},
                                {"PUR:SHIPTOSTREET", "9 Depot Road"},
                                {"PUR:SHIPTOCSZ", "Springfield IL 62702"},
                                {"PUR:SHIPTOPHONE", "(217)555-0142"},
                                {"PUR:REQUISTIONER", "Jane Doe"},
                                {"PUR:SHIPVIA", "Freight"},
                                {"PUR:TERMS", "Net 30"},
                                {"PUR:FOB_POINT", "Origin"},
                                {"PUR:SUBTOTAL", "100.00"},
                                {"PUR:SALESTAX", "8.25"},
                                {"PUR:SHIP_HANDLE", "10.00"},
                                {"PUR:OTHER", "1.75"},
                                {"PUR:CORECHARGES", core},
                                {"PUR:HEADERTOTAL", total}}));
        // add numbers the order itself, so the wanted number overwrites it in the buffer and is
        // written back by an update, which must succeed.
        QVERIFY(buffer("PurHead").setValue(u"PUR:ORDERNO", number));
        QCOMPARE(ctx.data().relation(u"PurHead").update(), Level::Benign);
    }
    void line(const Line& l, int order)
    {
        // The order number goes into PIT:ORDETNO as text.
        QVERIFY(add("PurItems", {{"PIT:ORDETNO", QString::number(order)},
                                 {"PIT:PRODUCTNO", l.product},
                                 {"PIT:DESCRIPTION", l.description},
                                 {"PIT:QTY", l.qty},
                                 {"PIT:PRICE", l.price},
                                 {"PIT:EXTENDED", l.extended},
                                 {"PIT:TAX1", l.tax1},
                                 {"PIT:TAX2", l.tax2},
                                 {"PIT:TOTAL", l.total}}));
    }
    QStringList print()
    {
        // A run that does not end in Done gives an empty list.
        if (printReportToPdf(ctx.data(), purchaseOrderReport(), pdf) != ReportRun::State::Done)
            return {};
        QStringList lines;
        for (const QString& p : pdfPages(pdf))
            for (const QString& l : pageLines(p))
                lines << simplified(l);
        return lines;
    }
};

int countWith(const QStringList& lines, const QString& text)
{
    // Counts lines that contain the text anywhere, so a count of 1 also shows the text appears on
    // no other line.
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

}  // namespace

class TestPrintPurchaseOrder : public QObject {
    Q_OBJECT
private slots:
    void twoLines();
    void coreChargesAreInTheTotalOnly();
    void vendorGonePrintsBlank();
    void orderWithoutLines();
    void startedByName();
};

// One header, one vendor and ship-to block, two lines, one totals block; order
// 42 prints as 42 after "PO #:", a quantity of 3 as 3, the vendor's city,
// state and zip on one line under its address.
void TestPrintPurchaseOrder::twoLines()
{
    Scene s;
    s.company();
    const QString vendor = s.vendor();
    QVERIFY(!vendor.isEmpty());
    s.order(42, vendor);
    s.line({"A-1", "Alternator", 3, 30.0, 90.0, "7.43", "0.90", 98.33}, 42);
    // This line belongs to order 41 and sits between the two lines of order 42.
    s.line({"X-9", "Another order's", 1, 5.0, 5.0, "0", "0", 5.0}, 41);
    s.line({"B-2", "Belt", 1, 10.0, 10.0, "0.82", "0.10", 10.92}, 42);
    const QStringList lines = s.print();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("Purchase Order"));
    QCOMPARE(countWith(lines, "Purchase Order"), 1);
    QCOMPARE(lines[1], QStringLiteral("PO #: 42"));
    QCOMPARE(lines[2], QStringLiteral("Date: 03/14/2024"));
    // The vendor and ship-to blocks stand side by side, so after simplified each of their rows
    // reads as one line with the vendor's part first.
    for (const char* text : {"Corvell Auto Repair", "Requisitioner: Jane Doe", "12 Main Street", "Ship Via: Freight",
                             "Springfield IL 62704", "Terms: Net 30", "F.O.B. Point: Origin",
                             "Ph#: (217)555-0100 Fax#: (217)555-0199", "Ship To:", "Receiving Dock",
                             "Acme Parts Co Northside Garage", "500 Congress Ave 9 Depot Road",
                             "Austin TX 78701 Springfield IL 62702", "(217)555-0142",
                             "Product # Description Qty Amount Extended Tax 1 Tax 2 Total",
                             "A-1 Alternator 3 $30.00 $90.00 $7.43 $0.90 $98.33",
                             "B-2 Belt 1 $10.00 $10.00 $0.82 $0.10 $10.92", "Sub Total: $100.00", "Sales Tax: $8.25",
                             "Shipping + Handling: $10.00", "Other: $1.75", "Total: $135.00"})
        QVERIFY2(countWith(lines, QString::fromLatin1(text)) == 1, text);
    QCOMPARE(countWith(lines, "X-9"), 0);
    // The total is the last line before the page footer.
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("Total: $135.00"));
    QCOMPARE(lines.last(), QStringLiteral("Page 1 of 1"));
    QVERIFY(s.presenter->messages().isEmpty());
}

// Core charges of 15.00 have no line of their own; the total is 15.00 more
// than the four amounts above it.
void TestPrintPurchaseOrder::coreChargesAreInTheTotalOnly()
{
    Scene s;
    s.company();
    // 100.00 + 8.25 + 10.00 + 1.75 is 120.00; the total of 135 carries the 15.00 core charges on
    // top.
    s.order(7, s.vendor(), "15.00", 135);
    s.line({"A-1", "Alternator", 1, 100.0, 100.0, "8.25", "0", 108.25}, 7);
    const QStringList lines = s.print();
    // The five lines that end just above the last one.
    const QStringList totals = lines.mid(lines.size() - 6, 5);  // above "Page 1 of 1"
    QCOMPARE(totals, (QStringList{"Sub Total: $100.00", "Sales Tax: $8.25", "Shipping + Handling: $10.00",
                                  "Other: $1.75", "Total: $135.00"}));
    // No line carries 15.00, so the core charges print nowhere on their own.
    QCOMPARE(countWith(lines, "15.00"), 0);
}

void TestPrintPurchaseOrder::vendorGonePrintsBlank()
{
    Scene s;
    s.company();
    // NOSUCH names no vendor, and vendor() is never called, so the Vendor buffer stays empty.
    s.order(3, "NOSUCH");
    s.line({"A-1", "Alternator", 1, 30.0, 30.0, "0", "0", 30.0}, 3);
    const QStringList lines = s.print();
    QVERIFY(countWith(lines, "Northside Garage") == 1);
    QCOMPARE(countWith(lines, "Acme"), 0);
    // The vendor's city line is blank: the ship-to's stands alone.
    QVERIFY(lines.contains("Springfield IL 62702"));
    QVERIFY(lines.contains("A-1 Alternator 1 $30.00 $30.00 $0.00 $0.00 $30.00"));
}

void TestPrintPurchaseOrder::orderWithoutLines()
{
    Scene s;
    s.company();
    s.order(5, s.vendor());
    // The only line belongs to order 6, not to order 5.
    s.line({"A-1", "Alternator", 1, 30.0, 30.0, "0", "0", 30.0}, 6);
    // printReportToPdf is called directly because print would hide the state; the run ends in
    // NoRecords.
    QCOMPARE(printReportToPdf(s.ctx.data(), purchaseOrderReport(), s.pdf), ReportRun::State::NoRecords);
    // The presenter recorded message 25 alone, and no PDF was written.
    QCOMPARE(s.presenter->numbers(), QList<int>{25});
    QVERIFY(!QFile::exists(s.pdf));
}

void TestPrintPurchaseOrder::startedByName()
{
    Scene s;
    s.company();
    s.order(8, s.vendor());
    s.line({"A-1", "Alternator", 1, 30.0, 30.0, "0", "0", 30.0}, 8);
    QList<Response> responses;
    // Started by name through the context; the callback gathers the responses.
    s.ctx.run("PrintPurchaseOrder2", Request::None, [&](Response r) { responses << r; });
    QVERIFY(QTest::qWaitFor([&] { return s.window(PreviewWindow::kSection) != nullptr; }, 5000));
    // Exit on the preview ends the run.
    s.window(PreviewWindow::kSection)->findChild<QAction*>("Exit")->trigger();
    settle();
    QCOMPARE(responses, QList<Response>{Response::Cancelled});
    // The progress window's position is saved as XPos under the procedure's name.
    QVERIFY(s.settings->contains("PrintPurchaseOrder2", "XPos"));
}

QTEST_MAIN(TestPrintPurchaseOrder)
#include "tst_print_purchase_order.moc"
