// The sales windows driven by object name with the scripted presenter: a whole
// invoice written end to end and read back from the file, the line form's
// re-pricing, a cancelled new invoice (and one another station saved meanwhile), view mode, delete with payments, the
// invoice browse and the customer windows.
#include "tests/sales/sales_scene.h"
#include "tests/support/set_field.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "framework/entry/picture_edit.h"
#include "framework/form/form_window.h"
#include "sales/invoice_browse.h"
#include "sales/line_tax_column.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

using namespace corvell;
using namespace corvell::test;

namespace {

// Test fixture over SalesScene that seeds the shared Company record and wraps widget lookup,
// typing, clicking and record reading by window (procedure) name and control object name, so each
// test reads as a sequence of user actions.
struct Scene : SalesScene {
    Scene()
    {
        // Every scene starts with company record 1 at tax rates 0.0725 and 0.01; the tax amounts
        // the tests expect come from these, e.g. a 60.00 line gives 60.00 × 0.0725 = 4.35 and
        // 60.00 × 0.01 = 0.60.
        put("Company", {{"COM:RECID", 1}, {"COM:NAME", "Shop"}, {"COM:TAXRATE1", "0.0725"}, {"COM:TAXRATE2", "0.01"}});
    }
    // Puts a Customer record with account number `no`; the business name defaults to an empty
    // string. Returns whatever put returns for the new record.
    long long customer(int no, const QString& first, const QString& last, const QString& business = {})
    {
        return put("Customer", {{"CST:NO", no}, {"CST:FNAME", first}, {"CST:LNAME", last}, {"CST:BNAME", business}});
    }
    long long invoice(int no, int cst, int date, const QString& name, const QString& total = "0")
    {
        return put("Invoice", {{"INV:NO", no}, {"INV:CSTNO", cst}, {"INV:DATE", date}, {"INV:NAME", name},
                               {"INV:TOTAL", total.toDouble()}, {"INV:BALANCE", total}});
    }
    // Looks the button up by window and object name; the result is null when either is missing,
    // which press turns into a failed check.
    QPushButton* button(const QString& procedure, const QString& name) const
    {
        return control<QPushButton>(procedure, name);
    }
    // Clicks a button and lets the resulting events run. A failed QVERIFY2 returns from this
    // helper only, so the calling test goes on and may report follow-on failures.
    void press(const QString& procedure, const QString& name) const
    {
        QPushButton* b = button(procedure, name);
        // The failure message names both the window and the button, so a missing control is
        // identified in the output.
        QVERIFY2(b, qPrintable(procedure + u' ' + name));
        QTest::mouseClick(b, Qt::LeftButton);
        // Settling after the click lets the slots, windows and writes it starts finish before the
        // caller checks anything.
        settle();
    }
    // Returns the picture entry with that object name in that window, or null.
    PictureEdit* edit(const QString& procedure, const QString& name) const
    {
        return control<PictureEdit>(procedure, name);
    }
    // Types `text` over an entry and accepts it with Tab.
    void type(const QString& procedure, const QString& name, const QString& text) const
    {
        PictureEdit* e = edit(procedure, name);
        QVERIFY2(e, qPrintable(name));
        // Focus first, then select all, so the typed keys replace the current contents instead of
        // adding to them.
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        // Tab is what accepts the entry; the lookups and recalculations tied to leaving it run in
        // the settle below.
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
    }
    QString shown(const QString& procedure, const QString& name) const
    {
        PictureEdit* e = edit(procedure, name);
        return e ? e->text().trimmed() : QStringLiteral("<none>");
    }
    // Casts the view's model to BrowseModel; null when the view is missing or its model is of
    // another type.
    BrowseModel* model(const QString& procedure, const QString& list) const
    {
        auto* v = control<BrowseView>(procedure, list);
        return v ? qobject_cast<BrowseModel*>(v->model()) : nullptr;
    }
    // Reads column `c` of every loaded row as trimmed display text; an empty list when the model
    // cannot be found.
    QStringList column(const QString& procedure, const QString& list, int c) const
    {
        QStringList out;
        BrowseModel* m = model(procedure, list);
        for (int r = 0; m && r < m->rowCount(); ++r)
            out << m->index(r, c).data().toString().trimmed();
        return out;
    }
    // Adds a line through the line form.
    void addLine(const QString& product, int quantity, const QString& price)
    {
        // Needs the invoice form open; its INSERT opens the line form, and that form closing after
        // OK shows the line was accepted.
        press("UpdateInvoice", "INSERT");
        QVERIFY(window("UpdateInvItem"));
        type("UpdateInvItem", "ITM:PRDNO", product);
        type("UpdateInvItem", "ITM:QUANTITY", QString::number(quantity));
        type("UpdateInvItem", "ITM:PRICE", price);
        press("UpdateInvItem", "OK");
        QVERIFY(!window("UpdateInvItem"));
    }
    // Adds a payment typed in place in the payment list.
    void addPayment(const QString& method, const QString& amount)
    {
        // INSERT:2 opens an edit row inside the payment list instead of a form; openRow gives that
        // row's index, negative when none is open.
        press("UpdateInvoice", "INSERT:2");
        auto* view = control<BrowseView>("UpdateInvoice", "LIST:2");
        BrowseModel* m = model("UpdateInvoice", "LIST:2");
        const int row = m->openRow();
        QVERIFY(row >= 0);
        // The row's editors are PictureEdit index widgets: column 0 takes the method, column 1 the
        // amount.
        auto cell = [&](int c) { return qobject_cast<PictureEdit*>(view->indexWidget(m->index(row, c))); };
        QVERIFY(cell(0));
        cell(0)->setFocus();
        QTest::keyClicks(cell(0), method);
        cell(1)->setFocus();
        // Select all so the amount replaces whatever the row was primed with; Return then commits
        // the row.
        cell(1)->selectAll();
        QTest::keyClicks(cell(1), amount);
        QTest::keyClick(cell(1), Qt::Key_Return);
        settle();
    }
    // Scans record ids 1 to 50 for the invoice whose INV:NO matches, so it finds only invoices
    // stored under those ids; nullopt otherwise.
    std::optional<RecordBuffer> storedInvoice(long long no)
    {
        for (long long id = 1; id <= 50; ++id)
            if (auto r = get("Invoice", id); r && r->integer(r->layout().fieldIndex(u"INV:NO")) == no)
                return r;
        return std::nullopt;
    }
    // Opens the invoice form on stored invoice `no` with `request`, as the browse would.
    void openInvoice(int no, Request request)
    {
        // A fresh context opens the Invoice relation and fetches by INV:NOKEY, so UpdateInvoice
        // starts on that record as current.
        ExecutionContext& ctx = workspace->newContext();
        QCOMPARE(ctx.data().relation(u"Invoice").open(), Level::Benign);
        FileManager& f = ctx.data().file(u"Invoice");
        SET_FIELD(f.buffer(), u"INV:NO", no);
        QCOMPARE(f.fetch(u"INV:NOKEY"), Level::Benign);
        // Each Response the procedure reports is appended to `responses`, which the delete test
        // reads back.
        ctx.run("UpdateInvoice", request, [this](Response r) { responses << r; });
        ctx.data().relation(u"Invoice").close();
        settle();
    }
    QList<Response> responses;
};

// Gives a stored amount as text: a Decimal field through its own toString (e.g. "50.00"), any
// other field as a real with ten places (67.99 gives "67.9900000000"), to match QString::number(x,
// 'f', 10) in the checks.
QString amountOf(const RecordBuffer& b, const char* field)
{
    const int f = b.layout().fieldIndex(QString::fromLatin1(field));
    return b.layout().field(f).type == FieldType::Decimal ? b.decimal(f).toString()
                                                          : QString::number(b.real(f), 'f', 10);
}

}  // namespace

