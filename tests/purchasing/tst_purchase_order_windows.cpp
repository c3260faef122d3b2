// The purchase-order windows as a buyer uses them: the browse's orders and
// locators, a whole order written through the form and its line form and read
// back from disk with every amount, the prime step, the vendor check on focus,
// the line form's boxes and reasons, the order number never typed over,
// abandoning and deleting an order that has lines, and Print P.O.'s write.
#include "tests/purchasing/purchasing_scene.h"

#include "dictionary/money.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/core/message_table.h"
#include "framework/entry/picture_edit.h"
#include "framework/form/calendar_window.h"
#include "framework/form/form_window.h"
#include "platform/day_date.h"
#include "purchasing/purchase_order_windows.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace corvell;
using namespace corvell::test;

namespace {

// Fixture shared by every test: the constructor stores one company record and two vendors before
// any window opens, and the helpers drive controls by procedure and control name and read records
// back from disk. Each test builds its own Scene.
struct Scene : PurchasingScene {
    Scene()
    {
        // The company's rate 1 of 0.08250 is the 8.25% behind every tax figure below, and the zero
        // rate 2 is why TAX2 stays 0.00. City, state and zip become the form's ship-to line
        // "Austin TX 78701", and the phone shows as (512)555-0100.
        put("Company", {{"COM:RECID", 1}, {"COM:NAME", "Hill Country Repair"}, {"COM:ADDRESS", "12 Oak St"},
                        {"COM:CITY", "Austin"}, {"COM:STATE", "TX"}, {"COM:ZIP", "78701"},
                        {"COM:PHONE", "5125550100"}, {"COM:TAXRATE1", "0.08250"}, {"COM:TAXRATE2", "0"}});
        // Vendors 1 and 2 are the only vendors on file, so any other id, such as 77 or 9, is one
        // the form cannot find.
        put("Vendor", {{"VEN:VENDORID", "1"}, {"VEN:VENDORNAME", "Acme Supply"}});
        put("Vendor", {{"VEN:VENDORID", "2"}, {"VEN:VENDORNAME", "Baker Parts"}});
    }
    PictureEdit* edit(const QString& procedure, const QString& name) const
    {
        return control<PictureEdit>(procedure, name);
    }
    // Selecting all first makes the typed text replace what the entry held. The explicit commit
    // then accepts the value the way leaving the entry would, so totals and checks run without
    // moving the focus. Its result is ignored.
    void type(const QString& procedure, const QString& name, const QString& text)
    {
        PictureEdit* e = edit(procedure, name);
        QVERIFY2(e, qPrintable(name));
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        (void)e->commit();
    }
    // settle() runs the events the click queued, such as a window opening or closing, before the
    // caller looks for the result.
    void press(const QString& procedure, const QString& name)
    {
        auto* b = control<QAbstractButton>(procedure, name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Trimmed because picture entries pad their text; a missing control is not checked here.
    QString shown(const QString& procedure, const QString& name) const { return edit(procedure, name)->text().trimmed(); }
    // Writes one line through the line form, which must be open.
    void writeLine(const QString& product, const QString& cost, const QString& qty, bool noTax1 = false)
    {
        // A failed check inside this helper returns from the helper only; Qt Test still marks the
        // calling test as failed.
        QVERIFY(window("UpdatePurItems"));
        type("UpdatePurItems", "PIT:PRODUCTNO", product);
        type("UpdatePurItems", "PIT:PRICE", cost);
        type("UpdatePurItems", "PIT:QTY", qty);
        // The box is clicked once, so this only works on a freshly opened line form where it
        // starts unchecked.
        if (noTax1)
            QTest::mouseClick(control<QCheckBox>("UpdatePurItems", "PIT:DO_NOT_TAX_1"), Qt::LeftButton);
        press("UpdatePurItems", "OK");
        QVERIFY(!window("UpdatePurItems"));
    }
    // Writes a header straight to the file and returns the record id that put() gives back. The
    // date is stored as the text of a day number, which is the form the form itself stores.
    long long order(int no, const QString& vendor, long long day = 80000)
    {
        return put("PurHead", {{"PUR:ORDERNO", no}, {"PUR:VENDORID", vendor}, {"PUR:DATE", QString::number(day)}});
    }
    // Lines get numbers 1, 2, 3… from lineNo across every order in the scene, so two orders never
    // share a line number.
    void item(int order, const QString& product)
    {
        put("PurItems", {{"PIT:LINENO", ++lineNo}, {"PIT:ORDETNO", QString::number(order)}, {"PIT:PRODUCTNO", product}});
    }
    int lineNo = 0;
    BrowseView* orders() const { return control<BrowseView>("BrowsePurchOrds", "BROWSE:1"); }
    // Reads the text of field 0 of the main browse's highlighted row, or an empty string when that
    // browse or its current row is missing.
    QString currentOrder() const
    {
        auto* b = qobject_cast<BrowseWindow*>(window("BrowsePurchOrds"));
        const ListRow* r = b ? b->browse().current() : nullptr;
        return r ? r->row.record.text(0) : QString();
    }
    // The order record with this number as stored.
    std::optional<RecordBuffer> stored(long long no)
    {
        // Scans record ids 1 to 49 and returns the first header whose field 0 equals the order
        // number. Ids come from put() and from the forms, and the tests here never create more
        // than a few records.
        for (long long id = 1; id < 50; ++id)
            if (auto r = get("PurHead", id); r && r->integer(0) == no)
                return r;
        return std::nullopt;
    }
    QList<RecordBuffer> storedLines()
    {
        QList<RecordBuffer> lines;
        // Gathers every line record with an id below 50, in id order, so lines[0] is the first
        // line written.
        for (long long id = 1; id < 50; ++id)
            if (auto r = get("PurItems", id))
                lines << *r;
        return lines;
    }
};

// Returns the stored amount as plain text with two decimals, such as "140.00", with no currency
// sign or grouping, unlike the form's entries.
QString amount(const RecordBuffer& r, const char* field) { return money::amount(r, QString::fromLatin1(field)).toString(); }

}  // namespace

// Qt Test runs each private slot as one test. A slot ending in _data supplies the rows that the
// slot of the same name without the suffix fetches with QFETCH.
class TestPurchaseOrderWindows : public QObject {
    Q_OBJECT
private slots:
    void browseListsOrdersByNumberAndVendor();
    void locatorEntryFindsOrder_data();
    void locatorEntryFindsOrder();
    void wholeOrderWrittenAndReadBack();
    void formTitlesAndReadOnlyNumber_data();
    void formTitlesAndReadOnlyNumber();
    void lineFormBoxesAndReason();
    void historyKeyRestoresBoxesAndReason();
    void vendorCheckOnFocusOpensSelectBrowse();
    void lookupButtonKeepsVendorWhenClosed();
    void saveRefusesAVendorNotOnFile();
    void typedTextSurvivesScrollingTheLines();
    void orderSumsThatDoNotFitAreRefused();
    void printAfterARefusedEntryPrintsNothing();
    void calendarButtonSetsTheDate();
    void abandoningNewOrderWithLinesRefused();
    void deletingOrderWithLinesRefused();
    void printWritesOrderFirst();
    void printRefusedWhenWriteFails();
};

void TestPurchaseOrderWindows::browseListsOrdersByNumberAndVendor()
{
    Scene s;
    // Order 3 is written first and gets a known date; orders 1 and 2 keep the default day. Vendor
    // 9 is not on file, and the browse still lists its order.
    s.order(3, "2", daydate::fromYmd(2024, 3, 5));
    s.order(1, "9");
    s.order(2, "2");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    WindowManager* w = s.window("BrowsePurchOrds");
    QCOMPARE(w->windowTitle(), QStringLiteral("Browse the Purchase Order Header File"));
    QAbstractItemModel* m = s.orders()->model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Order NO"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Date"));
    // The first tab lists by order number whatever the write order, so row 0 is order 1 and row 2
    // is order 3, whose date column shows 03/05/2024.
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(m->index(2, 2).data().toString(), QStringLiteral("03/05/2024"));
    // Started directly rather than for a lookup, the browse hides its Select button.
    QVERIFY(!s.control<QPushButton>("BrowsePurchOrds", "SELECT:2")->isVisible());
    // Only the locator entry for the current tab's key is visible; switching tabs swaps which one
    // shows.
    QVERIFY(s.edit("BrowsePurchOrds", "PUR:ORDERNO")->isVisible());
    QVERIFY(!s.edit("BrowsePurchOrds", "PUR:VENDORID")->isVisible());
    // By vendor: one vendor's orders together, searched by the vendor's entry.
    s.control<QTabBar>("BrowsePurchOrds", "CURRENTTAB")->setCurrentIndex(1);
    // Lets the tab change re-sort the list before the visibility and row checks.
    settle();
    QVERIFY(!s.edit("BrowsePurchOrds", "PUR:ORDERNO")->isVisible());
    QVERIFY(s.edit("BrowsePurchOrds", "PUR:VENDORID")->isVisible());
    QStringList vendors;
    for (int r = 0; r < m->rowCount(); ++r)
        vendors << m->index(r, 1).data().toString() + u'/' + m->index(r, 0).data().toString();
    // Each entry reads "vendor/order".
    QCOMPARE(vendors, (QStringList{"2/3", "2/2", "9/1"}));  // one vendor's in the order they were written
}

