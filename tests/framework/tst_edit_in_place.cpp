// A child list whose rows are typed into in place, driven through a real form:
// Insert, Change and Delete on the list, the "Save Record" question on every
// way of leaving a row, cells that refuse text, and the reserved number of a
// new row. A Bill form holds the list of its Paid records (a numbered key, a
// link to the bill, a method and a DECIMAL(7,2) amount).
#include "tests/support/set_field.h"
#include "tests/support/window_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_view.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractItemModelTester>
#include <QPushButton>

using namespace corvell;
using namespace corvell::test;

namespace {

// Two files: Bill, numbered by BIL:NOKEY, and Paid, numbered by PAD:IDKEY and also keyed on
// PAD:BILL so a bill's payments can be listed. Field positions follow declaration order, and the
// tests read them by index: 0 PAD:ID, 1 PAD:BILL, 2 PAD:METHOD, 3 PAD:AMOUNT, 4 PAD:NOTE.
Catalog billCatalog()
{
    Catalog c;
    FileDecl bill;
    bill.label = "Bill";
    bill.prefix = "BIL";
    bill.diskName = "BILL";
    bill.fields = {{"BIL:NO", FieldType::Long}, {"BIL:NOTE", FieldType::String, 20}};
    bill.keys = {{"BIL:NOKEY", "Bill Number Key", {"BIL:NO"}, true, false, true}};
    bill.numberedKey = "BIL:NOKEY";
    c.add(bill);

    FileDecl paid;
    paid.label = "Paid";
    paid.prefix = "PAD";
    paid.diskName = "PAID";
    // Amounts written through the list must fit DECIMAL(7,2): 99999.99 is accepted and 100000 is
    // refused, as refusedTextKeepsTheCell shows.
    paid.fields = {
        {"PAD:ID", FieldType::Long},
        {"PAD:BILL", FieldType::Long},
        {"PAD:METHOD", FieldType::String, 50},
        {"PAD:AMOUNT", FieldType::Decimal, 7, 2},
        {"PAD:NOTE", FieldType::String, 20},  // never a column of the list
    };
    paid.keys = {
        {"PAD:IDKEY", "Paid Id Key", {"PAD:ID"}, true, false, true},
        {"PAD:BILLKEY", "Paid Bill Key", {"PAD:BILL"}, false, false, false},
    };
    // Because Paid has a numbered key, Insert reserves a record at once with the next number
    // across the whole file. With ids 1 to 3 on file, the new row gets 4 even when id 2 belongs to
    // another bill.
    paid.numberedKey = "PAD:IDKEY";
    // A new Paid record is primed with the literal "primed" in PAD:NOTE.
    // fieldsOffTheListSurviveWrites checks that writing a row typed in place keeps it.
    paid.primes = {{"PAD:NOTE", PrimeDecl::Source::Literal, QStringLiteral("primed"), {}}};
    c.add(paid);
    return c;
}

// Built once as a function-local static and returned by reference, so every UpdateBill window
// shares one definition.
const WindowDef& updateBillWindow()
{
    using namespace controls;
    // The amount's picture is wider than the field, so a value can fit the one and not the other.
    static const WindowDef def{
        .title = "Update Bill",
        .resizable = true,
        .controls = {
            entry("?BIL:NO", "Bill:", "n_8").readOnly(),
            entry("?BIL:NOTE", "&Note:", "s20"),
            list("?LIST:2", "78L(2)|M~Method~L(0)@s50@44R(2)|M~Amount~R(12)@n$-12.2B@"),
            button("?INSERT:2", "&Insert"),
            button("?CHANGE:2", "&Change"),
            button("?DELETE:2", "&Delete"),
            button("?OK", "&Save").onNewRow(),
            button("?CANCEL", "Close"),
        }};
    return def;
}

// The list's column numbers, in the order of paid.columns: Method first, then Amount.
enum Column { Method = 0, Amount = 1 };

struct Scene : WindowScene {
    Scene() : WindowScene(billCatalog())
    {
        // The factory builds a FormWindow on Bill and attaches one BrowsePart showing Paid. The
        // part is wired to the form's Insert, Change and Delete buttons, and both columns open as
        // cell editors.
        registry.add("UpdateBill", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
            FormSpec design;
            design.file = "Bill";
            design.insertTitle = "Adding a Bill";
            design.changeTitle = "Changing a Bill";
            auto w = std::make_unique<FormWindow>(ctx, "UpdateBill", updateBillWindow(), design);
            BrowseSpec paid;
            paid.file = "Paid";
            paid.list = "LIST:2";
            paid.columns = {"PAD:METHOD", "PAD:AMOUNT"};
            paid.orders = {{"PAD:BILLKEY", LocatorKind::None, {}}};
            // The range ties PAD:BILL to the form's BIL:NO. Only this bill's payments are listed,
            // and a row added in place gets PAD:BILL from the bill, 1 in insertAnswered.
            paid.range = {{"PAD:BILL", "BIL:NO"}};
            paid.insert = "INSERT:2";
            paid.change = "CHANGE:2";
            paid.remove = "DELETE:2";
            paid.editInPlace = {"PAD:METHOD", "PAD:AMOUNT"};
            w->addBrowse(std::make_unique<BrowsePart>(*w, paid));
            return w;
        });
    }