// QtTest suite: each private slot runs as one test, and a slot ending in _data supplies the rows
// its namesake runs once per row.
class TestSalesWindows : public QObject {
    Q_OBJECT
private slots:
    void invoiceWrittenEndToEnd();
    void lineFormReprices();
    void historyKeyRestoresTheTaxBoxes();
    void cancelledNewInvoiceLeavesNoLines();
    void cancelledNewInvoiceWithPaymentIsRefused();
    void viewModeRefusesEveryChild();
    void deleteTakesLinesAndIsRefusedWithPayments();
    void unknownAccountOpensSelectCustomer();
    void lookupsOnLeavingTheEntries_data();
    void lookupsOnLeavingTheEntries();
    void closingAsksWhenStoredTotalsDisagree();
    void printWritesFirstAndReportsAFailedWrite();
    void invoiceBrowseTabsLocatorAndCheckMark();
    void customerBrowseAndSelect();
    void customerFormListsInvoicesAndAddsPrimed();
    void customerNumberChangeCarriesToInvoices();
    void customerSurvivesTheInvoiceFormsLookup();
    void enterInAnUnknownLookupWaitsForTheList_data();
    void enterInAnUnknownLookupWaitsForTheList();
    void changedNumberCarriesWhenAnInvoiceIsAdded();
    void refusedAmountsAreNeverSaved_data();
    void refusedAmountsAreNeverSaved();
    void untouchedNewInvoiceClosesWithoutAQuestion();
    void invoiceWhoseTotalsDoNotFitIsNotSaved();
    void insertKeyOnAListPressesInsert_data();
    void insertKeyOnAListPressesInsert();
    void enterMovesOnInTheCustomerForm_data();
    void enterMovesOnInTheCustomerForm();
    void closingNewInvoiceKeepsWhatAnotherStationSaved();
};

// Drives BrowseInvoice → UpdateInvoice → UpdateInvItem and the payment list, then reads the stored
// records to check every derived amount.
void TestSalesWindows::invoiceWrittenEndToEnd()
{
    Scene s;
    s.customer(40, "Ann", "Carter");
    s.put("Employee", {{"EMP:EMPID", 7}, {"EMP:FNAME", "Eve"}, {"EMP:LNAME", "Evans"}});
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    QVERIFY(s.window("UpdateInvoice"));
    // The new form shows its number at once, read-only, and the stored record is later found by
    // that number.
    QCOMPARE(s.window("UpdateInvoice")->windowTitle(), QStringLiteral("Adding a Invoice Record  (New)"));
    // The subtotal is the sum of the lines: shown, never typed.
    QVERIFY(s.edit("UpdateInvoice", "INV:SUBTOTAL")->isReadOnly());
    const long long no = s.shown("UpdateInvoice", "INV:NO:2").toLongLong();
    QVERIFY(no > 0);
    QVERIFY(s.edit("UpdateInvoice", "INV:NO:2")->isReadOnly());

    // Customer 40 is on file, so leaving the entry opens no select browse.
    s.type("UpdateInvoice", "INV:CSTNO", "40");  // exists: accepted silently
    QVERIFY(!s.window("SelectCustomer"));
    // The lookup opens BrowseEmployee, whose only row is employee 7; SELECT:2 copies the id back
    // and fills the composed name.
    s.press("UpdateInvoice", "CALLLOOKUP:2");  // the employee lookup
    QVERIFY(s.window("BrowseEmployee"));
    s.press("BrowseEmployee", "SELECT:2");
    QCOMPARE(s.shown("UpdateInvoice", "INV:EMPID"), QStringLiteral("7"));
    QCOMPARE(s.shown("UpdateInvoice", "EMPLOYEENAME"), QStringLiteral("Eve Evans"));
    s.type("UpdateInvoice", "INV:NAME", "Ann Carter");

    s.addLine("OIL", 3, "20.00");   // 60.00, tax 4.35 + 0.60
    s.addLine("FILTER", 1, "7.99");  // 7.99, tax 0.58 + 0.08
    QCOMPARE(s.column("UpdateInvoice", "LIST", 0), (QStringList{"OIL", "FILTER"}));
    QCOMPARE(s.column("UpdateInvoice", "LIST", 5), (QStringList{"$4.35", "$0.58"}));  // the record's tax 1 ...
    auto* lines = s.control<BrowseView>("UpdateInvoice", "LIST");
    // The tax column's delegate is the LineTaxColumn, whose text adds both taxes: 4.35 + 0.60 =
    // 4.95 and 0.58 + 0.08 = 0.66.
    auto* tax = dynamic_cast<LineTaxColumn*>(lines->itemDelegateForColumn(5));
    QVERIFY(tax);  // ... is shown as both taxes added
    QCOMPARE(tax->text(lines->model()->index(0, 5)).trimmed(), QStringLiteral("$4.95"));
    QCOMPARE(tax->text(lines->model()->index(1, 5)).trimmed(), QStringLiteral("$0.66"));
    // 60.00 + 7.99 = 67.99.
    QCOMPARE(s.shown("UpdateInvoice", "INV:SUBTOTAL"), QStringLiteral("$67.99"));
    // The payment row commits straight to the Payments file, and the form's payments received
    // follows it.
    s.addPayment("CASH", "50.00");
    QCOMPARE(s.column("UpdateInvoice", "LIST:2", 1), (QStringList{"$50.00"}));
    QCOMPARE(s.shown("UpdateInvoice", "INV:PAYMENTSRCVD:2"), QStringLiteral("$50.00"));
    // Notes typed, then the credit accepted: its redisplay keeps the notes.
    auto* notes = s.control<QPlainTextEdit>("UpdateInvoice", "INV:NOTES");
    notes->setFocus();
    QTest::keyClicks(notes, "Call first");
    s.type("UpdateInvoice", "INV:CREDIT", "1.00");
    QCOMPARE(notes->toPlainText(), QStringLiteral("Call first"));
    // Total = subtotal 67.99 + tax 1 (4.35 + 0.58 = 4.93) + tax 2 (0.60 + 0.08 = 0.68) − credit
    // 1.00 = 72.60; balance = 72.60 − 50.00 payments = 22.60.
    QCOMPARE(s.shown("UpdateInvoice", "INV:TOTAL"), QStringLiteral("$72.60"));
    QCOMPARE(s.shown("UpdateInvoice", "INV:BALANCE"), QStringLiteral("$22.60"));
    // OK stores the invoice and closes the form.
    s.press("UpdateInvoice", "OK");
    QVERIFY(!s.window("UpdateInvoice"));

    const auto inv = s.storedInvoice(no);
    QVERIFY(inv);
    QCOMPARE(inv->integer(inv->layout().fieldIndex(u"INV:CSTNO")), 40LL);
    QCOMPARE(inv->text(inv->layout().fieldIndex(u"INV:EMPID")).trimmed(), QStringLiteral("7"));
    QCOMPARE(amountOf(*inv, "INV:SUBTOTAL"), QString::number(67.99, 'f', 10));
    // The stored taxes are the sums of the lines' rounded taxes, not the subtotal times the rate.
    QCOMPARE(inv->real(inv->layout().fieldIndex(u"INV:TAX1")), 4.93);
    QCOMPARE(inv->real(inv->layout().fieldIndex(u"INV:TAX2")), 0.68);
    QCOMPARE(inv->real(inv->layout().fieldIndex(u"INV:CREDIT")), 1.00);
    QCOMPARE(inv->real(inv->layout().fieldIndex(u"INV:TOTAL")), 72.60);
    QCOMPARE(amountOf(*inv, "INV:PAYMENTSRCVD"), QStringLiteral("50.00"));
    QCOMPARE(amountOf(*inv, "INV:BALANCE"), QStringLiteral("22.60"));
    // Change stays zero because the payments fall short of the total.
    QCOMPARE(inv->real(inv->layout().fieldIndex(u"INV:CHANGE")), 0.0);
    QCOMPARE(s.count("InvItem"), 2LL);
    QCOMPARE(inv->memo(inv->layout().memoIndex(u"INV:NOTES")), QStringLiteral("Call first"));
    // The browse shows the stored amounts.
    QVERIFY(s.column("BrowseInvoice", "BROWSE:1", 4).contains(QStringLiteral("$72.60")));
    // The whole flow, lookups included, raises no message.
    QVERIFY(s.presenter->numbers().isEmpty());
}