void TestPurchaseOrderWindows::locatorEntryFindsOrder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted");
    // Orders 5, 25, 30 and 120 are on file. "26" is not, so the locator lands on the next higher
    // number, 30.
    QTest::newRow("an order on file") << "25" << "25";
    QTest::newRow("the next order when it is missing") << "26" << "30";
    QTest::newRow("typed in the list") << "" << "";
}

void TestPurchaseOrderWindows::locatorEntryFindsOrder()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    Scene s;
    // Every order goes to vendor 1 so only the number key matters here.
    for (int no : {5, 25, 30, 120})
        s.order(no, "1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    if (typed.isEmpty()) {
        // Characters typed in the list go to the locator and show in its entry;
        // order numbers compare as numbers (12 comes before 25, not before 120).
        s.orders()->setFocus();
        QTest::keyClicks(s.orders(), "12");
        QCOMPARE(s.edit("BrowsePurchOrds", "PUR:ORDERNO")->text().trimmed(), QStringLiteral("12"));
        QCOMPARE(s.currentOrder(), QStringLiteral("25"));
        return;
    }
    // The locator entry is reached as a plain line edit; the typed text is accepted only when
    // Return is pressed.
    auto* entry = s.control<QLineEdit>("BrowsePurchOrds", "PUR:ORDERNO");
    entry->setFocus();
    QTest::keyClicks(entry, typed);
    QTest::keyClick(entry, Qt::Key_Return);  // leaving the entry
    settle();
    QCOMPARE(s.currentOrder(), highlighted);
}