    // Returns whatever put returns, used by the tests as the record id for get. openBill treats 0
    // as a failed put.
    long long payment(int id, int bill, const QString& method, const QString& amount)
    {
        return put("Paid", {{"PAD:ID", id}, {"PAD:BILL", bill}, {"PAD:METHOD", method}, {"PAD:AMOUNT", amount}});
    }

    // Opens the form on bill `no` (put on file first), with its payments listed.
    [[nodiscard]] bool openBill(int no)
    {
        // The bill goes on file first so that the fetch below can find it by its number.
        if (put("Bill", {{"BIL:NO", no}, {"BIL:NOTE", "note"}}) == 0)
            return false;
        // A fresh context loads the bill into the Bill buffer through BIL:NOKEY, so the form is
        // run as a Change of that record. Any step that is not Benign fails the open.
        ExecutionContext& ctx = workspace->newContext();
        FileManager& f = ctx.data().file(u"Bill");
        if (ctx.data().relation(u"Bill").open() != Level::Benign || !corvell::test::setField(f.buffer(), u"BIL:NO", no) ||
            f.fetch(u"BIL:NOKEY") != Level::Benign)
            return false;
        // The callback appends each Response the form reports when it finishes; the closing tests
        // expect exactly one, or exactly Response::Cancelled.
        ctx.run("UpdateBill", Request::Change, [this](Response r) { responses << r; });
        ctx.data().relation(u"Bill").close();
        // Fails unless the form exists and becomes the active window; settle then lets the list
        // load.
        if (!form() || !QTest::qWaitForWindowActive(form()))
            return false;
        settle();
        return true;
    }

    FormWindow* form() const { return qobject_cast<FormWindow*>(window("UpdateBill")); }
    BrowseView* list() const { return control<BrowseView>("UpdateBill", "LIST:2"); }
    BrowseModel* model() const { return qobject_cast<BrowseModel*>(list()->model()); }
    [[nodiscard]] bool press(const char* name) const
    {
        return click(control<QPushButton>("UpdateBill", QString::fromLatin1(name)));
    }
    // The editor over a cell of the open row; nullptr when no row is open.
    PictureEdit* cell(int column) const
    {
        // openRow is negative when no row is being typed into. The editor is the index widget
        // placed over that row's cell in the given column.
        const int row = model()->openRow();
        return row < 0 ? nullptr : qobject_cast<PictureEdit*>(list()->indexWidget(model()->index(row, column)));
    }
    QWidget* focused() const { return form()->focusWidget(); }
    // Each listed row as "Method|Amount" in the list's own formatting, for example "Card|$5.00". A
    // new, still empty row shows as "|".
    QStringList shown() const
    {
        QStringList rows;
        for (int r = 0; r < model()->rowCount(); ++r)
            rows << model()->index(r, Method).data().toString() + u'|' + model()->index(r, Amount).data().toString();
        return rows;
    }
    QString highlighted() const
    {
        const int r = list()->currentIndex().row();
        // An invalid current index gives an empty string. value() also gives an empty string if
        // the row is beyond what shown() returned.
        return r < 0 ? QString() : shown().value(r);
    }
    // Types `text` over a cell's contents.
    [[nodiscard]] bool type(int column, const QString& text) const { return typeInto(cell(column), text); }
    // Clicks the middle of the row's Method cell, on the viewport where mouse events are handled.
    void clickRow(int row) const
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(model()->index(row, Method)).center());
    }

    QList<Response> responses;
};

