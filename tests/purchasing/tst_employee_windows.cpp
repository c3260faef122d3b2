// BrowseEmployee and UpdateEmployee as the frame and the invoice form use them:
// the list's columns and first-letter locator, select mode, the form's
// controls, titles, Enter moving on, numbering before saving, and the delete
// refused while an invoice names the employee.
#include "tests/purchasing/purchasing_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>

using namespace corvell;
using namespace corvell::test;

namespace {

// Each test builds its own Scene, so no rows or open windows carry over from one test to the next.
struct Scene : PurchasingScene {
    long long employee(int id, const QString& first, const QString& last)
    {
        // Every employee gets the same city and state, so only the id and names tell rows apart;
        // the returned number is what formControlsAndTitles passes to setCurrent and historyKey
        // passes to get.
        return put("Employee", {{"EMP:EMPID", id}, {"EMP:FNAME", first}, {"EMP:LNAME", last},
                                {"EMP:CITY", "Springfield"}, {"EMP:STATE", "IL"}});
    }
    BrowseView* list() const { return control<BrowseView>("BrowseEmployee", "BROWSE:1"); }
    // Yields an empty string when the browse window is not open or has no current row, so a failed
    // lookup shows up as a failed comparison rather than a crash.
    QString currentLast() const
    {
        auto* b = qobject_cast<BrowseWindow*>(window("BrowseEmployee"));
        const ListRow* r = b ? b->browse().current() : nullptr;
        return r ? r->row.record.text(r->row.record.layout().fieldIndex(u"EMP:LNAME")) : QString();
    }
    QPushButton* button(const QString& procedure, const QString& name) const
    {
        return control<QPushButton>(procedure, name);
    }
};

}  // namespace

class TestEmployeeWindows : public QObject {
    Q_OBJECT
private slots:
    void browseShowsColumnsByLastName();
    void firstLetterLocator_data();
    void firstLetterLocator();
    void selectModeReturnsEmployee();
    void formControlsAndTitles_data();
    void formControlsAndTitles();
    void enterMovesToNextEntry();
    void newNumberShownBeforeSaving();
    void deleteRefusedWhileOnInvoice();
    void historyKey();
};

void TestEmployeeWindows::browseShowsColumnsByLastName()
{
    Scene s;
    s.employee(12, "Ann", "Carter");
    // A negative id and a lowercase last name: in a case-sensitive order "adams" would come after
    // "Carter".
    s.employee(-3, "Bob", "adams");
    QVERIFY(s.workspace->start("BrowseEmployee"));
    WindowManager* w = s.window("BrowseEmployee");
    QCOMPARE(w->windowTitle(), QStringLiteral("Browse the Employee File"));
    QAbstractItemModel* m = s.list()->model();
    // The tester stays attached for the whole test and fails it through QtTest whenever the model
    // reports inconsistent rows, columns or indexes.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Emp Id", "First Name", "Last Name", "Address", "City", "State", "Zip"}));
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("adams"));  // key order ignores case
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("-3"));     // @n-14
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("12"));
    QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("IL"));
    // Started without a select request, the browse hides its Select button.
    QVERIFY(!s.button("BrowseEmployee", "SELECT:2")->isVisible());
    QCOMPARE(s.button("BrowseEmployee", "CLOSE")->text(), QStringLiteral("Close"));
    // The window is never made smaller than designed.
    const QSize designed = w->frame()->size();
    // The frame is asked for half its width and height, and it must keep the designed size.
    w->frame()->resize(designed.width() / 2, designed.height() / 2);
    QCOMPARE(w->frame()->size(), designed);
}

// Each row lists the keys typed and the last name that is current after each key, with Adams,
// Baker, Brown and Carter stored; "bbb" goes Baker, Brown, then back to Baker.
void TestEmployeeWindows::firstLetterLocator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("highlighted");
    QTest::newRow("b steps through the B names") << "bbb" << QStringList{"Baker", "Brown", "Baker"};
    QTest::newRow("capital letters too") << "BB" << QStringList{"Baker", "Brown"};
    QTest::newRow("a letter with no names goes to the next") << "d" << QStringList{"Carter"};
    // "ca" lands on Adams, not on a name beginning "Ca": each key starts a new first-letter
    // search.
    QTest::newRow("c then a") << "ca" << QStringList{"Carter", "Adams"};
}

void TestEmployeeWindows::firstLetterLocator()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, highlighted);
    Scene s;
    s.employee(1, "A", "Adams");
    s.employee(2, "B", "Baker");
    s.employee(3, "C", "Brown");
    s.employee(4, "D", "Carter");
    QVERIFY(s.workspace->start("BrowseEmployee"));
    // The browse opens on the first row in last-name order.
    QCOMPARE(s.currentLast(), QStringLiteral("Adams"));
    s.list()->setFocus();
    QStringList seen;
    for (QChar c : typed) {
        // Each character is sent as a key press to the focused list.
        QTest::keyClick(s.list(), c.toLatin1());
        seen << s.currentLast();
    }
    QCOMPARE(seen, highlighted);
}