void TestPurchaseOrderWindows::wholeOrderWrittenAndReadBack()
{
    Scene s;
    s.order(7, "2");
    // The last vendor id is held by the workspace services, and the new order's vendor entry is
    // primed from it.
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    WindowManager* form = s.window("UpdatePurHead");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Adding a Purchase Order Record  (New)"));
    // The prime step.
    QCOMPARE(s.shown("UpdatePurHead", "PUR:ORDERNO"), QStringLiteral("8"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("1"));
    QCOMPARE(s.shown("UpdatePurHead", "VEN:VENDORNAME"), QStringLiteral("Acme Supply"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SHIPTONAME"), QStringLiteral("Hill Country Repair"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SHIPTOCSZ"), QStringLiteral("Austin TX 78701"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SHIPTOPHONE"), QStringLiteral("(512)555-0100"));
    // No message may have been raised by opening and priming the form.
    QVERIFY(s.presenter->numbers().isEmpty());
    s.type("UpdatePurHead", "PUR:REQUISTIONER", "Dana");
    // Two lines.
    s.press("UpdatePurHead", "INSERT");
    QCOMPARE(s.window("UpdatePurItems")->windowTitle(), QStringLiteral("Adding a PurItems Record"));
    s.writeLine("BRK-100", "50.00", "2");
    s.press("UpdatePurHead", "INSERT");
    s.writeLine("FLT-7", "20.00", "2", true);
    // Subtotal 100.00 + 40.00 = 140.00; tax is only the first line's 8.25; total 140.00 + 8.25 =
    // 148.25.
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SUBTOTAL:2"), QStringLiteral("$140.00"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SALESTAX:2"), QStringLiteral("$8.25"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:HEADERTOTAL"), QStringLiteral("$148.25"));
    // Shipping updates the total as soon as the entry is left.
    s.type("UpdatePurHead", "PUR:SHIP_HANDLE", "5.00");
    // 148.25 + 5.00 shipping = 153.25.
    QCOMPARE(s.shown("UpdatePurHead", "PUR:HEADERTOTAL"), QStringLiteral("$153.25"));
    s.type("UpdatePurHead", "PUR:OTHER", "1.10");
    // 153.25 + 1.10 other gives the 154.35 that Save stores.
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));
    QCOMPARE(s.currentOrder(), QStringLiteral("8"));
    // On failure the first message number is printed to show what went wrong.
    QVERIFY2(s.presenter->numbers().isEmpty(), qPrintable(QString::number(s.presenter->numbers().value(0))));

    // Fields are found by name through the record's layout rather than by position.
    const std::optional<RecordBuffer> head = s.stored(8);
    QVERIFY(head);
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:VENDORID")), QStringLiteral("1"));
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:REQUISTIONER")), QStringLiteral("Dana"));
    // The date was never typed, so it is today's day number written as text.
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:DATE")), QString::number(daydate::today()));
    // The company id comes from the services of a fresh context and must match what the form
    // stored.
    QCOMPARE(head->integer(head->layout().fieldIndex(u"PUR:COMPANYID")), s.workspace->newContext().services().companyNumber());
    QCOMPARE(amount(*head, "PUR:SUBTOTAL"), QStringLiteral("140.00"));
    QCOMPARE(amount(*head, "PUR:SALESTAX"), QStringLiteral("8.25"));
    QCOMPARE(amount(*head, "PUR:SHIP_HANDLE"), QStringLiteral("5.00"));
    QCOMPARE(amount(*head, "PUR:OTHER"), QStringLiteral("1.10"));
    QCOMPARE(amount(*head, "PUR:CORECHARGES"), QStringLiteral("0.00"));
    // The stored tax percent reads as 0.08 because amount() formats it with two decimals.
    QCOMPARE(amount(*head, "PUR:SALESTAXPCT"), QStringLiteral("0.08"));
    // Read back as a real number as well, to check the stored total itself and not only its text.
    QCOMPARE(head->real(head->layout().fieldIndex(u"PUR:HEADERTOTAL")), 154.35);
    const QList<RecordBuffer> lines = s.storedLines();
    QCOMPARE(lines.size(), 2);
    const RecordBuffer& a = lines[0];
    const RecordBuffer& b = lines[1];
    // The line carries its order's number as text in the order-number field, and an untouched
    // reason is stored as NONE.
    QCOMPARE(a.text(a.layout().fieldIndex(u"PIT:ORDETNO")), QStringLiteral("8"));
    QCOMPARE(a.text(a.layout().fieldIndex(u"PIT:CRREASON")), QStringLiteral("NONE"));
    QCOMPARE((QStringList{amount(a, "PIT:EXTENDED"), amount(a, "PIT:TAX1"), amount(a, "PIT:TAX2"),
                          amount(a, "PIT:CORECHARGETOTAL"), amount(a, "PIT:TOTAL")}),
             (QStringList{"100.00", "8.25", "0.00", "0.00", "108.25"}));
    QCOMPARE(a.real(a.layout().fieldIndex(u"PIT:TOTAL")), 108.25);
    // No rate 1 tax on the second.
    QCOMPARE(b.integer(b.layout().fieldIndex(u"PIT:DO_NOT_TAX_1")), 1LL);
    QCOMPARE((QStringList{amount(b, "PIT:EXTENDED"), amount(b, "PIT:TAX1"), amount(b, "PIT:TOTAL")}),
             (QStringList{"40.00", "0.00", "40.00"}));
    // Reopened: the vendor's name in the title and the sums as stored.
    s.orders()->setFocus();
    // Change acts on the highlighted row, which Save left on order 8, and the list had to have
    // focus first.
    s.press("BrowsePurchOrds", "CHANGE:3");
    QCOMPARE(s.window("UpdatePurHead")->windowTitle(), QStringLiteral("Changing a Purchase Order Record  (Acme Supply)"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:HEADERTOTAL"), QStringLiteral("$154.35"));
    QCOMPARE(s.control<BrowseView>("UpdatePurHead", "BROWSE:2")->model()->rowCount(), 2);
    // Reopening the order does not change the last vendor id.
    QCOMPARE(s.workspace->services().lastVendorId(), QStringLiteral("1"));
}

void TestPurchaseOrderWindows::formTitlesAndReadOnlyNumber_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("title");
    QTest::newRow("insert") << Request::Insert << "Adding a Purchase Order Record  (New)";
    QTest::newRow("change") << Request::Change << "Changing a Purchase Order Record  (Baker Parts)";
    QTest::newRow("view") << Request::View << "View Record";
}

void TestPurchaseOrderWindows::formTitlesAndReadOnlyNumber()
{
    QFETCH(Request, request);
    QFETCH(QString, title);
    Scene s;
    s.workspace->services().setLastVendorId("2");
    // The last vendor id is set to the same vendor as the order, so the number, title and vendor
    // checks do not depend on priming or lookup.
    const long long id = s.order(4, "2");
    ExecutionContext& ctx = s.workspace->newContext();
    (void)ctx.data().relation(u"PurHead").open();
    FileManager& f = ctx.data().file(u"PurHead");
    // The record is made current by its id, and reget must load it cleanly before the form runs on
    // it. Running the form through a context lets one test cover insert, change and view.
    f.setCurrent({id, 0});
    QCOMPARE(f.reget(), Level::Benign);
    ctx.run("UpdatePurHead", request);
    WindowManager* w = s.window("UpdatePurHead");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), title);
    PictureEdit* number = s.edit("UpdatePurHead", "PUR:ORDERNO");
    QVERIFY(number->isReadOnly());
    // The order number is read-only and also out of the Tab chain in all three modes.
    QVERIFY(!(number->focusPolicy() & Qt::TabFocus));
    QCOMPARE(w->findChild<QLabel*>("PUR:ORDERNO:Prompt")->text(), QStringLiteral("&Order No:"));
    QCOMPARE(w->findChild<QPushButton*>("BUTTON1")->text(), QStringLiteral("Print P.O."));
    QVERIFY(s.edit("UpdatePurHead", "PUR:HEADERTOTAL")->isReadOnly());
    // The vendor can be edited when adding and changing, and only View locks it.
    QCOMPARE(s.edit("UpdatePurHead", "PUR:VENDORID")->isReadOnly(), request == Request::View);
    // View mode: the line buttons open nothing.
    if (request == Request::View) {
        s.press("UpdatePurHead", "INSERT");
        QVERIFY(!s.window("UpdatePurItems"));
    }
    // Opening the form in any mode raises no message.
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestPurchaseOrderWindows::lineFormBoxesAndReason()
{
    Scene s;
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    s.press("UpdatePurHead", "INSERT");
    WindowManager* w = s.window("UpdatePurItems");
    QVERIFY(w);
    // The reason group opens on its fourth button.
    QVERIFY(w->findChild<QRadioButton*>("PIT:CRREASON:RADIO4")->isChecked());  // NONE
    QCOMPARE(w->findChild<QRadioButton*>("PIT:CRREASON:RADIO3")->text(), QStringLiteral("WRONG ITEM"));
    s.type("UpdatePurItems", "PIT:PRICE", "10.00");
    s.type("UpdatePurItems", "PIT:QTY", "2");
    // 10.00 × 2 = 20.00; tax 8.25% of 20.00 = 1.65; total 21.65.
    QCOMPARE(s.shown("UpdatePurItems", "PIT:EXTENDED"), QStringLiteral("$20.00"));
    QCOMPARE(s.shown("UpdatePurItems", "PIT:TAX1"), QStringLiteral("$1.65"));
    QCOMPARE(s.shown("UpdatePurItems", "PIT:TOTAL"), QStringLiteral("$21.65"));
    // Checking the rate 1 box takes the tax off at once.
    QTest::mouseClick(w->findChild<QCheckBox*>("PIT:DO_NOT_TAX_1"), Qt::LeftButton);
    QCOMPARE(s.shown("UpdatePurItems", "PIT:TAX1"), QStringLiteral("$0.00"));
    QCOMPARE(s.shown("UpdatePurItems", "PIT:TOTAL"), QStringLiteral("$20.00"));
    QTest::mouseClick(w->findChild<QRadioButton*>("PIT:CRREASON:RADIO3"), Qt::LeftButton);
    // A line whose tax cannot be stored is refused with a message, and so is Save.
    s.type("UpdatePurItems", "PIT:PRICE", "99999.99");
    // 99999.99 × 9999 = 999,899,900.01 extended. With the box checked there is no tax, so no
    // amount is refused yet.
    s.type("UpdatePurItems", "PIT:QTY", "9999");
    QVERIFY(s.presenter->numbers().isEmpty());  // untaxed, every amount fits
    // This second click unchecks the box, so rate 1 tax is worked out on the large amount and
    // refused.
    QTest::mouseClick(w->findChild<QCheckBox*>("PIT:DO_NOT_TAX_1"), Qt::LeftButton);
    // One message, number 18, naming Tax1.
    QCOMPARE(s.presenter->numbers(), (QList<int>{18}));
    QVERIFY2(s.presenter->messages().back().text.contains("The value of Tax1 "), qPrintable(s.presenter->messages().back().text));
    s.press("UpdatePurItems", "OK");
    QVERIFY(s.window("UpdatePurItems"));
    // Save raises the same refusal again and the form stays open.
    QCOMPARE(s.presenter->numbers(), (QList<int>{18, 18}));
    // The box is now unchecked after two clicks, so the tax is back on: 20.00 + 1.65 = 21.65.
    s.type("UpdatePurItems", "PIT:PRICE", "10.00");
    s.type("UpdatePurItems", "PIT:QTY", "2");
    s.press("UpdatePurItems", "OK");
    QVERIFY(!s.window("UpdatePurItems"));
    const QList<RecordBuffer> lines = s.storedLines();
    QCOMPARE(lines.size(), 1);
    // The WRONG ITEM reason picked before the refusals is the one stored.
    QCOMPARE(lines[0].text(lines[0].layout().fieldIndex(u"PIT:CRREASON")), QStringLiteral("WRONG ITEM"));
    QCOMPARE(amount(lines[0], "PIT:TOTAL"), QStringLiteral("21.65"));
}

void TestPurchaseOrderWindows::historyKeyRestoresBoxesAndReason()
{
    Scene s;
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    s.press("UpdatePurHead", "INSERT");
    WindowManager* w = s.window("UpdatePurItems");
    // Checks the rate 2 box and picks the DEFECT reason on the first line so the history holds
    // non-default values.
    QTest::mouseClick(w->findChild<QCheckBox*>("PIT:DO_NOT_TAX_2"), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QRadioButton*>("PIT:CRREASON:RADIO2"), Qt::LeftButton);  // DEFECT
    s.writeLine("BRK-1", "1.00", "1");  // the history copy
    // The next line form opens cleared; the previous line's values come back only on request.
    s.press("UpdatePurHead", "INSERT");
    w = s.window("UpdatePurItems");
    auto* box2 = w->findChild<QCheckBox*>("PIT:DO_NOT_TAX_2");
    auto* none = w->findChild<QRadioButton*>("PIT:CRREASON:RADIO4");
    QVERIFY(!box2->isChecked() && none->isChecked());
    // Ctrl+` on a focused control restores that control's value from the line last written; on a
    // radio button it restores the whole reason group.
    for (QWidget* c : std::initializer_list<QWidget*>{box2, none}) {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_QuoteLeft, Qt::ControlModifier);
    }
    // Restored values are saved like typed ones: the second line keeps the rate 2 flag and the
    // DEFECT reason.
    QVERIFY(box2->isChecked());
    QVERIFY(w->findChild<QRadioButton*>("PIT:CRREASON:RADIO2")->isChecked());
    s.writeLine("BRK-2", "1.00", "1");
    const QList<RecordBuffer> lines = s.storedLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1].integer(lines[1].layout().fieldIndex(u"PIT:DO_NOT_TAX_2")), 1LL);
    QCOMPARE(lines[1].text(lines[1].layout().fieldIndex(u"PIT:CRREASON")), QStringLiteral("DEFECT"));
}