// How a test leaves the open row.
enum class Leaving { OtherControl, RowBelow, RowClicked, Escape, CloseButton, CloseBox, SaveButton };

// Returns false only when the key or button the chosen way needs is missing. Every way ends with
// settle so that the question and any write have happened before the caller checks.
[[nodiscard]] bool leaveRow(Scene& s, Leaving how)
{
    bool done = true;
    switch (how) {
    case Leaving::OtherControl:
        s.control<PictureEdit>("UpdateBill", "BIL:NOTE")->setFocus(Qt::TabFocusReason);
        settle();
        break;
    case Leaving::RowBelow:
        // Down and Escape are sent to the Amount editor, so they need a row to be open.
        done = s.cell(Amount) != nullptr;
        if (done)
            QTest::keyClick(s.cell(Amount), Qt::Key_Down);
        break;
    // Clicks row 1 when row 0 is open, otherwise row 0, so that the click always lands on a
    // different row from the open one.
    case Leaving::RowClicked: s.clickRow(s.model()->openRow() == 0 ? 1 : 0); break;
    case Leaving::Escape:
        done = s.cell(Amount) != nullptr;
        if (done)
            QTest::keyClick(s.cell(Amount), Qt::Key_Escape);
        break;
    case Leaving::CloseButton: done = s.press("CANCEL"); break;
    // Calls close() on the window directly, as its close box would, rather than pressing the Close
    // button.
    case Leaving::CloseBox: s.form()->close(); break;
    case Leaving::SaveButton: done = s.press("OK"); break;
    }
    settle();
    return done;
}

}  // namespace

// Registers Leaving with the meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Leaving)

class TestEditInPlace : public QObject {
    Q_OBJECT
private slots:
    void insertAnswered_data();
    void insertAnswered();
    void everyWayOfLeavingAChangedRowAsks_data();
    void everyWayOfLeavingAChangedRowAsks();
    void unchangedRowAsksNothing_data();
    void unchangedRowAsksNothing();
    void enterWritesWithoutAsking();
    void doubleClickStartsAtTheColumnClicked();
    void tabGoesRoundTheOpenCells();
    void refusedTextKeepsTheCell_data();
    void refusedTextKeepsTheCell();
    void deleteAsksConfirmation_data();
    void deleteAsksConfirmation();
    void closingWithCancelKeepsWindowAndRow();
    void fieldsOffTheListSurviveWrites();
    void changedElsewhereKeepsRowOpen();
};

// Each answer to the save question after an Insert. Yes writes the row; No removes the reserved
// record, putting the count back to 3; Cancel keeps typing with the reservation still on file.
void TestEditInPlace::insertAnswered_data()
{
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<bool>("open");          // the row is still open afterwards
    QTest::addColumn<long long>("records");  // Paid records on file afterwards
    QTest::addColumn<QStringList>("rows");
    const QStringList before{"Card|$5.00", "Cheque|$7.00"};
    // Four records: the two payments of bill 1, the one of bill 9, and the new one.
    QTest::newRow("yes: written") << Reply::Yes << false << 4LL << (before + QStringList{"Cash|$12.50"});
    QTest::newRow("no: the reservation is removed") << Reply::No << false << 3LL << before;
    QTest::newRow("cancel: still typing") << Reply::Cancel << true << 4LL << (before + QStringList{"|"});
}

