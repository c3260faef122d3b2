// Whole days at the counter, from a new installation's first start to the
// printed page: the company named at the first start and completed in the
// company window, a customer, an employee and a vendor entered through their
// windows, an invoice and a purchase order written through their forms and
// printed from them, and the PDF read back with pdftotext, every amount and
// the company block checked. Nothing is put in a file or a buffer by the test:
// every record comes from the windows a person uses.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/entry/picture_edit.h"
#include "framework/report/preview_window.h"
#include "framework/report/printer_access.h"
#include "framework/window/window_manager.h"
#include "tests/support/program_scene.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace corvell;

namespace {

// Lets deferred deletes and queued calls run, as the scene's helpers do.
void settle() { test::ProgramScene::settle(); }

// The program on a new data directory, its messages scripted, Save As answered.
struct Day : test::ProgramScene {
    QString saved;      // the PDF Save As wrote
    QString offered;    // the file Save As offered

    Day()
    {
        printerAccess() = defaultPrinterAccess();
        printerAccess().askSaveFile = [this](QWidget*, const QString& suggestion, std::function<void(const QString&)> done) {
            offered = suggestion;
            done(saved);
        };
    }
    ~Day() { printerAccess() = defaultPrinterAccess(); }

    // Types over an entry and leaves it with Tab, as a person does.
    [[nodiscard]] bool type(const QString& procedure, const QString& name, const QString& text)
    {
        auto* e = control<PictureEdit>(procedure, name);
        if (!e) {
            qWarning("type: no %s in %s", qPrintable(name), qPrintable(procedure));
            return false;
        }
        e->setFocus();
        e->selectAll();
        if (!e->inputMask().isEmpty())
            e->setCursorPosition(0);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        return true;
    }
    [[nodiscard]] bool typeAll(const QString& procedure, const QList<std::pair<QString, QString>>& entries)
    {
        for (const auto& [name, text] : entries)
            if (!type(procedure, name, text))
                return false;
        return true;
    }
    QString shown(const QString& procedure, const QString& name) const
    {
        auto* e = control<PictureEdit>(procedure, name);
        return e ? e->text().trimmed() : QStringLiteral("<none>");
    }
    // Waits for the preview the print button started, saves it as PDF and leaves it; the PDF's text.
    QString printedText(const QString& path)
    {
        saved = path;
        if (!QTest::qWaitFor([this] { return window(PreviewWindow::kSection) != nullptr; }, 10000))
            return QStringLiteral("<no preview>");
        WindowManager* preview = window(PreviewWindow::kSection);
        preview->findChild<QAction*>("SaveAs")->trigger();
        settle();
        preview->findChild<QAction*>("Exit")->trigger();
        settle();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("<no text>");
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

// The lines of a printed text, blanks inside each collapsed, empty ones dropped.
QStringList lines(const QString& text)
{
    QStringList out;
    for (const QString& l : text.split(u'\n'))
        if (!l.simplified().isEmpty())
            out << l.simplified();
    return out;
}

// The first printed line that holds `text`; -1 when none does.
int lineWith(const QStringList& printed, const QString& text)
{
    for (int i = 0; i < printed.size(); ++i)
        if (printed[i].contains(text))
            return i;
    return -1;
}

// Completes the company the first start named: address, phones, rates and fees.
void completeCompany(Day& day)
{
    QVERIFY(day.toolbar("BrowseCompany"));
    QVERIFY(day.press("BrowseCompany", "CHANGE:2"));
    QCOMPARE(day.shown("UpdateCompany", "COM:NAME"), QStringLiteral("Hill Country Repair"));
    QVERIFY(day.typeAll("UpdateCompany", {{"COM:ADDRESS", "12 Oak St"}, {"COM:CITY", "Austin"}, {"COM:STATE", "TX"},
                                          {"COM:ZIP", "78701"}, {"COM:PHONE", "5125550100"},
                                          {"COM:PHONE2", "5125550199"}, {"COM:TAXRATE1", "0.0725"},
                                          {"COM:TAXRATE2", "0.01"}, {"COM:ENVFEES", "2.50"}, {"COM:SFEES", "1.00"}}));
    QVERIFY(day.press("UpdateCompany", "OK"));
    QVERIFY(!day.window("UpdateCompany"));
    QVERIFY(day.press("BrowseCompany", "CLOSE"));
}

}  // namespace

class TestWalks : public QObject {
    Q_OBJECT
private slots:
    void invoiceFromTheToolbarToPaper();
    void purchaseOrderFromTheToolbarToPaper();
};

// A customer and an employee entered, an invoice with a customer typed and
// looked up, an employee, a return, a line not taxed at rate 1, two payments
// and a credit; printed from the form.
void TestWalks::invoiceFromTheToolbarToPaper()
{
    Day day;
    QVERIFY(day.firstStart("Hill Country Repair"));
    completeCompany(day);
    QVERIFY(!QTest::currentTestFailed());

    QVERIFY(day.toolbar("BrowseCustomer"));
    QVERIFY(day.press("BrowseCustomer", "INSERT:3"));
    QVERIFY(day.typeAll("UpdateCustomer", {{"CST:NO", "40"}, {"CST:FNAME", "Ann"}, {"CST:LNAME", "Carter"},
                                           {"CST:ADDRESS", "7 Elm Rd"}, {"CST:CITY", "Austin"}, {"CST:STATE", "TX"},
                                           {"CST:ZIP", "78702"}}));
    QVERIFY(day.press("UpdateCustomer", "OK"));
    QVERIFY(!day.window("UpdateCustomer"));
    QVERIFY(day.press("BrowseCustomer", "CLOSE"));

    QVERIFY(day.toolbar("BrowseEmployee"));
    QVERIFY(day.press("BrowseEmployee", "INSERT:3"));
    QVERIFY(day.typeAll("UpdateEmployee", {{"EMP:FNAME", "Eve"}, {"EMP:LNAME", "Evans"}}));
    const QString employee = day.shown("UpdateEmployee", "EMP:EMPID");  // numbered by the file
    QVERIFY(!employee.isEmpty());
    QVERIFY(day.press("UpdateEmployee", "OK"));
    QVERIFY(!day.window("UpdateEmployee"));
    QVERIFY(day.press("BrowseEmployee", "CLOSE"));

    QVERIFY(day.toolbar("BrowseInvoice"));
    QVERIFY(day.press("BrowseInvoice", "INSERT:2"));
    QVERIFY(day.window("UpdateInvoice"));
    const QString number = day.shown("UpdateInvoice", "INV:NO:2");
    // A number typed that is not on file: the customer list opens and the customer is chosen there.
    QVERIFY(day.type("UpdateInvoice", "INV:CSTNO", "41"));
    QVERIFY(day.window("SelectCustomer"));
    QVERIFY(day.press("SelectCustomer", "SELECT:2"));
    QCOMPARE(day.shown("UpdateInvoice", "INV:CSTNO"), QStringLiteral("40"));
    // The employee chosen in the employee list.
    QVERIFY(day.press("UpdateInvoice", "CALLLOOKUP:2"));
    QVERIFY(day.window("BrowseEmployee"));
    QVERIFY(day.press("BrowseEmployee", "SELECT:2"));
    QCOMPARE(day.shown("UpdateInvoice", "INV:EMPID"), employee);
    QCOMPARE(day.shown("UpdateInvoice", "EMPLOYEENAME"), QStringLiteral("Eve Evans"));

    struct Line {
        const char* product;
        const char* description;
        const char* quantity;
        const char* price;
        bool noTax1;
    };
    const Line sold[] = {
        {"OIL", "Motor oil", "3", "20.00", false},     // 60.00, taxes 4.35 and 0.60
        {"FILTER", "Return: filter", "-1", "7.99", false},  // -7.99, taxes -0.58 and -0.08
        {"LABOR", "Labour, not taxed at rate 1", "2", "45.00", true},  // 90.00, taxes 0 and 0.90
    };
    for (const Line& l : sold) {
        QVERIFY(day.press("UpdateInvoice", "INSERT"));
        QVERIFY(day.window("UpdateInvItem"));
        QVERIFY(day.typeAll("UpdateInvItem", {{"ITM:PRDNO", l.product}, {"ITM:DESCRIPTION", l.description},
                                              {"ITM:QUANTITY", l.quantity}, {"ITM:PRICE", l.price}}));
        if (l.noTax1)
            QTest::mouseClick(day.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_1"), Qt::LeftButton);
        QVERIFY(day.press("UpdateInvItem", "OK"));
        QVERIFY2(!day.window("UpdateInvItem"), qPrintable(day.presenter->messages().value(0).text));
    }
    // Two payments typed in place.
    auto* payments = day.control<BrowseView>("UpdateInvoice", "LIST:2");
    auto* model = qobject_cast<BrowseModel*>(payments->model());
    for (const auto& [method, amount] : {std::pair{"CASH", "100.00"}, std::pair{"CHECK", "40.00"}}) {
        QVERIFY(day.press("UpdateInvoice", "INSERT:2"));
        const int row = model->openRow();
        QVERIFY(row >= 0);
        auto cell = [&](int c) { return qobject_cast<PictureEdit*>(payments->indexWidget(model->index(row, c))); };
        QVERIFY(cell(0) && cell(1));
        cell(0)->setFocus();
        QTest::keyClicks(cell(0), method);
        cell(1)->setFocus();
        cell(1)->selectAll();
        QTest::keyClicks(cell(1), amount);
        QTest::keyClick(cell(1), Qt::Key_Return);
        settle();
    }
    QVERIFY(day.type("UpdateInvoice", "INV:CREDIT", "5.00"));
    // 142.01 + 3.77 + 1.42 + fees 2.50 and 1.00 - credit 5.00; 140.00 paid.
    QCOMPARE(day.shown("UpdateInvoice", "INV:TOTAL"), QStringLiteral("$145.70"));
    QCOMPARE(day.shown("UpdateInvoice", "INV:BALANCE"), QStringLiteral("$5.70"));
    QVERIFY2(day.presenter->messages().isEmpty(), qPrintable(day.presenter->messages().value(0).text));

    QVERIFY(day.press("UpdateInvoice", "BUTTON11"));
    const QString text = day.printedText(day.dir.filePath("invoice.pdf"));
    QCOMPARE(day.offered, QDir(documentsFolder()).filePath("Invoice " + number + ".pdf"));
    const QStringList printed = lines(text);
    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    const QStringList expected{
        "Invoice",
        "Invoice #: " + number,
        "Date: " + today,
        "Hill Country Repair",
        "12 Oak St",
        "Austin TX 78701",
        "Ph#: (512)555-0100 Fax#: (512)555-0199",
        "Ann Carter",
        "7 Elm Rd",
        "Austin TX 78702",
        "Product # Description Qty Amount Tax 1 Tax 2 Total",
        "OIL Motor oil 3 $20.00 $4.35 $0.60 $60.00",
        "FILTER Return: filter -1 $7.99 $-0.58 $-0.08 $-7.99",
        "LABOR Labour, not taxed at rate 1 2 $45.00 $0.00 $0.90 $90.00",
        "Items Sub Total: $142.01",
        "Environment Fee: $2.50",
        "Shop Fees: $1.00",
        "Credit: $5.00",
        "Tax 1: $3.77",
        "Tax 2: $1.42",
        "Total: $145.70",
        "Payments Received: $140.00",
        "Balance: $5.70",
        "Page 1 of 1",
    };
    QCOMPARE(printed, expected);
    QVERIFY(day.window("UpdateInvoice"));
    QVERIFY(day.press("UpdateInvoice", "OK"));
    QVERIFY(!day.window("UpdateInvoice"));
    QVERIFY2(day.presenter->messages().isEmpty(), qPrintable(day.presenter->messages().value(0).text));
    day.program->frame()->close();
}

// A vendor entered, an order of two lines with shipping and other charges,
// printed from the order form.
void TestWalks::purchaseOrderFromTheToolbarToPaper()
{
    Day day;
    QVERIFY(day.firstStart("Hill Country Repair"));
    completeCompany(day);
    QVERIFY(!QTest::currentTestFailed());

    QVERIFY(day.toolbar("BrowseVendors"));
    QVERIFY(day.press("BrowseVendors", "INSERT:3"));
    QVERIFY(day.typeAll("UpdateVendor", {{"VEN:VENDORID", "1"}, {"VEN:VENDORNAME", "Acme Supply"},
                                         {"VEN:ADDRESS", "500 Congress Ave"}, {"VEN:CITY", "Austin"},
                                         {"VEN:STATE", "TX"}, {"VEN:ZIP", "78701"}}));
    QVERIFY(day.press("UpdateVendor", "OK"));
    QVERIFY2(!day.window("UpdateVendor"), qPrintable(day.presenter->messages().value(0).text));
    QVERIFY(day.press("BrowseVendors", "CLOSE"));

    QVERIFY(day.toolbar("BrowsePurchOrds"));
    QVERIFY(day.press("BrowsePurchOrds", "INSERT:3"));
    QVERIFY(day.window("UpdatePurHead"));
    const QString number = day.shown("UpdatePurHead", "PUR:ORDERNO");
    // The first order of the day has no vendor: the vendor list opens, and the vendor is chosen there.
    QVERIFY(day.window("BrowseVendors"));
    QVERIFY(day.press("BrowseVendors", "SELECT:2"));
    QCOMPARE(day.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("1"));
    QVERIFY(day.typeAll("UpdatePurHead", {{"PUR:REQUISTIONER", "Dana"},
                                          {"PUR:SHIPVIA", "Freight"}, {"PUR:TERMS", "Net 30"},
                                          {"PUR:FOB_POINT", "Origin"}}));
    QCOMPARE(day.shown("UpdatePurHead", "VEN:VENDORNAME"), QStringLiteral("Acme Supply"));
    const QList<QList<std::pair<QString, QString>>> bought = {
        {{"PIT:PRODUCTNO", "BRK-100"}, {"PIT:DESCRIPTION", "Brake pads"}, {"PIT:PRICE", "50.00"}, {"PIT:QTY", "2"}},
        {{"PIT:PRODUCTNO", "FLT-7"}, {"PIT:DESCRIPTION", "Filter"}, {"PIT:PRICE", "12.50"}, {"PIT:QTY", "3"}},
    };
    for (const auto& line : bought) {
        QVERIFY(day.press("UpdatePurHead", "INSERT"));
        QVERIFY(day.window("UpdatePurItems"));
        QVERIFY(day.typeAll("UpdatePurItems", line));
        QVERIFY(day.press("UpdatePurItems", "OK"));
        QVERIFY2(!day.window("UpdatePurItems"), qPrintable(day.presenter->messages().value(0).text));
    }
    QVERIFY(day.typeAll("UpdatePurHead", {{"PUR:SHIP_HANDLE", "10.00"}, {"PUR:OTHER", "1.75"}}));
    QCOMPARE(day.shown("UpdatePurHead", "PUR:HEADERTOTAL"), QStringLiteral("$160.60"));
    QVERIFY2(day.presenter->messages().isEmpty(), qPrintable(day.presenter->messages().value(0).text));

    QVERIFY(day.press("UpdatePurHead", "BUTTON1"));
    const QString text = day.printedText(day.dir.filePath("order.pdf"));
    QCOMPARE(day.offered, QDir(documentsFolder()).filePath("Purchase Order " + number + ".pdf"));
    const QStringList printed = lines(text);
    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    for (const QString& l : QStringList{"Purchase Order", "PO #: " + number, "Date: " + today, "Hill Country Repair",
                             "Requisitioner: Dana", "12 Oak St", "Ship Via: Freight", "Austin TX 78701",
                             "Terms: Net 30", "F.O.B. Point: Origin", "Ph#: (512)555-0100 Fax#: (512)555-0199",
                             "Acme Supply", "500 Congress Ave", "Product # Description Qty Amount Extended Tax 1 Tax 2 Total",
                             "BRK-100 Brake pads 2 $50.00 $100.00 $7.25 $1.00 $108.25",
                             "FLT-7 Filter 3 $12.50 $37.50 $2.72 $0.38 $40.60", "Sub Total: $137.50",
                             "Sales Tax: $11.35", "Shipping + Handling: $10.00", "Other: $1.75", "Total: $160.60",
                             "Page 1 of 1"})
        QVERIFY2(lineWith(printed, l) >= 0, qPrintable(l + "\n---\n" + printed.join(u'\n')));
    // The company heads the page, above the vendor's block.
    QVERIFY(lineWith(printed, "Hill Country Repair") < lineWith(printed, "Acme Supply"));
    QCOMPARE(printed.last(), QStringLiteral("Page 1 of 1"));
    QVERIFY(day.press("UpdatePurHead", "OK"));
    QVERIFY(!day.window("UpdatePurHead"));
    QVERIFY2(day.presenter->messages().isEmpty(), qPrintable(day.presenter->messages().value(0).text));
    day.program->frame()->close();
}

QTEST_MAIN(TestWalks)
#include "tst_walks.moc"