void TestPurchaseOrderWindows::vendorCheckOnFocusOpensSelectBrowse()
{
    Scene s;
    // No last vendor id is set in this test, so the new order starts without a vendor.
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    // The first new order of the run has no vendor: the vendor list opens for selection.
    s.press("BrowsePurchOrds", "INSERT:3");
    settle();
    QVERIFY(s.window("BrowseVendors"));
    QVERIFY(s.control<QPushButton>("BrowseVendors", "SELECT:2")->isVisible());
    auto* list = s.control<BrowseView>("BrowseVendors", "BROWSE:1");
    list->setFocus();
    // Down moves from the first vendor to the second, so Select returns vendor 2.
    QTest::keyClick(list, Qt::Key_Down);
    s.press("BrowseVendors", "SELECT:2");
    QVERIFY(!s.window("BrowseVendors"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("2"));
    QCOMPARE(s.shown("UpdatePurHead", "VEN:VENDORNAME"), QStringLiteral("Baker Parts"));
    // An unknown id typed in is not looked up when the entry is left...
    s.type("UpdatePurHead", "PUR:VENDORID", "77");
    // Leaving the entry by moving focus to Ship Via neither opens the vendor list nor rejects the
    // id.
    s.edit("UpdatePurHead", "PUR:SHIPVIA")->setFocus();
    settle();
    QVERIFY(!s.window("BrowseVendors"));
    // The typed id is still kept as the last vendor id, even though no vendor 77 is on file.
    QCOMPARE(s.workspace->services().lastVendorId(), QStringLiteral("77"));
    // ... but when it next receives the focus.
    s.edit("UpdatePurHead", "PUR:VENDORID")->setFocus();
    settle();
    QVERIFY(s.window("BrowseVendors"));
    // Closing without a selection leaves the typed id as it is.
    s.press("BrowseVendors", "CLOSE");
    settle();
    QVERIFY(!s.window("BrowseVendors"));  // closed, and not opened again by the focus coming back
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("77"));
}