void TestEditInPlace::insertAnswered()
{
    QFETCH(Reply, answer);
    QFETCH(bool, open);
    QFETCH(long long, records);
    QFETCH(QStringList, rows);
    Scene s;
    s.payment(1, 1, "Card", "5");
    s.payment(2, 9, "Other bill's", "1");
    s.payment(3, 1, "Cheque", "7");
    QVERIFY(s.openBill(1));
    // The tester checks that the model's signals and counts stay consistent through the row
    // insertions and removals below, and reports failures through QtTest.
    QAbstractItemModelTester tester(s.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(s.press("INSERT:2"));
    // Reserved at once, numbered over the whole file, linked to the bill, its Method cell ready.
    QCOMPARE(s.count("Paid"), 4LL);
    QVERIFY(s.cell(Method));
    QCOMPARE(s.focused(), s.cell(Method));
    // Column 0 of the open row's record is PAD:ID, 4, one past the highest id on file. Column 1 is
    // PAD:BILL, 1, taken from the bill by the range.
    QCOMPARE(s.model()->row(s.model()->openRow())->row.record.integer(0), 4LL);
    QCOMPARE(s.model()->row(s.model()->openRow())->row.record.integer(1), 1LL);
    QVERIFY(s.type(Method, "Cash"));
    QTest::keyClick(s.cell(Method), Qt::Key_Tab);
    QCOMPARE(s.focused(), s.cell(Amount));
    QTest::keyClicks(s.cell(Amount), "12.5");
    // The answer is queued before leaving, so the presenter can reply at once when the question is
    // shown.
    s.presenter->answer({answer});
    QVERIFY(leaveRow(s, Leaving::OtherControl));
    // Exactly one message is raised; its text, buttons and default are checked just below.
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    const ShownMessage asked = s.presenter->messages().front();
    QCOMPARE(asked.text, QStringLiteral("Do you want to save the changes to this record?"));
    QCOMPARE(asked.buttons, Buttons(Button::Yes) | Button::No | Button::Cancel);
    QCOMPARE(asked.defaultButton, Button::Yes);
    QCOMPARE(s.model()->openRow() >= 0, open);
    QCOMPARE(s.count("Paid"), records);
    if (open) {
        QCOMPARE(s.focused(), s.cell(Amount));
        QCOMPARE(s.cell(Method)->text(), QStringLiteral("Cash"));
        return;
    }
    QCOMPARE(s.shown(), rows);
    if (answer == Reply::Yes) {
        QCOMPARE(s.highlighted(), QStringLiteral("Cash|$12.50"));
        // The new row is third in the list, after Card and Cheque, so row(2) gives its id.
        const std::optional<RecordBuffer> saved = s.get("Paid", s.model()->row(2)->id());
        QVERIFY(saved);
        QCOMPARE(saved->text(2), QStringLiteral("Cash"));
        QCOMPARE(saved->decimal(3).toString(), QStringLiteral("12.50"));
    }
    // The focus stays where the user put it.
    QCOMPARE(s.focused(), s.control<QWidget>("UpdateBill", "BIL:NOTE"));
}

// Every way of leaving a changed row asks the save question once. Close, the close box and the
// form's Save also close the window.
void TestEditInPlace::everyWayOfLeavingAChangedRowAsks_data()
{
    QTest::addColumn<Leaving>("how");
    QTest::addColumn<bool>("windowOpen");
    QTest::newRow("another control") << Leaving::OtherControl << true;
    QTest::newRow("Down to the next row") << Leaving::RowBelow << true;
    QTest::newRow("a click on another row") << Leaving::RowClicked << true;
    QTest::newRow("Escape") << Leaving::Escape << true;
    QTest::newRow("the Close button") << Leaving::CloseButton << false;
    QTest::newRow("the window's close box") << Leaving::CloseBox << false;
    QTest::newRow("the form's Save") << Leaving::SaveButton << false;
}

void TestEditInPlace::everyWayOfLeavingAChangedRowAsks()
{
    QFETCH(Leaving, how);
    QFETCH(bool, windowOpen);
    Scene s;
    const long long id = s.payment(1, 1, "Card", "5");
    s.payment(2, 1, "Cheque", "7");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    QCOMPARE(s.focused(), s.cell(Method));
    QVERIFY(s.type(Amount, "6.75"));
    s.presenter->answer({Reply::Yes});
    QVERIFY(leaveRow(s, how));
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    // Answered Yes, only the Amount typed over is written; Method keeps its value.
    QCOMPARE(s.get("Paid", id)->decimal(3).toString(), QStringLiteral("6.75"));
    QCOMPARE(s.get("Paid", id)->text(2), QStringLiteral("Card"));
    QCOMPARE(s.form() != nullptr, windowOpen);
    if (!windowOpen) {
        // A closed form has reported its one response.
        QCOMPARE(s.responses.size(), 1);
        return;
    }
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.shown(), (QStringList{"Card|$6.75", "Cheque|$7.00"}));
    // Moving to another row ends there; leaving otherwise keeps the row written highlighted.
    const bool moved = how == Leaving::RowBelow || how == Leaving::RowClicked;
    QCOMPARE(s.highlighted(), moved ? QStringLiteral("Cheque|$7.00") : QStringLiteral("Card|$6.75"));
}