// The line form recomputes its taxes from today's company rates and the do-not-tax boxes, and
// refuses an extended amount too large to store.
void TestSalesWindows::lineFormReprices()
{
    Scene s;
    s.invoice(5, 0, 80000, "X");
    // A line priced at 2 × 10.00 = 20.00 whose stored taxes (3.33, with box 1 checked, and 0.10)
    // disagree with the current rates.
    s.put("InvItem", {{"ITM:INVNO", "5"}, {"ITM:ROW", 1}, {"ITM:QUANTITY", 2}, {"ITM:PRICE", "10.00"},
                      {"ITM:EXTENDED", "20.00"}, {"ITM:TAX1", "3.33"}, {"ITM:DO_NOT_TAX_1", 1},
                      {"ITM:TAX2", "0.10"}});
    s.openInvoice(5, Request::Change);
    QVERIFY(s.window("UpdateInvoice"));
    auto* list = s.control<BrowseView>("UpdateInvoice", "LIST");
    list->setFocus();
    // With the one seeded line in the list, CHANGE opens the line form on it.
    s.press("UpdateInvoice", "CHANGE");
    QVERIFY(s.window("UpdateInvItem"));
    // Opening: a checked box zeroes its tax; the other is re-priced at today's rate.
    QCOMPARE(s.shown("UpdateInvItem", "ITM:TAX1:3"), QStringLiteral("$0.00"));
    // Tax 2 re-priced: 20.00 × 0.01 = 0.20 replaces the stored 0.10.
    QCOMPARE(s.shown("UpdateInvItem", "ITM:TAX2"), QStringLiteral("$0.20"));
    auto* box1 = s.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_1");
    auto* box2 = s.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_2");
    QVERIFY(box1->isChecked() && !box2->isChecked());
    QTest::mouseClick(box1, Qt::LeftButton);  // unchecked: tax 1 recomputed
    settle();
    // 20.00 × 0.0725 = 1.45.
    QCOMPARE(s.shown("UpdateInvItem", "ITM:TAX1:3"), QStringLiteral("$1.45"));
    QTest::mouseClick(box2, Qt::LeftButton);  // checked: tax 2 zero, and stays so
    settle();
    s.type("UpdateInvItem", "ITM:QUANTITY", "4");
    QCOMPARE(s.shown("UpdateInvItem", "ITM:TAX2"), QStringLiteral("$0.00"));
    // At quantity 4: extended 4 × 10.00 = 40.00, tax 1 40.00 × 0.0725 = 2.90, tax 2 held at zero
    // by its checked box.
    QCOMPARE(s.shown("UpdateInvItem", "ITM:TAX1:3"), QStringLiteral("$2.90"));
    QCOMPARE(s.shown("UpdateInvItem", "ITM:EXTENDED"), QStringLiteral("$40.00"));
    // A quantity whose extended amount does not fit: refused by name, the line keeps its amounts.
    s.type("UpdateInvItem", "ITM:PRICE", "9999.99");
    // 20 × 9999.99 = 199999.80 does not fit, and the refusal names the amount.
    s.type("UpdateInvItem", "ITM:QUANTITY", "20");
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    QVERIFY2(s.presenter->messages().first().text.contains(QLatin1String("Extended 199999.80")),
             qPrintable(s.presenter->messages().first().text));
    // Back to 4 × 9999.99 = 39999.96, which fits; tax 1 39999.96 × 0.0725 = 2899.997… rounds to
    // 2900.00.
    s.type("UpdateInvItem", "ITM:QUANTITY", "4");
    s.press("UpdateInvItem", "OK");
    QVERIFY(!s.window("UpdateInvItem"));
    // Record id 1 is the seeded line, changed in place.
    const auto item = s.get("InvItem", 1);
    QCOMPARE(amountOf(*item, "ITM:EXTENDED"), QStringLiteral("39999.96"));
    QCOMPARE(amountOf(*item, "ITM:TAX1"), QStringLiteral("2900.00"));
    QCOMPARE(amountOf(*item, "ITM:TAX2"), QStringLiteral("0.00"));
    // The invoice subtotal follows the single line.
    QCOMPARE(s.shown("UpdateInvoice", "INV:SUBTOTAL"), QStringLiteral("$39,999.96"));
}

// Ctrl+` on a check box restores that box from the line last saved in the form, whatever it was
// just set to.
void TestSalesWindows::historyKeyRestoresTheTaxBoxes()
{
    Scene s;
    s.invoice(5, 0, 80000, "X");
    s.openInvoice(5, Request::Change);
    s.press("UpdateInvoice", "INSERT");
    // The first line is saved with only box 2 checked; that becomes the copy the history key reads
    // from.
    QTest::mouseClick(s.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_2"), Qt::LeftButton);
    s.type("UpdateInvItem", "ITM:PRDNO", "OIL");
    s.press("UpdateInvItem", "OK");  // the history copy: box 2 checked, box 1 not
    s.press("UpdateInvoice", "INSERT");
    auto* box1 = s.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_1");
    auto* box2 = s.control<QCheckBox>("UpdateInvItem", "ITM:DO_NOT_TAX_2");
    // Box 1 is checked by hand, the opposite of the saved copy, so a restore can be told from no
    // change.
    QTest::mouseClick(box1, Qt::LeftButton);
    QVERIFY(box1->isChecked() && !box2->isChecked());
    for (QCheckBox* box : {box1, box2}) {
        box->setFocus();
        // The history key is sent to each box in turn while it has focus.
        QTest::keyClick(box, Qt::Key_QuoteLeft, Qt::ControlModifier);
    }
    QVERIFY(!box1->isChecked() && box2->isChecked());
    s.type("UpdateInvItem", "ITM:PRDNO", "FILTER");
    s.press("UpdateInvItem", "OK");
    // Record id 2 is the second line, saved with the restored boxes.
    const auto line = s.get("InvItem", 2);
    QVERIFY(line);
    QCOMPARE(line->integer(line->layout().fieldIndex(u"ITM:DO_NOT_TAX_1")), 0LL);
    QCOMPARE(line->integer(line->layout().fieldIndex(u"ITM:DO_NOT_TAX_2")), 1LL);
}

// Giving up a new invoice removes the lines already written for it, and leaves the next new
// invoice empty.
void TestSalesWindows::cancelledNewInvoiceLeavesNoLines()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    const long long first = s.shown("UpdateInvoice", "INV:NO:2").toLongLong();
    s.addLine("OIL", 1, "5.00");
    // A line is written to the file as soon as its form is accepted, before the invoice is saved.
    QCOMPARE(s.count("InvItem"), 1LL);
    // The queued reply answers the next question the presenter is asked.
    s.presenter->answer({Reply::No});  // "Save Record?" No: the new invoice is given up
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::SaveRecord});
    QCOMPARE(s.count("InvItem"), 0LL);
    // Neither the primed invoice nor its line remains.
    QCOMPARE(s.count("Invoice"), 0LL);
    // The next invoice shows no lines of the one given up, whatever its number.
    s.press("BrowseInvoice", "INSERT:2");
    QVERIFY(s.window("UpdateInvoice"));
    // `first` is kept only to mark the number of the invoice given up.
    Q_UNUSED(first);
    QCOMPARE(s.model("UpdateInvoice", "LIST")->rowCount(), 0);
    QCOMPARE(s.shown("UpdateInvoice", "INV:SUBTOTAL"), QStringLiteral("$0.00"));
}

// A payment on a new invoice blocks giving the invoice up, because deleting it is refused.
void TestSalesWindows::cancelledNewInvoiceWithPaymentIsRefused()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    s.addPayment("CHECK", "12.00");
    // The payment is on file before the invoice is saved.
    QCOMPARE(s.count("Payments"), 1LL);
    s.presenter->answer({Reply::No});
    s.press("UpdateInvoice", "CANCEL");
    // The payment's restrict rule refuses the delete: the form stays open, nothing changed.
    QVERIFY(s.window("UpdateInvoice"));
    QVERIFY(s.presenter->numbers().contains(msg::DeleteRestricted));
    QCOMPARE(s.count("Payments"), 1LL);
    // The primed invoice record is on file while its form is open, and stays so after the refusal.
    QCOMPARE(s.count("Invoice"), 1LL);
}