void TestPurchaseOrderWindows::lookupButtonKeepsVendorWhenClosed()
{
    Scene s;
    s.workspace->services().setLastVendorId("2");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    // The lookup button opens the vendor list whatever the entry holds.
    s.press("UpdatePurHead", "CALLLOOKUP");
    QVERIFY(s.window("BrowseVendors"));
    s.press("BrowseVendors", "CLOSE");
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("2"));
    s.press("UpdatePurHead", "CALLLOOKUP");
    auto* list = s.control<BrowseView>("BrowseVendors", "BROWSE:1");
    list->setFocus();
    // Home moves to the first vendor, so Select returns vendor 1 and its name fills in.
    QTest::keyClick(list, Qt::Key_Home);
    s.press("BrowseVendors", "SELECT:2");
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("1"));
    QCOMPARE(s.shown("UpdatePurHead", "VEN:VENDORNAME"), QStringLiteral("Acme Supply"));
    QCOMPARE(s.workspace->services().lastVendorId(), QStringLiteral("1"));
    // The id is the program's: a new order in another context starts with it.
    s.presenter->answer({Reply::No});
    s.press("UpdatePurHead", "CANCEL");
    QVERIFY(!s.window("UpdatePurHead"));
    ExecutionContext& other = s.workspace->newContext();
    (void)other.data().relation(u"PurHead").open();
    // A second context opens its own form; the vendor primed there shows that the last id is
    // shared through the workspace services.
    other.run("UpdatePurHead", Request::Insert);
    QVERIFY(s.window("UpdatePurHead"));
    QCOMPARE(&s.window("UpdatePurHead")->context(), &other);
    QCOMPARE(s.shown("UpdatePurHead", "PUR:VENDORID"), QStringLiteral("1"));
}