void TestEmployeeWindows::selectModeReturnsEmployee()
{
    Scene s;
    s.employee(5, "Eve", "Evans");
    s.employee(6, "Fay", "Fox");
    ExecutionContext& ctx = s.workspace->newContext();
    Response response = Response::None;
    // In select mode the browse reports through the callback, which is where the Response is
    // captured.
    ctx.run("BrowseEmployee", Request::Select, [&](Response r) { response = r; });
    QPushButton* select = s.button("BrowseEmployee", "SELECT:2");
    QVERIFY(select->isVisible() && select->isEnabled() && select->isDefault());
    s.list()->setFocus();
    // Down moves the highlight from Evans to Fox, so the select that follows must return id 6.
    QTest::keyClick(s.list(), Qt::Key_Down);
    QVERIFY(click(select));
    QCOMPARE(response, Response::Completed);
    // Field 0 of the context's Employee buffer holds the selected employee's id.
    QCOMPARE(ctx.data().buffer(u"Employee").integer(0), 6LL);
}

void TestEmployeeWindows::formControlsAndTitles_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("title");
    // The titles are compared exactly as the form builds them, including "a Employee".
    QTest::newRow("insert") << Request::Insert << "Adding a Employee Record";
    QTest::newRow("change") << Request::Change << "Changing a Employee Record";
    QTest::newRow("view") << Request::View << "View Record";
}

void TestEmployeeWindows::formControlsAndTitles()
{
    QFETCH(Request, request);
    QFETCH(QString, title);
    Scene s;
    const long long id = s.employee(9, "Ida", "Irwin");
    ExecutionContext& ctx = s.workspace->newContext();
    FileManager& f = ctx.data().file(u"Employee");
    (void)ctx.data().relation(u"Employee").open();
    f.setCurrent({id, 0});
    QCOMPARE(f.reget(), Level::Benign);
    ctx.run("UpdateEmployee", request);
    WindowManager* w = s.window("UpdateEmployee");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), title);
    // Each entry control is paired with the label named after it plus ":Prompt"; an ampersand in a
    // prompt marks its mnemonic letter.
    const QList<std::pair<QString, QString>> prompts{
        {"EMP:EMPID", "Employee Id:"}, {"EMP:EMPSSN", "SSN:"},      {"EMP:FNAME", "First Name:"},
        {"EMP:MN", "Middle Name:"},    {"EMP:LNAME", "Last Name:"}, {"EMP:ADDRESS", "&Address:"},
        {"EMP:CITY", "&City:"},        {"EMP:STATE", "&State:"},    {"EMP:ZIP", "&Zip:"},
        {"EMP:PHONE", "&Phone:"}};
    for (const auto& [name, prompt] : prompts) {
        QVERIFY2(w->findChild<PictureEdit*>(name), qPrintable(name));
        QCOMPARE(w->findChild<QLabel*>(name + ":Prompt")->text(), prompt);
    }
    // The employee number cannot be edited under any of the three requests.
    QVERIFY(w->findChild<PictureEdit*>("EMP:EMPID")->isReadOnly());
    QCOMPARE(w->findChild<QPushButton*>("OK")->text(), QStringLiteral("&Save"));
    QCOMPARE(w->findChild<QPushButton*>("CANCEL")->text(), QStringLiteral("Close"));
    // Only Change is checked for the loaded last name.
    if (request == Request::Change)
        QCOMPARE(w->findChild<PictureEdit*>("EMP:LNAME")->text(), QStringLiteral("Irwin"));
    QVERIFY(click(w->findChild<QPushButton*>("CANCEL")));
    settle();
    QVERIFY(!s.window("UpdateEmployee"));
    // Closing the form must not have raised any message.
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestEmployeeWindows::enterMovesToNextEntry()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowseEmployee"));
    QVERIFY(click(s.button("BrowseEmployee", "INSERT:3")));
    WindowManager* w = s.window("UpdateEmployee");
    auto* first = w->findChild<PictureEdit*>("EMP:FNAME");
    first->setFocus();
    QTest::keyClicks(first, "Gus");
    // Return moves focus on to the next entry instead of saving the form, and the keypad Enter
    // below does the same.
    QTest::keyClick(first, Qt::Key_Return);
    QVERIFY(s.window("UpdateEmployee"));  // not saved
    QCOMPARE(w->focusWidget(), w->findChild<PictureEdit*>("EMP:MN"));
    QTest::keyClick(w->focusWidget(), Qt::Key_Enter);
    QCOMPARE(w->focusWidget(), w->findChild<PictureEdit*>("EMP:LNAME"));
}