void TestEditInPlace::unchangedRowAsksNothing_data()
{
    QTest::addColumn<Leaving>("how");
    QTest::newRow("Down") << Leaving::RowBelow;
    QTest::newRow("another control") << Leaving::OtherControl;
    QTest::newRow("the Close button") << Leaving::CloseButton;
}

// Typing the value a cell already holds counts as no change, so leaving in any way shows no
// message at all.
void TestEditInPlace::unchangedRowAsksNothing()
{
    QFETCH(Leaving, how);
    Scene s;
    s.payment(1, 1, "Card", "5");
    s.payment(2, 1, "Cheque", "7");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    // Typed over with the same value: nothing changed.
    QVERIFY(s.type(Amount, "5"));
    QVERIFY(leaveRow(s, how));
    QVERIFY(s.presenter->numbers().isEmpty());
    if (how == Leaving::CloseButton) {
        QVERIFY(!s.form());
        return;
    }
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.highlighted(), how == Leaving::RowBelow ? QStringLiteral("Cheque|$7.00") : QStringLiteral("Card|$5.00"));
}

void TestEditInPlace::fieldsOffTheListSurviveWrites()
{
    // A row carries only what the list reads; what is written, or taken from a
    // row, is still the whole record.
    Scene s;
    const long long id = s.put("Paid", {{"PAD:ID", 1}, {"PAD:BILL", 1}, {"PAD:METHOD", "Card"}, {"PAD:AMOUNT", "5"},
                                        {"PAD:NOTE", "kept"}});
    QVERIFY(s.openBill(1));
    const int note = 4;
    // A list row holds only the fields the list reads, so NOTE is blank in it. takeCurrent
    // nevertheless loads the whole record into the file's buffer.
    QCOMPARE(s.model()->row(0)->row.record.text(note), QString());
    auto* part = s.form()->findChild<BrowsePart*>();
    QVERIFY(part);
    QVERIFY(part->takeCurrent());
    QCOMPARE(part->file().buffer().text(note), QStringLiteral("kept"));

    // Changed in place.
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {},
                       s.list()->visualRect(s.model()->index(0, Amount)).center());
    QVERIFY(s.type(Amount, "6"));
    // Return writes the row without asking and closes it.
    QTest::keyClick(s.cell(Amount), Qt::Key_Return);
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.get("Paid", id)->decimal(3).toLongLong(), 6LL);
    QCOMPARE(s.get("Paid", id)->text(note), QStringLiteral("kept"));

    // Added in place: the record keeps what priming gave it.
    QVERIFY(s.press("INSERT:2"));
    const long long added = s.model()->row(s.model()->openRow())->id();
    QVERIFY(s.type(Method, "Cash"));
    QTest::keyClick(s.cell(Method), Qt::Key_Return);
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.get("Paid", added)->text(2), QStringLiteral("Cash"));
    QCOMPARE(s.get("Paid", added)->text(note), QStringLiteral("primed"));
}

// With no payments listed, Change is disabled. Insert pressed in the list itself opens a new row
// in the same way as the Insert button.
void TestEditInPlace::enterWritesWithoutAsking()
{
    Scene s;
    QVERIFY(s.openBill(1));
    QVERIFY(!s.control<QPushButton>("UpdateBill", "CHANGE:2")->isEnabled());  // nothing to change yet
    QTest::keyClick(s.list(), Qt::Key_Insert);
    QVERIFY(s.type(Method, "Cash"));
    QTest::keyClick(s.cell(Method), Qt::Key_Tab);
    QTest::keyClicks(s.cell(Amount), "3");
    QTest::keyClick(s.cell(Amount), Qt::Key_Return);
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.shown(), QStringList{"Cash|$3.00"});
    // After Return, the focus goes back to the list and the form stays open. The written row makes
    // Change available.
    QCOMPARE(s.focused(), s.list());
    QVERIFY(s.form());  // Enter in a cell is not the form's Save
    QVERIFY(s.control<QPushButton>("UpdateBill", "CHANGE:2")->isEnabled());
}