void TestPurchaseOrderWindows::saveRefusesAVendorNotOnFile()
{
    Scene s;
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    // With a last vendor id on file, opening the form does not open the vendor list.
    QVERIFY(!s.window("BrowseVendors"));
    // A vendor not on file typed in and left is not looked up on leaving; Save
    // refuses it by name and puts the focus back on the entry, without its list.
    s.type("UpdatePurHead", "PUR:VENDORID", "77");
    s.edit("UpdatePurHead", "PUR:TERMS")->setFocus();
    settle();
    // Save checks the vendor against the file and raises msg::NotInFile, naming both the field and
    // the file.
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("BrowseVendors"));
    QVERIFY(s.window("UpdatePurHead"));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::NotInFile});
    const QString text = s.presenter->messages().first().text;
    QVERIFY2(text.contains("Vendor Id") && text.contains("Vendor file"), qPrintable(text));
    QCOMPARE(s.window("UpdatePurHead")->focusWidget(), s.edit("UpdatePurHead", "PUR:VENDORID"));
    // Order 1 is the new order's record, already on file while the form is open; the refused Save
    // left its vendor unchanged.
    QVERIFY(s.stored(1)->text(s.stored(1)->layout().fieldIndex(u"PUR:VENDORID")) != QStringLiteral("77"));
    // A vendor on file is saved.
    s.type("UpdatePurHead", "PUR:VENDORID", "1");
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));
    // The second Save adds no message and closes the form.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::NotInFile});
    QCOMPARE(s.stored(1)->text(s.stored(1)->layout().fieldIndex(u"PUR:VENDORID")), QStringLiteral("1"));
}

void TestPurchaseOrderWindows::calendarButtonSetsTheDate()
{
    Scene s;
    // The order's date is given by year, month and day so the calendar's starting month can be
    // checked.
    s.order(3, "1", daydate::fromYmd(2024, 3, 5));
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.press("BrowsePurchOrds", "CHANGE:3");
    QVERIFY(s.window("UpdatePurHead"));
    // The calendar opens on the order's date; Close leaves it.
    s.press("UpdatePurHead", "CALENDAR");
    auto* cal = qobject_cast<CalendarWindow*>(s.window("Calendar"));
    QVERIFY(cal);
    QCOMPARE(cal->windowTitle(), QStringLiteral("Select a Date"));
    // The calendar opens on the order's own date rather than today.
    QCOMPARE(cal->current(), QDate(2024, 3, 5));
    s.press("Calendar", "Close");
    QVERIFY(!s.window("Calendar"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:DATE"), QStringLiteral("03/05/2024"));
    // A day picked: the entry shows it and the order keeps it as the text of its day number.
    s.press("UpdatePurHead", "CALENDAR");
    cal = qobject_cast<CalendarWindow*>(s.window("Calendar"));
    QVERIFY(cal);
    // Cell index 20 is paired with the button named Day21. Its date is read before the click
    // because the calendar closes on the pick.
    const QDate picked = cal->cellDate(20);
    QTest::mouseClick(cal->findChild<QToolButton*>("Day21"), Qt::LeftButton);
    settle();
    QVERIFY(!s.window("Calendar"));
    QCOMPARE(s.shown("UpdatePurHead", "PUR:DATE"), picked.toString("MM/dd/yyyy"));
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));
    const std::optional<RecordBuffer> head = s.stored(3);
    QVERIFY(head);
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:DATE")),
             QString::number(daydate::fromYmd(picked.year(), picked.month(), picked.day())));
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestPurchaseOrderWindows::abandoningNewOrderWithLinesRefused()
{
    Scene s;
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    s.press("UpdatePurHead", "INSERT");
    s.writeLine("BRK-1", "1.00", "1");
    s.presenter->answer({Reply::No});  // "Save Record?": no
    s.press("UpdatePurHead", "CANCEL");
    // The header was reserved on file when the form opened, so the counts show one order and its
    // one line.
    QVERIFY(s.window("UpdatePurHead"));  // the reserved order cannot go while its line stays
    // Numbers 38 and 33 come in that order; the last message names the PurItems file holding the
    // line.
    QCOMPARE(s.presenter->numbers(), (QList<int>{38, 33}));
    QVERIFY(s.presenter->messages().back().text.contains("PurItems"));
    QCOMPARE(s.count("PurHead"), 1LL);
    QCOMPARE(s.count("PurItems"), 1LL);
    // With the line deleted the order may be abandoned.
    s.control<BrowseView>("UpdatePurHead", "BROWSE:2")->setFocus();
    // Yes confirms deleting the only line through the form's line list, which needs focus first.
    s.presenter->answer({Reply::Yes});
    s.press("UpdatePurHead", "DELETE");
    QCOMPARE(s.count("PurItems"), 0LL);
    s.presenter->answer({Reply::No});
    s.press("UpdatePurHead", "CANCEL");
    QVERIFY(!s.window("UpdatePurHead"));
    // Once its line is gone, abandoning removes the reserved header too.
    QCOMPARE(s.count("PurHead"), 0LL);
}