void TestEmployeeWindows::newNumberShownBeforeSaving()
{
    Scene s;
    s.employee(41, "Al", "Abel");
    QVERIFY(s.workspace->start("BrowseEmployee"));
    QVERIFY(click(s.button("BrowseEmployee", "INSERT:3")));
    WindowManager* w = s.window("UpdateEmployee");
    // With employee 41 stored, the insert form already shows 42 before anything is saved.
    QCOMPARE(w->findChild<PictureEdit*>("EMP:EMPID")->text(), QStringLiteral("42"));
    auto* last = w->findChild<PictureEdit*>("EMP:LNAME");
    last->setFocus();
    QTest::keyClicks(last, "Zane");
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(!s.window("UpdateEmployee"));
    QCOMPARE(s.currentLast(), QStringLiteral("Zane"));
    // Abel sorts before Zane, so the new employee is the second row.
    QCOMPARE(s.list()->model()->index(1, 0).data().toString(), QStringLiteral("42"));
}

void TestEmployeeWindows::deleteRefusedWhileOnInvoice()
{
    Scene s;
    s.employee(7, "Hal", "Hart");
    s.employee(8, "Ivy", "Ives");
    // The invoice holds the employee id as text, "7", which must still match Hart's integer id.
    s.put("Invoice", {{"INV:NO", 1}, {"INV:EMPID", "7"}});
    QVERIFY(s.workspace->start("BrowseEmployee"));
    s.list()->setFocus();
    // A Yes reply is queued for the question the delete raises.
    s.presenter->answer({Reply::Yes});
    QTest::keyClick(s.list(), Qt::Key_Delete);  // Hart, named on invoice 1
    // Both numbered messages the presenter showed are recorded, and the last one names the Invoice
    // file.
    QCOMPARE(s.presenter->numbers(), (QList<int>{11, 33}));
    QVERIFY(s.presenter->messages().back().text.contains("Invoice"));
    QCOMPARE(s.count("Employee"), 2LL);
    QCOMPARE(s.currentLast(), QStringLiteral("Hart"));
    // One on no invoice goes.
    QTest::keyClick(s.list(), Qt::Key_Down);
    s.presenter->answer({Reply::Yes});
    QTest::keyClick(s.list(), Qt::Key_Delete);
    QCOMPARE(s.count("Employee"), 1LL);
    QCOMPARE(s.currentLast(), QStringLiteral("Hart"));
}

void TestEmployeeWindows::historyKey()
{
    Scene s;
    s.employee(7, "Hal", "Hart");
    const long long ives = s.employee(8, "Ivy", "Ives");
    // This time Ives, not Hart, is the employee named on the invoice.
    s.put("Invoice", {{"INV:NO", 1}, {"INV:EMPID", "8"}});
    QVERIFY(s.workspace->start("BrowseEmployee"));
    auto pressHistory = [](QWidget* w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_QuoteLeft, Qt::ControlModifier);  // Ctrl + the key left of "1"
    };
    // Before the first Save the history copy is blank.
    QVERIFY(click(s.button("BrowseEmployee", "CHANGE:3")));  // Hart
    auto* city = s.control<PictureEdit>("UpdateEmployee", "EMP:CITY");
    pressHistory(city);
    QCOMPARE(city->text(), QString());
    // The history key has blanked the city, so a No reply is queued before Cancel is clicked.
    s.presenter->answer({Reply::No});
    QVERIFY(click(s.button("UpdateEmployee", "CANCEL")));
    settle();
    // A new employee saved: the history copy is number 9, Zane of Austin.
    QVERIFY(click(s.button("BrowseEmployee", "INSERT:3")));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdateEmployee", "EMP:LNAME"), "Zane"));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdateEmployee", "EMP:CITY"), "Austin"));
    QVERIFY(click(s.button("UpdateEmployee", "OK")));
    settle();
    // On Ives (on an invoice) the key restores each entry but the read-only number.
    s.list()->setFocus();
    // After the save Zane is current, the last in last-name order, so Up moves to Ives.
    QTest::keyClick(s.list(), Qt::Key_Up);
    QCOMPARE(s.currentLast(), QStringLiteral("Ives"));
    QVERIFY(click(s.button("BrowseEmployee", "CHANGE:3")));
    WindowManager* w = s.window("UpdateEmployee");
    auto* number = w->findChild<PictureEdit*>("EMP:EMPID");
    // The key leaves the read-only number untouched at 8.
    pressHistory(number);
    QCOMPARE(number->text(), QStringLiteral("8"));
    city = w->findChild<PictureEdit*>("EMP:CITY");
    pressHistory(city);
    // The city comes from the last record saved, Zane's Austin.
    QCOMPARE(city->text(), QStringLiteral("Austin"));
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(!s.window("UpdateEmployee"));
    const std::optional<RecordBuffer> saved = s.get("Employee", ives);
    QVERIFY(saved);
    QCOMPARE(saved->integer(saved->layout().fieldIndex(u"EMP:EMPID")), 8LL);
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"EMP:CITY")), QStringLiteral("Austin"));
    // Only the city was restored, so the last name is still Ives when the record is saved.
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"EMP:LNAME")), QStringLiteral("Ives"));
    QCOMPARE(s.count("Employee"), 3LL);
    // Over the whole test exactly one numbered message was shown.
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
}

QTEST_MAIN(TestEmployeeWindows)
#include "tst_employee_windows.moc"