// In view mode no button of the invoice form may open a child window or write anything.
void TestSalesWindows::viewModeRefusesEveryChild()
{
    Scene s;
    s.customer(1, "A", "B");
    // Customer 1 exists so the account shows without any lookup; the total 10.00 is set on the
    // record only, with no lines.
    s.invoice(3, 1, 80000, "View Me", "10.00");
    s.openInvoice(3, Request::View);
    QVERIFY(s.window("UpdateInvoice"));
    // Each named button is pressed only when enabled; after each, the only unfinished
    // WindowManager among the top-level widgets must be the invoice form.
    for (const char* name : {"INSERT", "CALLLOOKUP:3", "CALLLOOKUP:2", "INSERT:2", "BUTTON11"}) {
        if (s.button("UpdateInvoice", QLatin1String(name))->isEnabled())
            s.press("UpdateInvoice", QLatin1String(name));
        const QWidgetList all = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(all.begin(), all.end(), [](QWidget* w) {
                     auto* wm = qobject_cast<WindowManager*>(w);
                     return wm && !wm->finished() && wm->objectName() != u"UpdateInvoice";
                 }),
                 0);
    }
    // No line or payment was written by any of the presses.
    QCOMPARE(s.count("InvItem") + s.count("Payments"), 0LL);
    s.press("UpdateInvoice", "OK");  // Save only closes
    QVERIFY(!s.window("UpdateInvoice"));
    QVERIFY(s.presenter->numbers().isEmpty());
}

// Deleting an invoice takes its lines with it; a payment on it refuses the delete and changes
// nothing.
void TestSalesWindows::deleteTakesLinesAndIsRefusedWithPayments()
{
    Scene s;
    s.invoice(1, 0, 80000, "With lines");
    s.invoice(2, 0, 80001, "With a payment");
    // Invoice 1 owns rows 1 and 2; row 3 belongs to invoice 2 and must survive the first delete.
    s.put("InvItem", {{"ITM:INVNO", "1"}, {"ITM:ROW", 1}});
    s.put("InvItem", {{"ITM:INVNO", "1"}, {"ITM:ROW", 2}});
    s.put("InvItem", {{"ITM:INVNO", "2"}, {"ITM:ROW", 3}});
    s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 2}, {"PAY:AMOUNT", "5.00"}});
    // Yes answers the delete confirmation asked when the procedure runs with Request::Delete.
    s.presenter->answer({Reply::Yes});
    s.openInvoice(1, Request::Delete);
    QVERIFY(!s.window("UpdateInvoice"));  // no window for a delete
    // A delete runs without a window and reports Completed through the callback.
    QCOMPARE(s.responses, QList<Response>{Response::Completed});
    QCOMPARE(s.count("Invoice"), 1LL);
    QCOMPARE(s.count("InvItem"), 1LL);  // the lines went with it

    // Clearing the presenter makes the next checks see only the second delete's messages.
    s.presenter->clear();
    s.presenter->answer({Reply::Yes});
    s.openInvoice(2, Request::Delete);
    QVERIFY(s.presenter->numbers().contains(msg::DeleteRestricted));
    // The refused delete reports Cancelled, appended after the first Completed.
    QCOMPARE(s.responses.last(), Response::Cancelled);
    QCOMPARE(s.count("Invoice"), 1LL);
    QCOMPARE(s.count("InvItem"), 1LL);
    QCOMPARE(s.count("Payments"), 1LL);
}

// An account number not on file opens SelectCustomer on leaving the entry; closing it returns the
// focus, and choosing there replaces the number.
void TestSalesWindows::unknownAccountOpensSelectCustomer()
{
    Scene s;
    s.customer(11, "Kim", "King");
    s.customer(12, "Lee", "Long");
    s.invoice(9, 0, 80000, "Typed");
    s.openInvoice(9, Request::Change);
    // Not on file and the browse cancelled: the focus goes back to the entry.
    s.edit("UpdateInvoice", "INV:CSTNO")->setFocus();
    // Keys sent straight to the entry without selecting first; the invoice was put with account 0,
    // and "99" must end up as an unknown account.
    QTest::keyClicks(s.edit("UpdateInvoice", "INV:CSTNO"), "99");
    QTest::keyClick(s.edit("UpdateInvoice", "INV:CSTNO"), Qt::Key_Tab);
    settle();
    QVERIFY(s.window("SelectCustomer"));
    // This select browse has no INSERT:3 button.
    QVERIFY(!s.button("SelectCustomer", "INSERT:3"));
    s.press("SelectCustomer", "CLOSE");
    QVERIFY(!s.window("SelectCustomer"));
    QCOMPARE(s.window("UpdateInvoice")->focusWidget(), s.edit("UpdateInvoice", "INV:CSTNO"));
    // Chosen in the browse: the number becomes the customer's, the name block stays as typed.
    s.type("UpdateInvoice", "INV:CSTNO", "98");
    QVERIFY(s.window("SelectCustomer"));
    auto* list = s.control<BrowseView>("SelectCustomer", "BROWSE:1");
    list->setFocus();
    // Down moves from the first row (customer 11) to the second (customer 12), which SELECT:2 then
    // picks.
    QTest::keyClick(list, Qt::Key_Down);
    s.press("SelectCustomer", "SELECT:2");
    QCOMPARE(s.shown("UpdateInvoice", "INV:CSTNO"), QStringLiteral("12"));
    QCOMPARE(s.edit("UpdateInvoice", "INV:NAME")->text().trimmed(), QStringLiteral("Typed"));
}

// Which select browse opens when the focus leaves the account or employee entry, for typed,
// blanked and untouched values; the stored invoice's employee id is 5, and only employee 7 is on
// file.
void TestSalesWindows::lookupsOnLeavingTheEntries_data()
{
    QTest::addColumn<int>("account");    // the stored invoice's account number
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");  // typed over the entry; "-" leaves it as it was
    QTest::addColumn<QString>("opens");  // the select browse that opens; empty for none
    // Account 0 and a blank account count as no account: nothing opens.
    QTest::newRow("account 0 typed") << 11 << "INV:CSTNO" << "0" << "";
    QTest::newRow("account blanked") << 11 << "INV:CSTNO" << "" << "";
    QTest::newRow("known account left as it was") << 11 << "INV:CSTNO" << "-" << "";
    // An unknown account opens the browse even when left untouched.
    QTest::newRow("unknown account left as it was") << 99 << "INV:CSTNO" << "-" << "SelectCustomer";
    QTest::newRow("emp id blanked") << 11 << "INV:EMPID" << "" << "";
    // For the employee id, "0" is a value, unlike a blank, so it is looked up and, not being on
    // file, opens the browse.
    QTest::newRow("emp id 0 is not blank") << 11 << "INV:EMPID" << "0" << "BrowseEmployee";
    // Unlike the account, the untouched unknown employee id 5 opens nothing.
    QTest::newRow("unknown emp id left as it was") << 11 << "INV:EMPID" << "-" << "";
}