void TestEditInPlace::doubleClickStartsAtTheColumnClicked()
{
    Scene s;
    const long long id = s.payment(1, 1, "Card", "5");
    s.payment(2, 1, "Cheque", "7");
    QVERIFY(s.openBill(1));
    // The second row's Amount cell: the double-click should open that row with the focus in that
    // column.
    const QRect amount = s.list()->visualRect(s.model()->index(1, Amount));
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {}, amount.center());
    QCOMPARE(s.model()->openRow(), 1);
    QCOMPARE(s.focused(), s.cell(Amount));
    // A double-click on the other row leaves this one first (unchanged: no question).
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {},
                       s.list()->visualRect(s.model()->index(0, Method)).center());
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.model()->openRow(), 0);
    QCOMPARE(s.focused(), s.cell(Method));
    QVERIFY(s.type(Method, "Card 2"));
    QTest::keyClick(s.cell(Method), Qt::Key_Return);
    QCOMPARE(s.get("Paid", id)->text(2), QStringLiteral("Card 2"));
}

void TestEditInPlace::tabGoesRoundTheOpenCells()
{
    Scene s;
    s.payment(1, 1, "Card", "5");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    QCOMPARE(s.focused(), s.cell(Method));
    QTest::keyClick(s.cell(Method), Qt::Key_Tab);
    QCOMPARE(s.focused(), s.cell(Amount));
    QTest::keyClick(s.cell(Amount), Qt::Key_Tab);
    QCOMPARE(s.focused(), s.cell(Method));
    QTest::keyClick(s.cell(Method), Qt::Key_Backtab);
    QCOMPARE(s.focused(), s.cell(Amount));
    // Escape on an unchanged row closes it without a question and keeps the window.
    QTest::keyClick(s.cell(Amount), Qt::Key_Escape);
    QCOMPARE(s.model()->openRow(), -1);
    QVERIFY(s.form());
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestEditInPlace::refusedTextKeepsTheCell_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byTab");  // else by moving the focus to another control
    QTest::newRow("commas out of place, Tab") << "1,2" << true;
    QTest::newRow("commas out of place, other control") << "1,2" << false;
    QTest::newRow("fits the picture, not the field, Tab") << "100000" << true;
    QTest::newRow("fits the picture, not the field, other control") << "100000" << false;
}

void TestEditInPlace::refusedTextKeepsTheCell()
{
    QFETCH(QString, typed);
    QFETCH(bool, byTab);
    Scene s;
    const long long id = s.payment(1, 1, "Card", "5");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    QVERIFY(s.type(Amount, typed));
    if (byTab)
        QTest::keyClick(s.cell(Amount), Qt::Key_Tab);
    else
        QVERIFY(leaveRow(s, Leaving::OtherControl));
    // Refused text keeps the row open with the focus in Amount, shows no message, and writes
    // nothing. The cell goes back to the value it had.
    QCOMPARE(s.model()->openRow(), 0);
    QCOMPARE(s.focused(), s.cell(Amount));
    QCOMPARE(s.cell(Amount)->text(), QStringLiteral("$5.00"));  // the value it had, to be typed over
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.get("Paid", id)->decimal(3).toString(), QStringLiteral("5.00"));
    // Typed again with a good amount, the row is written as usual.
    QVERIFY(s.type(Amount, "99999.99"));
    QTest::keyClick(s.cell(Amount), Qt::Key_Return);
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.get("Paid", id)->decimal(3).toString(), QStringLiteral("99999.99"));
}

// Delete always asks for confirmation. Yes removes the highlighted record and the next row takes
// its place; on a new row, Yes removes its reservation, leaving three records on file.
void TestEditInPlace::deleteAsksConfirmation_data()
{
    QTest::addColumn<bool>("openNewRow");  // Delete while a new row is open
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<long long>("records");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("yes: the next takes its place")
        << false << Reply::Yes << 2LL << QStringList{"Cheque|$7.00"} << "Cheque|$7.00";
    QTest::newRow("no: kept") << false << Reply::No << 3LL << QStringList{"Card|$5.00", "Cheque|$7.00"} << "Card|$5.00";
    QTest::newRow("new row, yes: its reservation goes")
        << true << Reply::Yes << 3LL << QStringList{"Card|$5.00", "Cheque|$7.00"} << "Cheque|$7.00";
}