void TestPurchaseOrderWindows::deletingOrderWithLinesRefused()
{
    Scene s;
    s.order(1, "1");
    s.order(2, "1");
    // Order 1 has one line; order 2 has none.
    s.item(1, "BRK-1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.presenter->answer({Reply::Yes});
    // The highlighted row is order 1, so the delete is confirmed and then refused with messages 11
    // and 33 while its line remains.
    s.press("BrowsePurchOrds", "DELETE:3");
    QCOMPARE(s.presenter->numbers(), (QList<int>{11, 33}));
    QVERIFY(s.presenter->messages().back().text.contains("PurItems"));
    QCOMPARE(s.count("PurHead"), 2LL);
    // Down moves to order 2, which has no lines, and its delete removes it.
    QTest::keyClick(s.orders(), Qt::Key_Down);
    s.presenter->answer({Reply::Yes});
    s.press("BrowsePurchOrds", "DELETE:3");
    QCOMPARE(s.count("PurHead"), 1LL);
}

void TestPurchaseOrderWindows::printWritesOrderFirst()
{
    Scene s;
    s.workspace->services().setLastVendorId("1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.press("BrowsePurchOrds", "INSERT:3");
    s.type("UpdatePurHead", "PUR:TERMS", "Net 30");
    // The test registry has no printed order: the run says so, after the write.
    s.press("UpdatePurHead", "BUTTON1");
    // Print raises only message 27, and the header is already on file with the typed terms.
    QCOMPARE(s.presenter->numbers(), (QList<int>{27}));
    const std::optional<RecordBuffer> head = s.stored(1);
    QVERIFY(head);
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:TERMS")), QStringLiteral("Net 30"));
    // Saving afterwards rewrites the record printed.
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));
    // Save after Print rewrites the same record rather than adding a second one, and raises no
    // further message.
    QCOMPARE(s.count("PurHead"), 1LL);
    QCOMPARE(s.presenter->numbers(), (QList<int>{27}));
}

void TestPurchaseOrderWindows::printRefusedWhenWriteFails()
{
    Scene s;
    const long long id = s.order(3, "1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.press("BrowsePurchOrds", "CHANGE:3");
    QVERIFY(s.window("UpdatePurHead"));
    // Another station changes the order meanwhile.
    {
        ExecutionContext& other = s.workspace->newContext();
        (void)other.data().relation(u"PurHead").open();
        // The other context reads the same record and rewrites it with new terms after this form
        // has read it.
        FileManager& f = other.data().file(u"PurHead");
        f.setCurrent({id, 0});
        QCOMPARE(f.reget(), Level::Benign);
        QVERIFY(f.buffer().setValue(u"PUR:TERMS", "COD"));
        QVERIFY(f.rewrite().ok());
    }
    s.type("UpdatePurHead", "PUR:TERMS", "Net 30");
    // Print writes the order first; here that write fails with message 7, so the report never
    // runs.
    s.press("UpdatePurHead", "BUTTON1");
    // Reported, and nothing printed (no "Procedure Not Defined" for the report).
    QCOMPARE(s.presenter->numbers(), (QList<int>{7}));
    const std::optional<RecordBuffer> head = s.stored(3);
    // The other station's terms stay on file.
    QCOMPARE(head->text(head->layout().fieldIndex(u"PUR:TERMS")), QStringLiteral("COD"));
}

// Text typed into an entry and not yet accepted survives the line list being
// scrolled under it, and Save stores it.
void TestPurchaseOrderWindows::typedTextSurvivesScrollingTheLines()
{
    Scene s;
    s.order(3, "1");
    // Forty lines numbered P00 to P39, enough for the line list to scroll.
    for (int i = 0; i < 40; ++i)
        s.item(3, QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.press("BrowsePurchOrds", "CHANGE:3");
    QVERIFY(s.window("UpdatePurHead"));
    PictureEdit* terms = s.edit("UpdatePurHead", "PUR:TERMS");
    // typeInto leaves the text in the entry without accepting it.
    QVERIFY(typeInto(terms, "Net 30"));
    auto* lines = s.control<BrowseView>("UpdatePurHead", "BROWSE:2");
    const QString top = lines->model()->index(0, 0).data().toString();
    const QPoint at = lines->viewport()->rect().center();
    // Two wheel notches of −120 each, sent straight to the viewport, scroll the list down.
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(at, lines->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(lines->viewport(), &wheel);
        settle();
    }
    // The top row has changed, so the list was reloaded under the entry.
    QVERIFY(lines->model()->index(0, 0).data().toString() != top);  // the list did scroll
    QCOMPARE(terms->text(), QStringLiteral("Net 30"));
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));
    QCOMPARE(s.stored(3)->text(s.stored(3)->layout().fieldIndex(u"PUR:TERMS")), QStringLiteral("Net 30"));
    QVERIFY(s.presenter->numbers().isEmpty());
}