void TestSalesWindows::lookupsOnLeavingTheEntries()
{
    QFETCH(int, account);
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, opens);
    Scene s;
    s.customer(11, "Kim", "King");
    s.put("Employee", {{"EMP:EMPID", 7}, {"EMP:FNAME", "Eve"}, {"EMP:LNAME", "Evans"}});
    // Put directly so the account number comes from the data row and the employee id is 5.
    s.put("Invoice", {{"INV:NO", 9}, {"INV:CSTNO", account}, {"INV:EMPID", "5"}, {"INV:NAME", "Typed"}});
    s.openInvoice(9, Request::Change);
    PictureEdit* e = s.edit("UpdateInvoice", entry);
    e->setFocus();
    // Settling after the focus change lets any work tied to entering the field finish before the
    // keys.
    settle();
    if (typed != u"-") {
        e->selectAll();
        // Select all and Backspace empty the entry, so a typed "" leaves it blank.
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, typed);
    }
    QTest::keyClick(e, Qt::Key_Tab);
    settle();
    // Each browse must be open exactly when the row names it, so a wrong browse and a missing one
    // both fail.
    for (const char* browse : {"SelectCustomer", "BrowseEmployee"})
        QCOMPARE(s.window(QLatin1String(browse)) != nullptr, opens == QLatin1String(browse));
    QVERIFY(s.presenter->numbers().isEmpty());
}

// On closing, the form compares the stored totals with those its lines give and asks to save only
// when they differ.
void TestSalesWindows::closingAsksWhenStoredTotalsDisagree()
{
    Scene s;
    // Stored totals that do not match the line on file: closing asks "Save Record".
    s.invoice(4, 0, 80000, "Stale", "1.00");
    // The line's extended 10.00 against the stored total of 1.00: the form shows 10.00 computed
    // from the line.
    s.put("InvItem", {{"ITM:INVNO", "4"}, {"ITM:ROW", 1}, {"ITM:EXTENDED", "10.00"}});
    s.openInvoice(4, Request::Change);
    QCOMPARE(s.shown("UpdateInvoice", "INV:TOTAL"), QStringLiteral("$10.00"));
    // Yes to "Save Record" stores the recomputed total.
    s.presenter->answer({Reply::Yes});
    s.press("UpdateInvoice", "CANCEL");
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::SaveRecord});
    QVERIFY(!s.window("UpdateInvoice"));
    // The stored total is now the computed 10.00.
    QCOMPARE(s.storedInvoice(4)->real(s.storedInvoice(4)->layout().fieldIndex(u"INV:TOTAL")), 10.0);

    // Stored totals that match: closing asks nothing.
    s.presenter->clear();
    // Opened again, the stored totals now match the line, so closing asks nothing.
    s.openInvoice(4, Request::Change);
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    QVERIFY(s.presenter->numbers().isEmpty());
}

// Printing first writes the form's record; when that write fails, the failure is reported and the
// print window never opens.
void TestSalesWindows::printWritesFirstAndReportsAFailedWrite()
{
    Scene s;
    s.invoice(6, 0, 80000, "Print Me");
    s.openInvoice(6, Request::Change);
    // A change typed into the form, so Print has something to write first.
    s.type("UpdateInvoice", "INV:NAME", "Printed Name");
    // The record is gone from the file (another station deleted it): the write
    // before printing fails, is reported, and nothing is printed.
    s.put("Invoice", {{"INV:NO", 60}});
    {
        // A separate context removes invoice 6 under the open form.
        ExecutionContext& other = s.workspace->newContext();
        QCOMPARE(other.data().relation(u"Invoice").open(), Level::Benign);
        FileManager& f = other.data().file(u"Invoice");
        SET_FIELD(f.buffer(), u"INV:NO", 6);
        QCOMPARE(f.fetch(u"INV:NOKEY"), Level::Benign);
        QVERIFY(f.removeCurrent().ok());
        other.data().relation(u"Invoice").close();
    }
    // BUTTON11 is the form's print button; its write of the deleted record fails with UpdateError
    // as the first message.
    s.press("UpdateInvoice", "BUTTON11");
    QCOMPARE(s.presenter->numbers().value(0), msg::UpdateError);
    QVERIFY(!s.window("PrintInvoice2"));
}

// The invoice browse: column headers, number order, the payment-type check mark, the number
// locator and the date tab.
void TestSalesWindows::invoiceBrowseTabsLocatorAndCheckMark()
{
    Scene s;
    for (int no : {1100, 1150, 1201, 1300})
        s.invoice(no, 0, 90000 - no, QStringLiteral("Inv %1").arg(no));
    // Invoice 1400 is put with only a second payment type, no date.
    s.put("Invoice", {{"INV:NO", 1400}, {"INV:PMT2TYPE", "VISA"}});
    QVERIFY(s.workspace->start("BrowseInvoice"));
    WindowManager* w = s.window("BrowseInvoice");
    QCOMPARE(w->windowTitle(), QStringLiteral("Browse the Invoice File"));
    BrowseModel* m = s.model("BrowseInvoice", "BROWSE:1");
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, (QStringList{"Date", "Invoice #", "Name", "Address", "Total", "Payments Rcvd", "Balance"}));
    QCOMPARE(s.column("BrowseInvoice", "BROWSE:1", 1), (QStringList{"1100", "1150", "1201", "1300", "1400"}));
    // The check mark: only the invoice with a payment type.
    QList<bool> marks;
    for (int r = 0; r < m->rowCount(); ++r)
        marks << invoiceShowsCheckMark(m->row(r)->row.record);
    QCOMPARE(marks, (QList<bool>{false, false, false, false, true}));
    // 1200 positions on the next higher number.
    auto* locator = s.edit("BrowseInvoice", "INV:NO");
    QVERIFY(locator->isVisibleTo(w));
    QVERIFY(!s.edit("BrowseInvoice", "INV:DATE")->isVisibleTo(w));
    locator->setFocus();
    QTest::keyClicks(locator, "1200");
    // Return on the locator positions on the first number at or after 1200, which is 1201.
    QTest::keyClick(locator, Qt::Key_Return);
    settle();
    auto* b = qobject_cast<BrowseWindow*>(w);
    // Field 0 of the current row's record is read as the invoice number.
    QCOMPARE(b->browse().current()->row.record.integer(0), 1201LL);
    // The date tab: its own locator, the list in date order.
    s.control<QTabBar>("BrowseInvoice", "CURRENTTAB")->setCurrentIndex(1);
    settle();
    QVERIFY(s.edit("BrowseInvoice", "INV:DATE")->isVisibleTo(w));
    QVERIFY(!locator->isVisibleTo(w));
    // 1400, put without a date, comes first, ahead of 1300 whose 88700 is the earliest of the
    // others.
    QCOMPARE(s.column("BrowseInvoice", "BROWSE:1", 1).first(), QStringLiteral("1400"));
}

// The customer browse in plain and select mode: title, tabs, last-name order and locator, and a
// typed letter positioning the select list.
void TestSalesWindows::customerBrowseAndSelect()
{
    Scene s;
    s.customer(1, "Ann", "Carter", "Zed Co");
    s.customer(2, "Bob", "adams", "Acme");
    s.customer(3, "Cy", "Baker");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    WindowManager* w = s.window("BrowseCustomer");
    QCOMPARE(w->windowTitle(), QStringLiteral("Accounts"));
    // The plain browse hides its SELECT button; select mode shows it.
    QVERIFY(!s.button("BrowseCustomer", "SELECT:2")->isVisible());
    QCOMPARE(s.control<QTabBar>("BrowseCustomer", "CURRENTTAB")->count(), 4);
    s.control<QTabBar>("BrowseCustomer", "CURRENTTAB")->setCurrentIndex(1);
    settle();
    // Tab 1 sorts by last name without regard to case: "adams" before "Baker" before "Carter".
    QCOMPARE(s.column("BrowseCustomer", "BROWSE:1", 3), (QStringList{"adams", "Baker", "Carter"}));
    auto* locator = s.edit("BrowseCustomer", "CST:LNAME");
    QVERIFY(locator->isVisibleTo(w));
    locator->setFocus();
    // "bz" matches no name, so the locator lands on the next one after it, Carter, customer 1.
    QTest::keyClicks(locator, "bz");
    QTest::keyClick(locator, Qt::Key_Return);
    settle();
    auto* b = qobject_cast<BrowseWindow*>(w);
    QCOMPARE(b->browse().current()->row.record.integer(0), 1LL);  // after "bz" comes Carter

    // Select mode: "Last/First Name" typed letters position the list.
    ExecutionContext& ctx = s.workspace->newContext();
    Response response = Response::None;
    // Run directly in a new context with Request::Select; the callback captures the one response.
    ctx.run("SelectCustomer", Request::Select, [&](Response r) { response = r; });
    QVERIFY(s.window("SelectCustomer"));
    QCOMPARE(s.window("SelectCustomer")->windowTitle(), QStringLiteral("Select a Account Record"));
    QVERIFY(s.button("SelectCustomer", "SELECT:2")->isVisible());
    s.control<QTabBar>("SelectCustomer", "CURRENTTAB")->setCurrentIndex(1);
    settle();
    auto* list = s.control<BrowseView>("SelectCustomer", "BROWSE:1");
    list->setFocus();
    // The letter b in the select list moves to Baker, customer 3.
    QTest::keyClick(list, 'b');
    settle();
    s.press("SelectCustomer", "SELECT:2");
    QCOMPARE(response, Response::Completed);
    // A completed select leaves the chosen customer in the context's Customer buffer.
    QCOMPARE(ctx.data().buffer(u"Customer").integer(0), 3LL);
}