void TestEditInPlace::deleteAsksConfirmation()
{
    QFETCH(bool, openNewRow);
    QFETCH(Reply, answer);
    QFETCH(long long, records);
    QFETCH(QStringList, rows);
    QFETCH(QString, highlighted);
    Scene s;
    s.payment(1, 1, "Card", "5");
    s.payment(2, 1, "Cheque", "7");
    s.payment(3, 2, "Other bill's", "1");
    QVERIFY(s.openBill(1));
    if (openNewRow) {
        QVERIFY(s.press("INSERT:2"));
        QVERIFY(s.type(Method, "Cash"));
    }
    s.presenter->answer({answer});
    QVERIFY(s.press("DELETE:2"));
    // Exactly one message asks for confirmation, whatever the answer.
    QCOMPARE(s.presenter->numbers(), QList<int>{11});
    QCOMPARE(s.count("Paid"), records);
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.shown(), rows);
    QCOMPARE(s.highlighted(), highlighted);
}

// Cancel to the save question on Close keeps both the window and the open row, with the typed
// $8.00 still in the cell. A second Close answered No discards the change.
void TestEditInPlace::closingWithCancelKeepsWindowAndRow()
{
    Scene s;
    const long long id = s.payment(1, 1, "Card", "5");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    QVERIFY(s.type(Amount, "8"));
    s.presenter->answer({Reply::Cancel});
    QVERIFY(s.press("CANCEL"));
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    QVERIFY(s.form());
    QCOMPARE(s.model()->openRow(), 0);
    QCOMPARE(s.focused(), s.cell(Amount));
    QCOMPARE(s.cell(Amount)->text(), QStringLiteral("$8.00"));
    // No gives the change up and the window closes.
    s.presenter->answer({Reply::No});
    QVERIFY(s.press("CANCEL"));
    settle();
    QVERIFY(!s.form());
    // The form reports Cancelled, and the amount on file is still 5.00.
    QCOMPARE(s.responses, QList<Response>{Response::Cancelled});
    QCOMPARE(s.get("Paid", id)->decimal(3).toString(), QStringLiteral("5.00"));
}

// A second context updates the payment's Method while the row is open.
void TestEditInPlace::changedElsewhereKeepsRowOpen()
{
    Scene s;
    const long long id = s.payment(1, 1, "Card", "5");
    QVERIFY(s.openBill(1));
    QVERIFY(s.press("CHANGE:2"));
    // Another station changes the payment meanwhile.
    ExecutionContext& other = s.workspace->newContext();
    FileManager& f = other.data().file(u"Paid");
    QCOMPARE(other.data().relation(u"Paid").open(), Level::Benign);
    f.setCurrent({id, 0});
    QCOMPARE(f.reget(), Level::Benign);
    SET_FIELD(f.buffer(), u"PAD:METHOD", "Elsewhere");
    QCOMPARE(other.data().relation(u"Paid").update(), Level::Benign);
    other.data().relation(u"Paid").close();
    QVERIFY(s.type(Amount, "6"));
    QTest::keyClick(s.cell(Amount), Qt::Key_Return);
    // Writing a record that another context has changed since it was read raises a single message
    // instead of writing.
    QCOMPARE(s.presenter->numbers(), QList<int>{7});
    // The row shows the record as it now stands and stays open for another try.
    QCOMPARE(s.model()->openRow(), 0);
    // The open row is reloaded from the record as it now stands. Method shows the other context's
    // value and Amount drops back to $5.00, so the retry keeps the other change.
    QCOMPARE(s.cell(Method)->text(), QStringLiteral("Elsewhere"));
    QCOMPARE(s.cell(Amount)->text(), QStringLiteral("$5.00"));
    QVERIFY(s.type(Amount, "6"));
    QTest::keyClick(s.cell(Amount), Qt::Key_Return);
    QCOMPARE(s.model()->openRow(), -1);
    QCOMPARE(s.get("Paid", id)->text(2), QStringLiteral("Elsewhere"));
    QCOMPARE(s.get("Paid", id)->decimal(3).toString(), QStringLiteral("6.00"));
}

QTEST_MAIN(TestEditInPlace)
#include "tst_edit_in_place.moc"