// A line that would make its order's sums not fit is refused at the line's
// Save, naming the order's amount. Sums already on file that do not fit are
// refused once when the list loads (not at every arrow key), and Save and
// Print refuse while they stand.
void TestPurchaseOrderWindows::orderSumsThatDoNotFitAreRefused()
{
    Scene s;
    s.order(3, "1");
    // An existing line of 60,000.00 with no tax figures is written straight to the file.
    s.put("PurItems", {{"PIT:LINENO", 1}, {"PIT:ORDETNO", "3"}, {"PIT:QTY", 1}, {"PIT:PRICE", 60000.0},
                       {"PIT:EXTENDED", 60000.0}, {"PIT:TOTAL", 60000.0}});
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.press("BrowsePurchOrds", "CHANGE:3");
    QVERIFY(s.window("UpdatePurHead"));
    s.press("UpdatePurHead", "INSERT");
    s.type("UpdatePurItems", "PIT:PRICE", "60000.00");
    s.type("UpdatePurItems", "PIT:QTY", "1");
    // The box stops tax on the new 60,000.00 line so only the order's subtotal can fail.
    QTest::mouseClick(s.control<QCheckBox>("UpdatePurItems", "PIT:DO_NOT_TAX_1"), Qt::LeftButton);
    QVERIFY(s.presenter->numbers().isEmpty());  // the line itself fits
    s.press("UpdatePurItems", "OK");
    QVERIFY(s.window("UpdatePurItems"));
    // 60,000.00 + 60,000.00 = 120,000.00 is refused with msg::OutOfRange, and the message quotes
    // that subtotal.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    QVERIFY2(s.presenter->messages().first().text.contains("Subtotal 120000.00"),
             qPrintable(s.presenter->messages().first().text));
    // No answers the save question on Cancel, so the refused line is dropped and only the first
    // stays.
    s.presenter->answer({Reply::No});
    s.press("UpdatePurItems", "CANCEL");
    QCOMPARE(s.storedLines().size(), 1);
    QCOMPARE(s.shown("UpdatePurHead", "PUR:SUBTOTAL:2"), QStringLiteral("$60,000.00"));
    s.press("UpdatePurHead", "OK");
    QVERIFY(!s.window("UpdatePurHead"));

    // Lines already on file whose sums do not fit.
    s.put("PurItems", {{"PIT:LINENO", 2}, {"PIT:ORDETNO", "3"}, {"PIT:QTY", 1}, {"PIT:PRICE", 60000.0},
                       {"PIT:EXTENDED", 60000.0}, {"PIT:TOTAL", 60000.0}});
    // Clearing the presenter makes the next checks count only messages raised from here on.
    s.presenter->clear();
    s.press("BrowsePurchOrds", "CHANGE:3");
    QVERIFY(s.window("UpdatePurHead"));
    // Loading the two stored lines of 60,000.00 raises msg::OutOfRange once.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    auto* lines = s.control<BrowseView>("UpdatePurHead", "BROWSE:2");
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_Down);
    QTest::keyClick(lines, Qt::Key_Up);
    settle();
    // Moving down and back up the lines raises no further message.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    s.press("UpdatePurHead", "BUTTON1");  // nothing printed: no report run at all
    s.press("UpdatePurHead", "OK");
    QVERIFY(s.window("UpdatePurHead"));
    // Print and Save each add one refusal to the one from loading, so the form stays open.
    QCOMPARE(s.presenter->numbers(), (QList<int>{msg::OutOfRange, msg::OutOfRange, msg::OutOfRange}));
}

// Print P.O. after an entry refused its amount prints nothing: the old value
// is neither written nor printed, and the entry keeps the focus.
void TestPurchaseOrderWindows::printAfterARefusedEntryPrintsNothing()
{
    Scene s;
    s.order(3, "1");
    QVERIFY(s.workspace->start("BrowsePurchOrds"));
    s.orders()->setFocus();
    s.press("BrowsePurchOrds", "CHANGE:3");
    PictureEdit* shipping = s.edit("UpdatePurHead", "PUR:SHIP_HANDLE");
    // The amount is left unaccepted in the shipping entry when Print is pressed.
    QVERIFY(typeInto(shipping, "123456.78"));
    s.press("UpdatePurHead", "BUTTON1");
    QVERIFY(!s.presenter->numbers().contains(msg::ProcedureNotDefined));  // the report never ran
    QCOMPARE(s.window("UpdatePurHead")->focusWidget(), shipping);
    // The stored shipping is still 0.00: neither the refused amount nor the old one was written.
    QCOMPARE(amount(*s.stored(3), "PUR:SHIP_HANDLE"), QStringLiteral("0.00"));
}

// Builds main(), which creates the application and runs every slot. The generated .moc file
// included after it is required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPurchaseOrderWindows)
#include "tst_purchase_order_windows.moc"