// The customer form's invoice tab lists only that customer's invoices, and Add there first writes
// the customer, then opens an invoice primed with its account number.
void TestSalesWindows::customerFormListsInvoicesAndAddsPrimed()
{
    Scene s;
    s.customer(21, "Ann", "Carter");
    s.customer(22, "Other", "One");
    // Two invoices for customer 21 with dates 80010 and 80000, and one for customer 22 that must
    // not show.
    s.invoice(1, 21, 80010, "Newer");
    s.invoice(2, 21, 80000, "Older");
    s.invoice(3, 22, 79000, "Not hers");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    s.press("BrowseCustomer", "CHANGE:3");
    WindowManager* form = s.window("UpdateCustomer");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Changing a Customer  (Ann Carter)"));
    // Enter moves on like Tab.
    s.edit("UpdateCustomer", "CST:FNAME")->setFocus();
    QTest::keyClick(s.edit("UpdateCustomer", "CST:FNAME"), Qt::Key_Return);
    // Enter on an entry moves the focus to the next entry, as Tab does.
    QCOMPARE(form->focusWidget(), s.edit("UpdateCustomer", "CST:LNAME"));
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(1);
    settle();
    // Column 2 holds the names, listed in date order: "Older" (80000) before "Newer" (80010).
    QCOMPARE(s.column("UpdateCustomer", "LIST:2", 2), (QStringList{"Older", "Newer"}));
    // With tab 1 shown, tab 0's entries and the notes box are hidden.
    QVERIFY(!s.control<QWidget>("UpdateCustomer", "CST:FNAME")->isVisibleTo(form));  // one tab's controls at a time
    QVERIFY(!form->findChild<QPlainTextEdit*>("CST:NOTES")->isVisibleTo(form));
    // Typed in the form, then an invoice added: the customer is written first,
    // and the new invoice carries the account number.
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(0);
    s.type("UpdateCustomer", "CST:CITY", "Springfield");
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(1);
    s.press("UpdateCustomer", "INSERT:2");
    QVERIFY(s.window("UpdateInvoice"));
    QCOMPARE(s.shown("UpdateInvoice", "INV:CSTNO"), QStringLiteral("21"));
    // The city is already stored when the invoice form opens, before either form is saved.
    const auto stored = s.get("Customer", 1);
    QCOMPARE(stored->text(stored->layout().fieldIndex(u"CST:CITY")), QStringLiteral("Springfield"));
    s.press("UpdateInvoice", "OK");
    QVERIFY(!s.window("UpdateInvoice"));
    // The saved invoice joins the customer's list: 3 rows.
    QCOMPARE(s.model("UpdateCustomer", "LIST:2")->rowCount(), 3);
    QVERIFY(s.presenter->numbers().isEmpty());
}

// Changing a customer's account number rewrites the number on its invoices; a customer with
// invoices cannot be deleted.
void TestSalesWindows::customerNumberChangeCarriesToInvoices()
{
    Scene s;
    s.customer(31, "Ann", "Carter");
    s.invoice(1, 31, 80000, "One");
    s.invoice(2, 31, 80001, "Two");
    // Invoice 3 belongs to account 32, which has no customer record, and must keep that number.
    s.invoice(3, 32, 80002, "Someone else's");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    s.press("BrowseCustomer", "CHANGE:3");
    s.type("UpdateCustomer", "CST:NO", "77");
    s.press("UpdateCustomer", "OK");
    QVERIFY(!s.window("UpdateCustomer"));
    QVERIFY(s.presenter->numbers().isEmpty());
    QList<long long> owners;
    for (int no : {1, 2, 3})
        owners << s.storedInvoice(no)->integer(s.storedInvoice(no)->layout().fieldIndex(u"INV:CSTNO"));
    // Invoices 1 and 2 follow to 77; invoice 3 keeps 32.
    QCOMPARE(owners, (QList<long long>{77, 77, 32}));

    // A customer with invoices cannot be deleted: the message, and nothing changes.
    s.presenter->answer({Reply::Yes});
    s.press("BrowseCustomer", "DELETE:3");
    QVERIFY(s.presenter->numbers().contains(msg::DeleteRestricted));
    QCOMPARE(s.count("Customer"), 1LL);
    QCOMPARE(s.count("Invoice"), 3LL);
}

// Accounts, a customer, its Invoices tab, Add: a number typed by mistake in
// Acct # and its list left with Escape, the invoice closed with No. The
// customer form behind it still holds its customer, and Save keeps it.
void TestSalesWindows::customerSurvivesTheInvoiceFormsLookup()
{
    Scene s;
    s.customer(1, "Ann", "Carter");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    s.press("BrowseCustomer", "CHANGE:3");
    // Tab 1 holds the invoice list and its INSERT:2.
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(1);
    s.press("UpdateCustomer", "INSERT:2");
    QVERIFY(s.window("UpdateInvoice"));
    s.type("UpdateInvoice", "INV:CSTNO", "12142026");
    QVERIFY(s.window("SelectCustomer"));
    // Escape on the select list closes it without choosing.
    QTest::keyClick(s.control<BrowseView>("SelectCustomer", "BROWSE:1"), Qt::Key_Escape);
    settle();
    QVERIFY(!s.window("SelectCustomer"));
    // No to "Save Record" gives the new invoice up.
    s.presenter->answer({Reply::No});
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    QCOMPARE(s.shown("UpdateCustomer", "CST:NO"), QStringLiteral("1"));
    QCOMPARE(s.shown("UpdateCustomer", "CST:FNAME"), QStringLiteral("Ann"));
    s.press("UpdateCustomer", "OK");
    QVERIFY(!s.window("UpdateCustomer"));
    QCOMPARE(s.count("Customer"), 1LL);
    const auto stored = s.get("Customer", 1);
    QCOMPARE(stored->integer(stored->layout().fieldIndex(u"CST:NO")), 1LL);
    QCOMPARE(stored->text(stored->layout().fieldIndex(u"CST:LNAME")), QStringLiteral("Carter"));
    // The only question of the whole run is the invoice's "Save Record"; saving the customer asks
    // nothing.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::SaveRecord});
}

// An unknown value per lookup entry, with the browse its check opens and the label the refusal
// quotes.
void TestSalesWindows::enterInAnUnknownLookupWaitsForTheList_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");   // not on file
    QTest::addColumn<QString>("browse");  // the select browse its check opens
    QTest::addColumn<QString>("prompt");  // how the refusal names the entry
    QTest::newRow("account") << "INV:CSTNO" << "1214" << "SelectCustomer" << "Acct #";
    QTest::newRow("employee") << "INV:EMPID" << "99" << "BrowseEmployee" << "Emp. ID";
}

// Enter in an entry holding a value that is not on file: Save waits under the
// list its check opened (one list, the form open), and after Escape at the
// list a second Enter refuses with the message naming the entry, the focus on
// it. Nothing of the unknown value is stored.
void TestSalesWindows::enterInAnUnknownLookupWaitsForTheList()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, browse);
    QFETCH(QString, prompt);
    Scene s;
    s.customer(40, "Ann", "Carter");
    s.put("Employee", {{"EMP:EMPID", 7}, {"EMP:FNAME", "Eve"}, {"EMP:LNAME", "Evans"}});
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    const long long no = s.shown("UpdateInvoice", "INV:NO:2").toLongLong();
    PictureEdit* e = s.edit("UpdateInvoice", entry);
    // typeInto fills the entry without the Tab that type() sends, so Return is the first key to
    // leave it.
    QVERIFY(typeInto(e, typed));
    QTest::keyClick(e, Qt::Key_Return);
    settle();
    // Counts the unfinished WindowManagers named `procedure` among the top-level widgets, so a
    // duplicate browse shows as 2, which window() would not reveal.
    const auto open = [](const QString& procedure) {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::count_if(all.begin(), all.end(), [&](QWidget* w) {
            auto* wm = qobject_cast<WindowManager*>(w);
            return wm && !wm->finished() && wm->objectName() == procedure;
        });
    };
    // The first Return runs the lookup: exactly one browse opens, and the invoice form stays open
    // behind it.
    QCOMPARE(open(browse), 1);
    QVERIFY(s.window("UpdateInvoice"));
    QTest::keyClick(s.control<BrowseView>(browse, "BROWSE:1"), Qt::Key_Escape);
    settle();
    QCOMPARE(open(browse), 0);
    QVERIFY(s.window("UpdateInvoice"));
    // After Escape the focus is back on the entry, with no message yet.
    QCOMPARE(s.window("UpdateInvoice")->focusWidget(), e);
    QVERIFY(s.presenter->numbers().isEmpty());

    // Return again with the same unknown value opens no browse; the form refuses with NotInFile
    // instead.
    QTest::keyClick(e, Qt::Key_Return);
    settle();
    QCOMPARE(open(browse), 0);
    QVERIFY(s.window("UpdateInvoice"));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::NotInFile});
    const QString text = s.presenter->messages().first().text;
    QVERIFY2(text.contains(prompt), qPrintable(text));
    QCOMPARE(s.window("UpdateInvoice")->focusWidget(), e);
    // The primed invoice is on file under its number, with account 0 and a blank employee id.
    const auto stored = s.storedInvoice(no);
    QVERIFY(stored);
    QCOMPARE(stored->integer(stored->layout().fieldIndex(u"INV:CSTNO")), 0LL);
    QCOMPARE(stored->text(stored->layout().fieldIndex(u"INV:EMPID")).trimmed(), QString());
}

// Account # 31 changed to 77, then Add on the Invoices tab writes the
// customer: its invoices go with the number, whatever the form does next.
void TestSalesWindows::changedNumberCarriesWhenAnInvoiceIsAdded()
{
    Scene s;
    s.customer(31, "Ann", "Carter");
    s.invoice(1, 31, 80000, "One");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    s.press("BrowseCustomer", "CHANGE:3");
    s.type("UpdateCustomer", "CST:NO", "77");
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(1);
    s.press("UpdateCustomer", "INSERT:2");
    QVERIFY(s.window("UpdateInvoice"));
    // The new invoice is primed with the changed number, not the stored 31.
    QCOMPARE(s.shown("UpdateInvoice", "INV:CSTNO"), QStringLiteral("77"));
    // The untouched new invoice is cancelled with no reply queued, and no question is expected.
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    // No to the customer form's "Save Record": the number is already stored from the write Add
    // made.
    s.presenter->answer({Reply::No});
    s.press("UpdateCustomer", "CANCEL");
    QVERIFY(!s.window("UpdateCustomer"));
    const auto customer = s.get("Customer", 1);
    QCOMPARE(customer->integer(customer->layout().fieldIndex(u"CST:NO")), 77LL);
    const auto invoice = s.storedInvoice(1);
    QCOMPARE(invoice->integer(invoice->layout().fieldIndex(u"INV:CSTNO")), 77LL);
    // Only invoice 1 remains; the cancelled new invoice left nothing.
    QCOMPARE(s.count("Invoice"), 1LL);
}

// Two ways a new line overflows: its own extended amount, or the invoice balance it would give.
void TestSalesWindows::refusedAmountsAreNeverSaved_data()
{
    QTest::addColumn<QString>("onFile");    // the extended amount of a line already on file; empty: none
    QTest::addColumn<QString>("quantity");  // the new line's
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("refused");   // the amount the refusal names
    // 20 × 9999.99 = 199999.80 overflows the line's extended amount.
    QTest::newRow("the line's extended amount") << "" << "20" << "9999.99" << "Extended 199999.80";
    // The line on file sets no taxes in its record; 60000.00 + 60000.00 = 120000.00, plus the new
    // line's taxes 4350.00 + 600.00, gives a balance of 124950.00.
    QTest::newRow("the invoice's balance") << "60000.00" << "1" << "60000.00" << "Balance 124950.00";
}

// A line whose own amount, or whose invoice's amounts, would not fit is
// refused at the line's Save, naming the amount; it is never stored, and the
// invoice keeps sums that match its lines.
void TestSalesWindows::refusedAmountsAreNeverSaved()
{
    QFETCH(QString, onFile);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, refused);
    Scene s;
    s.invoice(5, 0, 80000, "Big");
    // The line on file is put only when `onFile` is set.
    if (!onFile.isEmpty())
        s.put("InvItem", {{"ITM:INVNO", "5"}, {"ITM:ROW", 1}, {"ITM:QUANTITY", 1}, {"ITM:PRICE", onFile},
                          {"ITM:EXTENDED", onFile}});
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "CHANGE:2");
    QVERIFY(s.window("UpdateInvoice"));
    s.press("UpdateInvoice", "INSERT");
    // Price first, then quantity, so the refusal comes on the quantity and the focus is expected
    // there.
    s.type("UpdateInvItem", "ITM:PRICE", price);
    s.type("UpdateInvItem", "ITM:QUANTITY", quantity);
    s.press("UpdateInvItem", "OK");
    QVERIFY(s.window("UpdateInvItem"));  // refused: the line form stays open
    QVERIFY(!s.presenter->numbers().isEmpty());
    // Every message raised is OutOfRange; the last one names the amount.
    for (int n : s.presenter->numbers())
        QCOMPARE(n, msg::OutOfRange);
    const QString text = s.presenter->messages().last().text;
    QVERIFY2(text.contains(refused), qPrintable(text));
    QCOMPARE(s.window("UpdateInvItem")->focusWidget(), s.edit("UpdateInvItem", "ITM:QUANTITY"));
    // No answers the line form's "Save Record" on cancel, so the refused line is dropped.
    s.presenter->answer({Reply::No});
    s.press("UpdateInvItem", "CANCEL");
    QVERIFY(!s.window("UpdateInvItem"));
    QCOMPARE(s.count("InvItem"), onFile.isEmpty() ? 0LL : 1LL);
    s.press("UpdateInvoice", "OK");
    QVERIFY(!s.window("UpdateInvoice"));
    const auto inv = s.storedInvoice(5);
    // Saving the invoice stores a subtotal equal to the lines on file: 0 or 60000.00.
    QCOMPARE(amountOf(*inv, "INV:SUBTOTAL"), QString::number(onFile.isEmpty() ? 0.0 : onFile.toDouble(), 'f', 10));
}

// A new invoice nobody touched closes without "Save Record", even when the
// company's fees went into its totals.
void TestSalesWindows::untouchedNewInvoiceClosesWithoutAQuestion()
{
    Scene s;
    {
        // The company charges fees on every invoice.
        ExecutionContext& ctx = s.workspace->newContext();
        QCOMPARE(ctx.data().relation(u"Company").open(), Level::Benign);
        FileManager& company = ctx.data().file(u"Company");
        SET_FIELD(company.buffer(), u"COM:RECID", 1);
        QCOMPARE(company.fetch(u"COM:RECIDKEY"), Level::Benign);
        // Fees 2.50 + 1.25 = 3.75, rewritten into company record 1 in a separate context before
        // the browse starts.
        SET_FIELD(company.buffer(), u"COM:SFEES", 2.5);
        SET_FIELD(company.buffer(), u"COM:ENVFEES", 1.25);
        QVERIFY(company.rewrite().ok());
        ctx.data().relation(u"Company").close();
    }
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    // The new invoice's total starts at the fees alone: 3.75.
    QCOMPARE(s.shown("UpdateInvoice", "INV:TOTAL"), QStringLiteral("$3.75"));
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.count("Invoice"), 0LL);
}

// Lines already on file whose invoice totals do not fit: the refusal is shown
// once as the lines load (not at every arrow key in the list), and Save refuses
// while it stands instead of storing totals that contradict the lines.
void TestSalesWindows::invoiceWhoseTotalsDoNotFitIsNotSaved()
{
    Scene s;
    s.invoice(5, 0, 80000, "Big");
    // Two lines of 60000.00 with no taxes in their records; their balance of 120000.00 does not
    // fit.
    for (int row : {1, 2})
        s.put("InvItem", {{"ITM:INVNO", "5"}, {"ITM:ROW", row}, {"ITM:QUANTITY", 1}, {"ITM:PRICE", "60000.00"},
                          {"ITM:EXTENDED", "60000.00"}});
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "CHANGE:2");
    QVERIFY(s.window("UpdateInvoice"));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    QVERIFY2(s.presenter->messages().first().text.contains("Balance 120000.00"),
             qPrintable(s.presenter->messages().first().text));
    auto* lines = s.control<BrowseView>("UpdateInvoice", "LIST");
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_Down);
    QTest::keyClick(lines, Qt::Key_Up);
    settle();
    // Moving down and up in the line list raises no second message.
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::OutOfRange});
    s.press("UpdateInvoice", "OK");
    QVERIFY(s.window("UpdateInvoice"));
    // OK adds a second refusal and leaves the form open.
    QCOMPARE(s.presenter->numbers(), (QList<int>{msg::OutOfRange, msg::OutOfRange}));
    // Nothing was stored: the invoice's subtotal is still the 0 it was put with.
    QCOMPARE(amountOf(*s.storedInvoice(5), "INV:SUBTOTAL"), QString::number(0.0, 'f', 10));
}

// Lists whose Insert key should press their Insert button; an empty `opens` means the row opens in
// place.
void TestSalesWindows::insertKeyOnAListPressesInsert_data()
{
    QTest::addColumn<QString>("procedure");  // the window holding the list
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("opens");      // the form Insert opens; empty: a row opens in place
    QTest::newRow("invoice browse") << "BrowseInvoice" << "BROWSE:1" << "UpdateInvoice";
    QTest::newRow("invoice's lines") << "UpdateInvoice" << "LIST" << "UpdateInvItem";
    QTest::newRow("invoice's payments") << "UpdateInvoice" << "LIST:2" << "";
}

// The Insert key on a list presses its Insert button; the focus comes back to the list.
void TestSalesWindows::insertKeyOnAListPressesInsert()
{
    QFETCH(QString, procedure);
    QFETCH(QString, list);
    QFETCH(QString, opens);
    Scene s;
    s.invoice(5, 0, 80000, "Five");
    QVERIFY(s.workspace->start("BrowseInvoice"));
    // The invoice's lists exist only in the invoice form, opened on invoice 5 from the browse.
    if (procedure == u"UpdateInvoice")
        s.press("BrowseInvoice", "CHANGE:2");
    auto* view = s.control<BrowseView>(procedure, list);
    QVERIFY(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Insert);
    settle();
    if (opens.isEmpty()) {
        // The payment list opens an edit row instead of a form.
        QVERIFY(s.model(procedure, list)->openRow() >= 0);
        return;
    }
    // Every other list opens its form, which Escape then closes.
    QVERIFY(s.window(opens));
    // Closed again: the focus is back on the list, where the next Insert is typed.
    QTest::keyClick(s.window(opens), Qt::Key_Escape);
    settle();
    QVERIFY(!s.window(opens));
    // After the form closes the focus is back on the list, ready for the next Insert.
    QCOMPARE(QApplication::focusWidget(), view);
}

// Controls on the customer form that take Return: an entry, the tab bar and, on tab 1, the invoice
// list.
void TestSalesWindows::enterMovesOnInTheCustomerForm_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("entry") << 0 << "CST:FNAME";
    QTest::newRow("tab bar") << 0 << "CURRENTTAB";
    QTest::newRow("invoice list") << 1 << "LIST:2";
}

// Enter in the customer form moves on, wherever the focus is; it never saves.
void TestSalesWindows::enterMovesOnInTheCustomerForm()
{
    QFETCH(int, tab);
    QFETCH(QString, control);
    Scene s;
    s.customer(21, "Ann", "Carter");
    // An invoice for customer 21 so its invoice list has a row when tab 1 is shown.
    s.invoice(1, 21, 80010, "Hers");
    QVERIFY(s.workspace->start("BrowseCustomer"));
    s.press("BrowseCustomer", "CHANGE:3");
    WindowManager* form = s.window("UpdateCustomer");
    s.control<QTabBar>("UpdateCustomer", "CURRENTTAB")->setCurrentIndex(tab);
    settle();
    auto* w = s.control<QWidget>("UpdateCustomer", control);
    QVERIFY(w);
    w->setFocus();
    // Return must move the focus elsewhere, leave the form open and raise no message.
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    QVERIFY(s.window("UpdateCustomer"));
    QVERIFY(form->focusWidget() != w);
    QVERIFY(s.presenter->numbers().isEmpty());
}

// A new invoice primed here, saved with a line by another station, then
// closed here untouched: the other station's invoice and line stay.
void TestSalesWindows::closingNewInvoiceKeepsWhatAnotherStationSaved()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowseInvoice"));
    s.press("BrowseInvoice", "INSERT:2");
    const long long no = s.shown("UpdateInvoice", "INV:NO:2").toLongLong();
    QVERIFY(no > 0);
    // Another station opens the new invoice by its number, fills it in and saves it, with a line.
    ContextReporter sink{s.reporter};
    // A DataContext of its own, over the scene's catalog and folder and reporting through a
    // ContextReporter, plays the other station outside this workspace.
    DataContext other(s.catalog, s.dir.path(), sink);
    FileManager& invoice = other.file(u"Invoice");
    FileManager& item = other.file(u"InvItem");
    QCOMPARE(other.relation(u"Invoice").open(), Level::Benign);
    QCOMPARE(other.relation(u"InvItem").open(), Level::Benign);
    SET_FIELD(invoice.buffer(), u"INV:NO", no);
    // The primed invoice is already on file, so the other station can fetch it by number.
    QCOMPARE(invoice.fetch(u"INV:NOKEY"), Level::Benign);
    SET_FIELD(invoice.buffer(), u"INV:NAME", "Saved at the counter");
    // The other station stores a changed name and adds a line for the same invoice number.
    QCOMPARE(other.relation(u"Invoice").update(), Level::Benign);
    QCOMPARE(item.primeRecord(), Level::Benign);
    SET_FIELD(item.buffer(), u"ITM:INVNO", QString::number(no));
    QCOMPARE(item.insert(), Level::Benign);
    // This station closes its form, untouched, without saving: the other station's invoice and line stay.
    s.press("UpdateInvoice", "CANCEL");
    QVERIFY(!s.window("UpdateInvoice"));
    // The form asks nothing on closing, since nothing was typed here.
    QCOMPARE(s.presenter->numbers(), QList<int>());
    const std::optional<RecordBuffer> kept = s.storedInvoice(no);
    QVERIFY(kept);
    QCOMPARE(kept->text(kept->layout().fieldIndex(u"INV:NAME")), QStringLiteral("Saved at the counter"));
    // The other station's name and its line remain.
    QCOMPARE(s.count("InvItem"), 1LL);
}

QTEST_MAIN(TestSalesWindows)
#include "tst_sales_windows.moc"
