// The window framework driven through real windows: contexts and modality, the
// registry, browse paging against a sorted model, locators, header sorting,
// select mode, the form's Save and Close cycle, child lists, the calendar and
// window positions. Every message is answered by the scripted presenter.
#include "tests/framework/test_procedures.h"
#include "tests/support/set_field.h"
#include "tests/support/window_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/form/calendar_window.h"
#include "framework/entry/picture_edit.h"
#include "framework/window/controls.h"
#include "framework/window/window_builder.h"
#include "platform/day_date.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

using namespace corvell;
using namespace corvell::test;

namespace {

// Builds a scene on the people catalog and registers the test procedures in its registry, so that
// workspace->start and ctx.run can find BrowsePeople, UpdatePeople, UpdateLine, Pick and the
// others by name. The helpers below look windows and controls up by procedure name and control
// name.
struct Scene : WindowScene {
    Scene() : WindowScene(peopleCatalog()) { registerTestProcedures(registry); }

    // Stores one People record through put, with the number, name, code and balance given as field
    // values. The balance is passed as text. The value put returns is what the tests later hand to
    // get and count as the record's id.
    long long person(int no, const QString& name, const QString& code = {}, const QString& balance = "0")
    {
        return put("People", {{"PPL:NO", no}, {"PPL:NAME", name}, {"PPL:CODE", code}, {"PPL:BALANCE", balance}});
    }
    // qobject_cast gives null when no BrowsePeople window is open, and the tests use that null to
    // check that the browse has closed.
    BrowseWindow* browse() const { return qobject_cast<BrowseWindow*>(window("BrowsePeople")); }
    FormWindow* form(const QString& name = "UpdatePeople") const { return qobject_cast<FormWindow*>(window(name)); }
    BrowseView* list() const { return control<BrowseView>("BrowsePeople", "BROWSE:1"); }
    QPushButton* button(const QString& procedure, const QString& name) const
    {
        return control<QPushButton>(procedure, name);
    }
    // Reads field 1 of the browse's current row, which the tests compare with names. It gives an
    // empty string when no row is current. It dereferences browse() without a check, so a
    // BrowsePeople window must be open.
    QString currentName() const
    {
        const ListRow* r = browse()->browse().current();
        return r ? r->row.record.text(1) : QString();
    }
};

// Works out the order the browse must show for pagingFollowsKeyOrder: names compared without case,
// with equal names ordered by the second value, the id put returned. For example, "Evans" stored
// as id 3 and "evans" stored as id 6 compare equal in lower case, so id 3 comes first. The list is
// taken by value, so the caller's list keeps its order.
QStringList sortedNames(QList<std::pair<QString, long long>> people)
{
    std::sort(people.begin(), people.end(), [](const auto& a, const auto& b) {
        const int c = QString::compare(a.first.toLower(), b.first.toLower());
        return c != 0 ? c < 0 : a.second < b.second;
    });
    QStringList out;
    for (const auto& p : people)
        out << p.first;
    return out;
}

}  // namespace

// Each private slot is one Qt Test function. A slot ending in _data fills the table of rows that
// the slot of the same name then runs once per row.
class TestWindowFramework : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void unknownProcedureShowsMessage27();
    void builderPlacesControlsInPagesGroupsAndPanels();
    void emptyBrowse();
    void pagingFollowsKeyOrder_data();
    void pagingFollowsKeyOrder();
    void thumbEstimate();
    void incrementalLocatorAndTabs();
    void headerSortMarkers();
    void headerSortGivesBusyCursorBack_data();
    void headerSortGivesBusyCursorBack();
    void locatorAfterHeaderSortReadsNumbers_data();
    void locatorAfterHeaderSortReadsNumbers();
    void locatorIgnoresCaseOnCaseSensitiveKey_data();
    void locatorIgnoresCaseOnCaseSensitiveKey();
    void iconColumnShowsTick_data();
    void iconColumnShowsTick();
    void selectMode();
    void browseActionsPopup();
    void lookupValidatesTypedValue();
    void closeWithoutChanges();
    void closeWithChangesAsksSaveRecord();
    void insertCancelledGivesBackNumber();
    void insertSavedIsHighlighted();
    void deleteRequestShowsNoWindow_data();
    void deleteRequestShowsNoWindow();
    void childListInsertAndLastDelete();
    void changedElsewhereKeepsFormOpen();
    void historyKeyRestoresLastSaved();
    void textThatDoesNotFitKeepsFocus();
    void valueTheFieldCannotHoldKeepsFocus_data();
    void valueTheFieldCannotHoldKeepsFocus();
    void historyKeyLeavesReadOnlyEntries();
    void viewMode();
    void calendar_data();
    void calendar();
    void maximizedReopensMaximized();
    void twoContextsAtOnce();
};

// Qt Test calls this after each test function, failed ones included. The loop is needed because
// override cursors stack: one restoreOverrideCursor removes only the top one, so a test that left
// two would otherwise hand one on.
void TestWindowFramework::cleanup()
{
    // A failed test may leave the busy cursor; the next one starts without it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Starting a procedure the registry does not hold gives null rather than a window. The only
// message is number 27, and its text names the missing procedure.
void TestWindowFramework::unknownProcedureShowsMessage27()
{
    Scene s;
    QCOMPARE(s.workspace->start("NoSuchWindow"), nullptr);
    QCOMPARE(s.presenter->numbers(), QList<int>{27});
    QVERIFY(s.presenter->messages().front().text.contains("NoSuchWindow"));
}

void TestWindowFramework::builderPlacesControlsInPagesGroupsAndPanels()
{
    using namespace controls;
    // The title is "Built" and the controls are given in tab order. holding(n) puts the next n
    // controls inside the container before it: TAB1 holds A and B, the group holds D alone, and
    // the panel holds E and its lookup button. Names are written with a leading "?", and byName
    // finds them without it, as the lookups below show.
    const WindowDef def{
        QStringLiteral("Built"),
        false,
        false,
        {
            sheet("?SHEET"),
            tab("?TAB1", "One").holding(2),
            freeEntry("?A", "A:", "s10"),
            freeEntry("?B", "B:", "s10"),
            tab("?TAB2", "Two").holding(1),
            check("?C", "C"),
            tab("?TAB3", "Three"),
            group("?G", "Group").holding(1),
            freeEntry("?D", "D:", "s10"),
            panel("?P").holding(2).onSameRow(),
            freeEntry("?E", "E:", "s10"),
            buttonBeside("?LOOK", "...", "?E"),
            button("?PRINT", "Print").withIcon(QStringLiteral("printer")),
        },
    };
    QWidget window;
    // The callback answers Holds::Text for every field name, so each entry is built as a text
    // entry.
    const BuiltControls built = buildWindow(def, &window, [](const QString&) { return Holds::Text; });
    window.show();
    auto* tabs = qobject_cast<QTabBar*>(built.byName.value("SHEET"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    // isVisibleTo is judged against the top window, so a control on a tab page that is not chosen
    // counts as hidden even though the window itself is shown.
    auto visible = [&](const char* name) { return built.byName.value(QLatin1String(name))->isVisibleTo(&window); };
    // A tab's controls show only while it is chosen; a tab holding none shows an empty page.
    QVERIFY(visible("A") && visible("B") && !visible("C"));
    // Choosing the second tab hides the first page's entries and shows the check box.
    tabs->setCurrentIndex(1);
    QVERIFY(!visible("A") && visible("C"));
    tabs->setCurrentIndex(2);
    QVERIFY(!visible("A") && !visible("C") && visible("D"));
    // A's parent is the page widget registered as TAB1, not the tab bar named SHEET.
    QCOMPARE(built.byName.value("A")->parentWidget(), built.byName.value("TAB1"));
    // The group holds D and no more; the panel stands beside it and holds E with its button.
    auto* group = qobject_cast<QGroupBox*>(built.byName.value("G"));
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Group"));
    QVERIFY(group->isAncestorOf(built.byName.value("D")));
    QWidget* panel = built.byName.value("P");
    QVERIFY(panel->isAncestorOf(built.byName.value("E")) && panel->isAncestorOf(built.byName.value("LOOK")));
    QVERIFY(!panel->isAncestorOf(built.byName.value("PRINT")) && !group->isAncestorOf(built.byName.value("PRINT")));
    // onSameRow places the panel on the group's row: it has the same y and lies to the right.
    QCOMPARE(panel->y(), group->y());
    QVERIFY(panel->x() > group->x());
    auto* print = qobject_cast<QPushButton*>(built.byName.value("PRINT"));
    // withIcon gives the Print button a non-null icon. programIcon with an unknown name gives a
    // null icon rather than failing.
    QVERIFY(!print->icon().isNull());
    QVERIFY(programIcon(QStringLiteral("no-such-icon")).isNull());
    // Tab order: the order of definition, through pages, group and panel.
    QStringList order;
    // Walks the focus chain from A and keeps only widgets that accept Tab focus, so labels and
    // containers are skipped. It stops once seven names are gathered.
    for (QWidget* w = built.byName.value("A"); order.size() < 7; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
    QCOMPARE(order, (QStringList{"A", "B", "C", "D", "E", "LOOK", "PRINT"}));
}

// With no rows the browse disables Change and Delete and keeps Insert enabled. Select is hidden
// because this run is not a select request. The model tester checks the model's own consistency
// for the whole test, and a double-click on the empty list opens no form and shows no message.
void TestWindowFramework::emptyBrowse()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(s.browse());
    QAbstractItemModelTester tester(s.list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(s.list()->model()->rowCount(), 0);
    QVERIFY(!s.button("BrowsePeople", "CHANGE:3")->isEnabled());
    QVERIFY(!s.button("BrowsePeople", "DELETE:3")->isEnabled());
    QVERIFY(s.button("BrowsePeople", "INSERT:3")->isEnabled());
    QVERIFY(!s.button("BrowsePeople", "SELECT:2")->isVisible());
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(!s.form());
    QVERIFY(s.presenter->numbers().isEmpty());
}

// The rows hold 1, 5 and 57 records. Only the 57-record row is meant to need more than one screen,
// and it gets duplicate names from the random draw.
void TestWindowFramework::pagingFollowsKeyOrder_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("one") << 1;
    QTest::newRow("less than a screen") << 5;
    QTest::newRow("several screens, duplicate names") << 57;
}

void TestWindowFramework::pagingFollowsKeyOrder()
{
    QFETCH(int, records);
    Scene s;
    QList<std::pair<QString, long long>> people;
    // The generator is seeded with the record count, so each row draws the same names on every
    // run.
    QRandomGenerator rng(records);
    const QStringList names{"adams", "Baker", "brown", "Carter", "de la Cruz", "Evans", "evans", "Zed"};
    for (int i = 1; i <= records; ++i) {
        // Every third record (i % 3 == 0) gets the digit i % 7 added to its name: i = 3 gives "3"
        // and i = 21 gives "0". The rest keep a bare name from the eight, so equal and
        // case-only-different names are common.
        const QString name = names[int(rng.bounded(names.size()))] + (i % 3 ? QString() : QString::number(i % 7));
        people.append({name, s.person(i, name)});
    }
    const QStringList expected = sortedNames(people);
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowseView* view = s.list();
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model holds at most one screen of rows, so reaching later records depends on the browse
    // paging as the cursor moves.
    QVERIFY(view->model()->rowCount() <= view->visibleRows());
    view->setFocus();
    // For the first records - 1 presses every name is kept, even when it equals the last one,
    // because duplicate names follow each other. The extra presses past the end add a name only if
    // it differs from the last one seen.
    QStringList seen{s.currentName()};
    for (int i = 1; i < records + 3; ++i) {  // going past the end stays on the last
        QTest::keyClick(view, Qt::Key_Down);
        if (s.currentName() != seen.back() || i < records)
            seen << s.currentName();
    }
    QCOMPARE(seen.mid(0, records), expected);
    // Walks back up from the last record and prepends each name, so the result reads top to bottom
    // and must equal the same sorted list.
    QStringList back{s.currentName()};
    for (int i = 1; i < records; ++i) {
        QTest::keyClick(view, Qt::Key_Up);
        back.prepend(s.currentName());
    }
    QCOMPARE(back, expected);
    // Page down from the top reaches the last record; End and Home go to the ends.
    for (int i = 0; i <= records / std::max(1, view->visibleRows()) + 1; ++i)
        QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(s.currentName(), expected.back());
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(s.currentName(), expected.front());
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(s.currentName(), expected.back());
    // At the last record the thumb sits at 100. With a single record it stays at 0.
    QCOMPARE(view->thumb()->value(), records > 1 ? 100 : 0);
}

void TestWindowFramework::thumbEstimate()
{
    Scene s;
    // The names are padded to four digits (N0001 to N0300), so name order and number order are the
    // same.
    for (int i = 1; i <= 300; ++i)
        s.person(i, QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')));
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowsePart& b = s.browse()->browse();
    QScrollBar* thumb = s.list()->thumb();
    // Presses the slider, moves it and releases it; the browse repositions on the release. The
    // lambda returns the name that becomes current.
    auto drag = [&](int to) {
        thumb->setSliderDown(true);
        thumb->setSliderPosition(to);
        thumb->setSliderDown(false);
        return s.currentName();
    };
    // The bottom of the bar reaches the last record and the top reaches the first.
    QCOMPARE(drag(100), QStringLiteral("N0300"));
    QCOMPARE(b.current()->row.record.text(1), QStringLiteral("N0300"));
    QCOMPARE(drag(0), QStringLiteral("N0001"));
    // Further down the bar is further down the file.
    const QString quarter = drag(25), half = drag(50), threeQuarters = drag(75);
    QVERIFY2(quarter < half && half < threeQuarters, qPrintable(quarter + " " + half + " " + threeQuarters));
    // By name the position is only an estimate, so the middle of the bar just has to land
    // somewhere between N0050 and N0250.
    QVERIFY(half > "N0050" && half < "N0250");
    // By number the estimate is linear in the numbers.
    s.control<QTabBar>("BrowsePeople", "CurrentTab")->setCurrentIndex(1);
    drag(50);
    const long long no = b.current()->row.record.integer(0);
    QVERIFY2(no >= 140 && no <= 160, qPrintable(QString::number(no)));
}

void TestWindowFramework::incrementalLocatorAndTabs()
{
    Scene s;
    const QStringList names{"Abbot", "Bray", "Brown", "Browning", "Carter", "Cole", "Dunn"};
    for (int i = 0; i < names.size(); ++i)
        s.person(i + 1, names[i]);
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowseView* view = s.list();
    auto* entry = s.control<QLineEdit>("BrowsePeople", "Locator");
    view->setFocus();
    // Typing into the list feeds the locator. "brow" lands on the first name at or after it
    // without case: "Bray" sorts before "brow", so "Brown" is reached.
    QTest::keyClicks(view, "brow");
    QCOMPARE(s.currentName(), QStringLiteral("Brown"));
    QCOMPARE(entry->text(), QStringLiteral("brow"));
    // The locator text grows to "browni", which passes "Brown" and stops at "Browning".
    QTest::keyClicks(view, "ni");
    QCOMPARE(s.currentName(), QStringLiteral("Browning"));
    // Three Backspaces take "browni" back to "bro", and the list goes back to "Brown", the first
    // name at or after "bro".
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(entry->text(), QStringLiteral("bro"));
    QCOMPARE(s.currentName(), QStringLiteral("Brown"));
    // Typed into the entry, the list follows when the entry is left.
    QVERIFY(typeInto(entry, "co"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(s.currentName(), QStringLiteral("Cole"));
    QCOMPARE(s.browse()->focusWidget(), view);
    // Past the last key: the last record.
    QTest::keyClicks(view, "zz");
    QCOMPARE(s.currentName(), QStringLiteral("Dunn"));
    // Another tab: the number order, the locator text cleared, the record kept.
    s.control<QTabBar>("BrowsePeople", "CurrentTab")->setCurrentIndex(1);
    QCOMPARE(entry->text(), QString());
    QCOMPARE(s.currentName(), QStringLiteral("Dunn"));
    QCOMPARE(s.browse()->browse().order(), 1);
}

void TestWindowFramework::headerSortMarkers()
{
    Scene s;
    // Each tuple gives name, code and balance. The codes b, a, B, a differ only by case in places,
    // and the balances 3, 1, 2, 4 break ties once Balance is added as a second sort column.
    const QList<std::tuple<QString, QString, QString>> rows{
        {"Abbot", "b", "3"}, {"Bray", "a", "1"}, {"Cole", "B", "2"}, {"Dunn", "a", "4"}};
    for (int i = 0; i < rows.size(); ++i)
        s.person(i + 1, std::get<0>(rows[i]), std::get<1>(rows[i]), std::get<2>(rows[i]));
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowseView* view = s.list();
    QAbstractItemModel* model = view->model();
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 1).data().toString().trimmed();
        return out;
    };
    // The header text carries the sort marker: [+] or [-] for a single sorted column, or [+n] and
    // [-n] with the column's place once more than one column is sorted.
    auto header = [&](int c) { return model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); };
    BrowsePart& b = s.browse()->browse();

    // The sort runs in the background. QTRY waits for the marker and then for sorting() to turn
    // false before the rows are read.
    QVERIFY(clickHeader(view, 2));  // Code, ascending, without case: a, a, b, B
    QTRY_COMPARE(header(2), QStringLiteral("Code[+]"));
    QTRY_VERIFY(!b.sorting());
    QCOMPARE(names(), (QStringList{"Bray", "Dunn", "Abbot", "Cole"}));
    QVERIFY(clickHeader(view, 2));
    QTRY_COMPARE(header(2), QStringLiteral("Code[-]"));
    QTRY_VERIFY(!b.sorting());
    // Descending by code gives b and B (Abbot, Cole) first, then a and a (Bray, Dunn). Rows with
    // equal codes keep file order; they are not reversed.
    QCOMPARE(names(), (QStringList{"Abbot", "Cole", "Bray", "Dunn"}));  // equal codes keep file order
    QVERIFY(clickHeader(view, 3, Qt::ControlModifier));  // then Balance, ascending
    QTRY_COMPARE(header(3), QStringLiteral("Balance[+2]"));
    QTRY_VERIFY(!b.sorting());
    QCOMPARE(header(2), QStringLiteral("Code[-1]"));
    // Within the code groups Balance now decides: Cole 2 comes before Abbot 3, and Bray 1 before
    // Dunn 4. Code keeps place 1 and Balance takes place 2.
    QCOMPARE(names(), (QStringList{"Cole", "Abbot", "Bray", "Dunn"}));
    QVERIFY(clickHeader(view, 3, Qt::ControlModifier));  // Ctrl+click on a sorted column reverses it
    QTRY_COMPARE(header(3), QStringLiteral("Balance[-2]"));
    QTRY_VERIFY(!b.sorting());
    // Balance is reversed within each code group: Abbot 3 before Cole 2, and Dunn 4 before Bray 1.
    QCOMPARE(names(), (QStringList{"Abbot", "Cole", "Dunn", "Bray"}));
    // The locator searches the first sorted column.
    view->setFocus();
    // The rows are now Abbot b, Cole B, Dunn a, Bray a. The first row whose code matches "a" is
    // Dunn, at index 2.
    QTest::keyClick(view, 'a');
    QCOMPARE(names().at(b.currentIndex()), QStringLiteral("Dunn"));
    // Shift+click ends the header sort. The markers are already gone when the next line reads
    // them, without any waiting, and the rows go back to Abbot, Bray, Cole, Dunn.
    QVERIFY(clickHeader(view, 1, Qt::ShiftModifier));
    QCOMPARE(header(2), QStringLiteral("Code"));
    QCOMPARE(header(3), QStringLiteral("Balance"));
    QCOMPARE(names(), (QStringList{"Abbot", "Bray", "Cole", "Dunn"}));
}

// How a test ends a header sort before its result is shown.
enum class SortEnd { SecondClick, ShiftClick, OtherTab, WindowClosed };
// QTest::addColumn<SortEnd> and QFETCH store the enum in a QVariant, which needs it registered as
// a metatype.
Q_DECLARE_METATYPE(SortEnd)

void TestWindowFramework::headerSortGivesBusyCursorBack_data()
{
    QTest::addColumn<SortEnd>("end");
    QTest::newRow("replaced by a second click") << SortEnd::SecondClick;
    QTest::newRow("ended by Shift+click") << SortEnd::ShiftClick;
    QTest::newRow("ended by another tab") << SortEnd::OtherTab;
    QTest::newRow("the window closed") << SortEnd::WindowClosed;
}

void TestWindowFramework::headerSortGivesBusyCursorBack()
{
    QFETCH(SortEnd, end);
    Scene s;
    // Thirty records with codes from i % 7 give the sort many equal keys to order, and the sort is
    // still running when the next input arrives.
    for (int i = 1; i <= 30; ++i)
        s.person(i, QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i % 7));
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowsePart& b = s.browse()->browse();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The sort runs while the next input arrives: no event is processed in between.
    QVERIFY(clickHeader(s.list(), 2));
    QVERIFY(b.sorting());
    // Starting the sort sets the busy cursor. Each way of ending the sort below must remove it
    // again.
    QVERIFY(QApplication::overrideCursor());
    switch (end) {
    case SortEnd::SecondClick: QVERIFY(clickHeader(s.list(), 2)); break;
    case SortEnd::ShiftClick: QVERIFY(clickHeader(s.list(), 1, Qt::ShiftModifier)); break;
    case SortEnd::OtherTab: s.control<QTabBar>("BrowsePeople", "CurrentTab")->setCurrentIndex(1); break;
    case SortEnd::WindowClosed: QVERIFY(click(s.button("BrowsePeople", "CLOSE"))); break;
    }
    // Closing the window destroys the browse, so its sorting flag cannot be read afterwards.
    if (end == SortEnd::WindowClosed) {
        QVERIFY(!s.browse());
    } else {
        QTRY_VERIFY(!b.sorting());
        const QString marker = s.list()->model()->headerData(2, Qt::Horizontal).toString();
        // A second click on the same column replaces the sort with a descending one, so the marker
        // becomes "Code[-]". Shift+click and a tab change leave no marker.
        QCOMPARE(marker, end == SortEnd::SecondClick ? QStringLiteral("Code[-]") : QStringLiteral("Code"));
    }
    // settle lets the pending events run, so a cursor restore that is still queued happens before
    // the check.
    settle();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestWindowFramework::locatorAfterHeaderSortReadsNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted");
    // Balances are 0.05, 0.50, 4.00, 5.00 and 1200.00. Typing "5" lands on the first balance at or
    // above 5, which is Dunn's 5.00.
    QTest::newRow("a whole number") << "5" << "Dunn";
    QTest::newRow("a fraction") << "0.5" << "Bray";
    // 4.01 lies between Cole's 4.00 and Dunn's 5.00, so the locator moves on to Dunn.
    QTest::newRow("between two") << "4.01" << "Dunn";
    // The thousands separator is accepted, so "1,200" reads as 1200 and finds Eddy.
    QTest::newRow("as the list shows it") << "1,200" << "Eddy";
    // 90000 is above every balance, so the last row, Eddy, is highlighted.
    QTest::newRow("past the last") << "90000" << "Eddy";
}

void TestWindowFramework::locatorAfterHeaderSortReadsNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    Scene s;
    s.person(1, "Abbot", {}, "0.05");
    s.person(2, "Bray", {}, "0.50");
    s.person(3, "Cole", {}, "4.00");
    s.person(4, "Dunn", {}, "5.00");
    s.person(5, "Eddy", {}, "1200.00");
    QVERIFY(s.workspace->start("BrowsePeople"));
    BrowsePart& b = s.browse()->browse();
    // After the header sort the locator reads the typed text as a number on Balance, the first
    // sorted column.
    QVERIFY(clickHeader(s.list(), 3));  // Balance, ascending
    QTRY_VERIFY(!b.sorting());
    QCOMPARE(s.list()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Balance[+]"));
    s.list()->setFocus();
    QTest::keyClicks(s.list(), typed);
    QCOMPARE(s.currentName(), highlighted);
}

void TestWindowFramework::locatorIgnoresCaseOnCaseSensitiveKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted");
    // The key's order: ACE, Acme, Bolt, Zeta, acme co, apple (capitals first).
    QTest::newRow("lower case finds capitals") << "acme" << "Acme";
    QTest::newRow("upper case too") << "ACME" << "Acme";
    QTest::newRow("a longer text") << "acme " << "acme co";
    QTest::newRow("found after the capitals") << "ap" << "apple";
    QTest::newRow("one letter") << "b" << "Bolt";
    QTest::newRow("past every value: the last") << "zz" << "apple";
}

void TestWindowFramework::locatorIgnoresCaseOnCaseSensitiveKey()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    Scene s;
    // The codes are stored in an order that differs from the key's order, so the browse has to
    // sort them.
    const QStringList codes{"apple", "Zeta", "acme co", "ACE", "Bolt", "Acme"};
    for (int i = 0; i < codes.size(); ++i)
        s.person(i + 1, QStringLiteral("P%1").arg(i + 1), codes[i]);
    QVERIFY(s.workspace->start("BrowsePeople"));
    // Tab 2 is the order on the code key, which order() then reports as 2.
    s.control<QTabBar>("BrowsePeople", "CurrentTab")->setCurrentIndex(2);
    BrowsePart& b = s.browse()->browse();
    QCOMPARE(b.order(), 2);
    auto code = [&] { return b.current()->row.record.text(2); };
    s.list()->setFocus();
    // Home goes to the first code in key order. "ACE" comes first because capitals sort before
    // lower case in this key.
    QTest::keyClick(s.list(), Qt::Key_Home);
    QCOMPARE(code(), QStringLiteral("ACE"));  // the key orders case by case
    QTest::keyClicks(s.list(), typed);
    // The locator keeps the text exactly as typed, in its own case, while the search itself
    // ignores case.
    QCOMPARE(b.locatorText(), typed);
    QCOMPARE(code(), highlighted);
}

void TestWindowFramework::iconColumnShowsTick_data()
{
    QTest::addColumn<bool>("byRule");
    QTest::newRow("icon number from a field") << false;
    QTest::newRow("icon number from a rule") << true;
}

void TestWindowFramework::iconColumnShowsTick()
{
    QFETCH(bool, byRule);
    Scene s;
    // The list's format makes column 0 the icon column, which the checks below read, while column
    // 1 shows the name.
    static const WindowDef def{.title = "Tags",
                               .resizable = true,
                               .controls = {controls::list("?BROWSE:1", "40L(2)|I~Tag~@s10@80L(2)~Name~@s20@"),
                                            controls::button("?CLOSE", "Close")}};
    // Registers BrowseTags in the registry. The icon number comes either from the PPL:TAG field or
    // from a rule that gives 1 when field 2, the code, has text and 0 when it is empty. Abbot has
    // code T and tag 1 and Bray has neither, so both ways give 1 and 0.
    s.registry.add("BrowseTags", [byRule](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        BrowseSpec design;
        design.file = "People";
        design.list = "BROWSE:1";
        design.columns = {"PPL:CODE", "PPL:NAME"};
        design.orders = {{"PPL:NOKEY", LocatorKind::None, {}}};
        if (byRule)
            design.icons = {{{}, [](const RecordBuffer& r) { return r.text(2).isEmpty() ? 0 : 1; }}};
        else
            design.icons = {{"PPL:TAG", {}}};
        return std::make_unique<BrowseWindow>(ctx, "BrowseTags", def, design, "CLOSE");
    });
    s.put("People", {{"PPL:NO", 1}, {"PPL:NAME", "Abbot"}, {"PPL:CODE", "T"}, {"PPL:TAG", 1}});
    s.put("People", {{"PPL:NO", 2}, {"PPL:NAME", "Bray"}});
    QVERIFY(s.workspace->start("BrowseTags"));
    auto* view = s.control<BrowseView>("BrowseTags", "BROWSE:1");
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(view->model()->index(0, 0).data(BrowseModel::IconNumberRole).toInt(), 1);
    QCOMPARE(view->model()->index(1, 0).data(BrowseModel::IconNumberRole).toInt(), 0);
    QVERIFY(!view->model()->index(1, 1).data(Qt::DecorationRole).isValid());  // not an icon column
    // Clearing the selection keeps the highlight colour out of the grabbed image, so only the tick
    // can be counted as green.
    view->selectionModel()->clear();
    const QImage image = view->viewport()->grab().toImage();
    // Counts the pixels in a row's icon cell whose green is more than 60 above both red and blue.
    // A drawn tick gives more than 5 of them, and a row with icon 0 must give none.
    auto green = [&](int row) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
            }
        return n;
    };
    QVERIFY(green(0) > 5);
    QCOMPARE(green(1), 0);
}

void TestWindowFramework::selectMode()
{
    Scene s;
    s.person(7, "Gray");
    s.person(8, "Hunt");
    // A new context runs the browse as a select request. The callback collects each response the
    // browse gives back.
    ExecutionContext& ctx = s.workspace->newContext();
    QList<Response> responses;
    ctx.run("BrowsePeople", Request::Select, [&](Response r) { responses << r; });
    QPushButton* select = s.button("BrowsePeople", "SELECT:2");
    QVERIFY(select->isVisible());
    QVERIFY(select->isEnabled());
    QVERIFY(select->isDefault());
    // The buffer is marked with a known name, so the check after Close can show that cancelling
    // left it untouched.
    SET_FIELD(ctx.data().buffer(u"People"), u"PPL:NAME", "untouched");
    QVERIFY(click(s.button("BrowsePeople", "CLOSE")));
    QCOMPARE(responses, QList<Response>{Response::Cancelled});
    QCOMPARE(ctx.data().buffer(u"People").text(1), QStringLiteral("untouched"));
    // settle lets the closed browse go away before the next run opens it again.
    settle();
    // A double-click selects: the record is left in the buffer.
    ctx.run("BrowsePeople", Request::Select, [&](Response r) { responses << r; });
    // Row 1 in name order is Hunt. A double-click completes the request and leaves Hunt's record
    // in the buffer.
    QVERIFY(doubleClickRow(s.list(), 1));
    QCOMPARE(responses.back(), Response::Completed);
    QCOMPARE(ctx.data().buffer(u"People").text(1), QStringLiteral("Hunt"));
    settle();
    // Enter presses the default Select button.
    ctx.run("BrowsePeople", Request::Select, [&](Response r) { responses << r; });
    s.list()->setFocus();
    // The third run starts on row 0, Gray. Return presses the default Select button and completes
    // the request.
    QTest::keyClick(s.list(), Qt::Key_Return);
    QCOMPARE(responses.size(), 3);
    QCOMPARE(responses.back(), Response::Completed);
    QCOMPARE(ctx.data().buffer(u"People").text(1), QStringLiteral("Gray"));
}

void TestWindowFramework::browseActionsPopup()
{
    Scene s;
    s.person(1, "Abbot");
    ExecutionContext& ctx = s.workspace->newContext();
    ctx.run("BrowsePeople", Request::Select);
    BrowseView* view = s.list();
    // A keyboard context-menu event at (5, 5) is sent straight to the view. Its global position is
    // worked out with mapToGlobal.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &event);
    auto* menu = view->findChild<QMenu*>("Browse Actions");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->title(), QStringLiteral("Browse Actions"));
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    // The empty text is a separator between the record actions and the export item.
    QCOMPARE(items, (QStringList{"&Insert", "&Change", "&Delete", "&Select", "", "&Export to CSV..."}));
    // Triggering the second item, Change, opens the update form with a Change request.
    menu->actions().at(1)->trigger();
    menu->hide();
    QVERIFY(s.form());
    QCOMPARE(s.form()->request(), Request::Change);
}

void TestWindowFramework::lookupValidatesTypedValue()
{
    Scene s;
    s.person(7, "Gray");
    s.person(8, "Hunt");
    ExecutionContext& ctx = s.workspace->newContext();
    // Pick runs as an insert in its own context. Its PIK:PERSON entry has a lookup button beside
    // it.
    ctx.run("Pick", Request::Insert);
    auto* person = s.control<PictureEdit>("Pick", "PIK:PERSON");
    // The button: Close leaves the entry as it was.
    QVERIFY(click(s.button("Pick", "LookupPerson")));
    QVERIFY(s.browse());
    // While the lookup browse is open, the Pick form is disabled.
    QVERIFY(!s.form("Pick")->isEnabled());
    QVERIFY(click(s.button("BrowsePeople", "CLOSE")));
    settle();
    // Closing the browse without a choice leaves the entry at its starting value of 0.
    QCOMPARE(person->text(), QStringLiteral("0"));
    QVERIFY(s.form("Pick")->isEnabled());
    // A typed number on file is kept; one not on file runs the select browse.
    QVERIFY(typeInto(person, "8"));
    QTest::keyClick(person, Qt::Key_Tab);
    QVERIFY(!s.browse());
    // Number 99 is not on file, so leaving the entry runs the browse as a select request. Choosing
    // row 0, Gray, writes 7 into both the entry and field 0 of the Pick buffer.
    QVERIFY(typeInto(person, "99"));
    QTest::keyClick(person, Qt::Key_Tab);
    QVERIFY(s.browse());
    QCOMPARE(s.browse()->request(), Request::Select);
    QVERIFY(doubleClickRow(s.list(), 0));
    settle();
    QCOMPARE(person->text(), QStringLiteral("7"));
    QCOMPARE(ctx.data().buffer(u"Pick").integer(0), 7LL);
}

void TestWindowFramework::closeWithoutChanges()
{
    Scene s;
    s.person(1, "Abbot");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    QVERIFY(s.form());
    // The form's title names the current record in brackets, and the browse is disabled while the
    // form is open.
    QCOMPARE(s.form()->windowTitle(), QStringLiteral("Changing a Person  (Abbot)"));
    QVERIFY(!s.browse()->isEnabled());
    // Cancel with nothing changed closes the form without a message and enables the browse again.
    QVERIFY(click(s.button("UpdatePeople", "CANCEL")));
    settle();
    QVERIFY(!s.form());
    QVERIFY(s.browse()->isEnabled());
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestWindowFramework::closeWithChangesAsksSaveRecord()
{
    Scene s;
    const long long id = s.person(1, "Abbot");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    auto* name = s.control<PictureEdit>("UpdatePeople", "PPL:NAME");
    QVERIFY(typeInto(name, "Abbott"));
    // answer queues the reply the presenter gives to the next message. Cancel keeps the form open,
    // with the typed text still in place.
    s.presenter->answer({Reply::Cancel});
    QVERIFY(click(s.button("UpdatePeople", "CANCEL")));
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    QCOMPARE(s.presenter->messages().back().defaultButton, Button::Cancel);
    QVERIFY(s.form());
    QCOMPARE(name->text(), QStringLiteral("Abbott"));
    // No closes without saving.
    s.presenter->answer({Reply::No});
    QVERIFY(click(s.button("UpdatePeople", "CANCEL")));
    settle();
    QVERIFY(!s.form());
    QCOMPARE(s.get("People", id)->text(1), QStringLiteral("Abbot"));
    // Yes saves.
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:NAME"), "Abbott"));
    // Yes saves the change before closing, and the browse then shows the changed record as
    // current.
    s.presenter->answer({Reply::Yes});
    QVERIFY(click(s.button("UpdatePeople", "CANCEL")));
    settle();
    QVERIFY(!s.form());
    QCOMPARE(s.get("People", id)->text(1), QStringLiteral("Abbott"));
    QCOMPARE(s.currentName(), QStringLiteral("Abbott"));
}

void TestWindowFramework::insertCancelledGivesBackNumber()
{
    Scene s;
    s.person(4, "Abbot");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "INSERT:3")));
    QVERIFY(s.form());
    QCOMPARE(s.form()->windowTitle(), QStringLiteral("Adding a Person  (New)"));
    // Insert reserves the next number at once: 5, one above the highest stored number, 4. The
    // store then counts two records while the form is still open.
    QCOMPARE(s.control<PictureEdit>("UpdatePeople", "PPL:NO")->text(), QStringLiteral("5"));
    QCOMPARE(s.count("People"), 2LL);  // reserved at once
    // Cancel gives the reserved record back, so the count returns to 1 and no message is shown.
    QVERIFY(click(s.button("UpdatePeople", "CANCEL")));
    settle();
    QVERIFY(!s.form());
    QCOMPARE(s.count("People"), 1LL);
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestWindowFramework::insertSavedIsHighlighted()
{
    Scene s;
    for (int i = 1; i <= 40; ++i)
        s.person(i, QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "INSERT:3")));
    // "P25x" sorts between P25 and P26 among the 40 records. After the save the browse must find
    // the new record and make it current.
    QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:NAME"), "P25x"));
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    settle();
    QVERIFY(!s.form());
    QCOMPARE(s.currentName(), QStringLiteral("P25x"));
    QCOMPARE(s.count("People"), 41LL);
}

void TestWindowFramework::deleteRequestShowsNoWindow_data()
{
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<long long>("left");
    // Down moves to Bray before Delete. With Yes, Bray is removed and the next record, Cole,
    // becomes current; with No, Bray stays and three records are left.
    QTest::newRow("yes: the next record takes its place") << Reply::Yes << "Cole" << 2LL;
    QTest::newRow("no: kept") << Reply::No << "Bray" << 3LL;
}

void TestWindowFramework::deleteRequestShowsNoWindow()
{
    QFETCH(Reply, answer);
    QFETCH(QString, highlighted);
    QFETCH(long long, left);
    Scene s;
    s.person(1, "Abbot");
    s.person(2, "Bray");
    s.person(3, "Cole");
    QVERIFY(s.workspace->start("BrowsePeople"));
    int shown = 0;
    // An application-wide event filter counts Show events for any object named UpdatePeople. It
    // proves that a delete request asks its question without showing the form. Returning false
    // lets every event carry on as usual.
    struct Watch : QObject {
        int* shown;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == "UpdatePeople")
                ++*shown;
            return false;
        }
    } watch;
    watch.shown = &shown;
    qApp->installEventFilter(&watch);
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Down);
    s.presenter->answer({answer});
    QTest::keyClick(s.list(), Qt::Key_Delete);
    // The filter is removed before the watch object goes out of scope.
    qApp->removeEventFilter(&watch);
    QCOMPARE(s.presenter->numbers(), QList<int>{11});
    QCOMPARE(shown, 0);
    QCOMPARE(s.count("People"), left);
    QCOMPARE(s.currentName(), highlighted);
    QVERIFY(s.browse()->isEnabled());
}

void TestWindowFramework::childListInsertAndLastDelete()
{
    Scene s;
    s.person(3, "Abbot");
    s.person(4, "Bray");
    // The only line on file belongs to Bray (4), so Abbot's list starts empty and Bray's line is
    // there to show that deletes stay within the parent.
    s.put("Line", {{"LIN:PERSON", 4}, {"LIN:SEQ", 1}, {"LIN:TEXT", "other's"}});
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));  // Abbot
    auto* lines = s.control<BrowseView>("UpdatePeople", "BROWSE:2");
    QAbstractItemModelTester tester(lines->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The form may sum its lines each time the list reads them again.
    QSignalSpy reloads(s.form()->browses().front().get(), &BrowsePart::reloaded);
    QCOMPARE(lines->model()->rowCount(), 0);
    QVERIFY(!s.button("UpdatePeople", "CHANGE:4")->isEnabled());
    // A new line is linked to its parent and numbered within it.
    QVERIFY(click(s.button("UpdatePeople", "INSERT:4")));
    QVERIFY(s.form("UpdateLine"));
    // The first line for Abbot is numbered 1, even though Bray's line already has sequence 1.
    QCOMPARE(s.control<PictureEdit>("UpdateLine", "LIN:SEQ")->text(), QStringLiteral("1"));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdateLine", "LIN:TEXT"), "first"));
    QVERIFY(click(s.button("UpdateLine", "OK")));
    settle();
    QCOMPARE(lines->model()->rowCount(), 1);
    QCOMPARE(lines->model()->index(0, 1).data().toString(), QStringLiteral("first"));
    QVERIFY(!reloads.isEmpty());
    reloads.clear();
    QVERIFY(s.button("UpdatePeople", "DELETE:4")->isEnabled());
    // Deleting the last line disables Change and Delete.
    s.presenter->answer({Reply::Yes});
    QVERIFY(click(s.button("UpdatePeople", "DELETE:4")));
    QCOMPARE(lines->model()->rowCount(), 0);
    QVERIFY(!reloads.isEmpty());
    QVERIFY(!s.button("UpdatePeople", "CHANGE:4")->isEnabled());
    QVERIFY(!s.button("UpdatePeople", "DELETE:4")->isEnabled());
    QCOMPARE(s.count("Line"), 1LL);  // the other person's line stays
}

void TestWindowFramework::changedElsewhereKeepsFormOpen()
{
    Scene s;
    const long long id = s.person(1, "Abbot", "A");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    // Another station changes the record meanwhile.
    ExecutionContext& other = s.workspace->newContext();
    FileManager& f = other.data().file(u"People");
    QCOMPARE(other.data().relation(u"People").open(), Level::Benign);
    f.setCurrent({id, 0});
    QCOMPARE(f.reget(), Level::Benign);
    SET_FIELD(f.buffer(), u"PPL:CODE", "ELSEWHERE");
    QCOMPARE(other.data().relation(u"People").update(), Level::Benign);
    QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:NAME"), "Abbott"));
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    // Saving the form afterwards shows message 8. The form stays open and shows the code the other
    // station wrote.
    QCOMPARE(s.presenter->numbers(), QList<int>{8});  // the form has a history key
    QVERIFY(s.form());
    QCOMPARE(s.control<PictureEdit>("UpdatePeople", "PPL:CODE")->text(), QStringLiteral("ELSEWHERE"));
    // The second context's relation was opened by hand above, so it is closed here.
    other.data().relation(u"People").close();
}

void TestWindowFramework::historyKeyRestoresLastSaved()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "INSERT:3")));
    auto* name = s.control<PictureEdit>("UpdatePeople", "PPL:NAME");
    name->setFocus();
    // Ctrl+` is the history key. Before any save there is nothing to restore, so the name stays
    // blank.
    QTest::keyClick(name, Qt::Key_QuoteLeft, Qt::ControlModifier);
    QCOMPARE(name->text(), QString());  // blank before the first Save
    QVERIFY(typeInto(name, "Zed"));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:CODE"), "Z1"));
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    settle();
    QVERIFY(click(s.button("BrowsePeople", "INSERT:3")));
    name = s.control<PictureEdit>("UpdatePeople", "PPL:NAME");
    name->setFocus();
    // After "Zed" has been saved, the history key on a new insert brings the saved name back.
    QTest::keyClick(name, Qt::Key_QuoteLeft, Qt::ControlModifier);
    QCOMPARE(name->text(), QStringLiteral("Zed"));
    auto* balance = s.control<PictureEdit>("UpdatePeople", "PPL:BALANCE");  // not a history pair
    balance->setFocus();
    // Balance is not a history pair, so the key leaves its value of 0.00 as it is.
    QTest::keyClick(balance, Qt::Key_QuoteLeft, Qt::ControlModifier);
    QCOMPARE(balance->text(), QStringLiteral("0.00"));
}

void TestWindowFramework::textThatDoesNotFitKeepsFocus()
{
    Scene s;
    const long long id = s.person(1, "Abbot");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    auto* born = s.control<PictureEdit>("UpdatePeople", "PPL:BORN");
    born->setFocus();
    // 13/45/2020 is no real date. The entry keeps the text as typed.
    QTest::keyClicks(born, "13/45/2020");
    QCOMPARE(born->text(), QStringLiteral("13/45/2020"));
    // The button is clicked directly. The form stays open with focus on the date entry, the stored
    // date (field 3) stays 0, and no message is shown.
    s.control<QPushButton>("UpdatePeople", "OK")->click();
    QVERIFY(s.form());
    QCOMPARE(s.form()->focusWidget(), born);
    QCOMPARE(s.get("People", id)->integer(3), 0LL);
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestWindowFramework::valueTheFieldCannotHoldKeepsFocus_data()
{
    QTest::addColumn<bool>("save");  // leaving by Save; otherwise by Tab
    QTest::newRow("Save") << true;
    QTest::newRow("Tab") << false;
}

void TestWindowFramework::valueTheFieldCannotHoldKeepsFocus()
{
    QFETCH(bool, save);
    Scene s;
    const long long id = s.person(1, "Abbot", {}, "3.25");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    settle();  // the form has put the focus on its first entry
    // The picture (@n-10.2) shows 123,456.78; the field (DECIMAL(7,2)) holds no more than 99,999.99.
    auto* balance = s.control<PictureEdit>("UpdatePeople", "PPL:BALANCE");
    // 123456.78 fits the picture but not the field, so leaving by either path puts the stored
    // value, 3.25, back on show and keeps focus in the entry.
    QVERIFY(typeInto(balance, "123456.78"));
    if (save)
        QVERIFY(click(s.button("UpdatePeople", "OK")));
    else
        QTest::keyClick(balance, Qt::Key_Tab);
    settle();
    QVERIFY(s.form());
    QCOMPARE(s.form()->focusWidget(), balance);
    QCOMPARE(balance->text(), QStringLiteral("3.25"));  // the field's own value, shown again
    QCOMPARE(s.get("People", id)->decimal(4), Decimal::fromUnits(325, 2));
    QVERIFY(s.presenter->numbers().isEmpty());
    // A value it holds is then saved.
    QVERIFY(typeInto(balance, "99999.99"));
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    settle();
    QVERIFY(!s.form());
    // 99,999.99 is the largest value the field holds. It is saved as 9999999 units with 2
    // decimals.
    QCOMPARE(s.get("People", id)->decimal(4), Decimal::fromUnits(9999999, 2));
}

void TestWindowFramework::historyKeyLeavesReadOnlyEntries()
{
    Scene s;
    s.person(1, "Abbot");
    s.person(2, "Bray");
    QVERIFY(s.workspace->start("BrowsePeople"));
    // Abbot saved: the history copy holds number 1.
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    settle();
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Down);
    QCOMPARE(s.currentName(), QStringLiteral("Bray"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    auto* number = s.control<PictureEdit>("UpdatePeople", "PPL:NO");
    number->setFocus();
    // The number entry is read-only. The history key leaves Bray's 2 in place and the record is
    // not marked changed.
    QTest::keyClick(number, Qt::Key_QuoteLeft, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("2"));
    QVERIFY(!s.form()->recordChanged());
}

void TestWindowFramework::viewMode()
{
    Scene s;
    s.person(1, "Abbot");
    // Before the form runs in view mode, a context opens People by hand, sets the number key and
    // fetches the first record into the buffer, so the form has a record to show.
    ExecutionContext& ctx = s.workspace->newContext();
    FileManager& f = ctx.data().file(u"People");
    (void)ctx.data().relation(u"People").open();
    f.setOrder(f.layout().keyIndex(u"PPL:NOKEY"));
    QCOMPARE(f.next(), Level::Benign);
    QList<Response> responses;
    ctx.run("UpdatePeople", Request::View, [&](Response r) { responses << r; });
    FormWindow* form = s.form();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("View Record"));
    QVERIFY(s.control<PictureEdit>("UpdatePeople", "PPL:NAME")->isReadOnly());
    // Children are not run in view mode; the list's update controls do nothing.
    Response child = Response::None;
    // Running child procedure 1 from a form in view mode gives Cancelled at once and opens no line
    // form.
    form->run(1, Request::Insert, [&](Response r) { child = r; });
    QCOMPARE(child, Response::Cancelled);
    QVERIFY(!s.form("UpdateLine"));
    QVERIFY(!s.button("UpdatePeople", "INSERT:4")->isEnabled());
    // OK in view mode saves nothing. The caller gets Cancelled and no message is shown.
    QVERIFY(click(s.button("UpdatePeople", "OK")));
    QCOMPARE(responses, QList<Response>{Response::Cancelled});
    QVERIFY(s.presenter->numbers().isEmpty());
    ctx.data().relation(u"People").close();
}

void TestWindowFramework::calendar_data()
{
    QTest::addColumn<long long>("start");
    QTest::addColumn<QDate>("shown");
    // With no date, or with a date after 2099, the calendar opens on today. A valid date opens on
    // that date; 2024-02-29 is a leap day.
    QTest::newRow("no date: today") << 0LL << QDate::currentDate();
    QTest::newRow("after 2099: today") << daydate::fromYmd(2100, 1, 1) << QDate::currentDate();
    QTest::newRow("a date") << daydate::fromYmd(2024, 2, 29) << QDate(2024, 2, 29);
}

void TestWindowFramework::calendar()
{
    QFETCH(long long, start);
    QFETCH(QDate, shown);
    Scene s;
    s.person(1, "Abbot");
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(click(s.button("BrowsePeople", "CHANGE:3")));
    if (start != 0)
        QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:BORN"), daydate::toDate(start).toString("MM/dd/yyyy")));
    QVERIFY(click(s.button("UpdatePeople", "Calendar")));
    auto* cal = qobject_cast<CalendarWindow*>(s.window("Calendar"));
    QVERIFY(cal);
    QVERIFY(!s.form()->isEnabled());
    QCOMPARE(cal->windowTitle(), QStringLiteral("Select a Date"));
    QCOMPARE(cal->current(), shown);
    // Forty-two day buttons give a grid of six weeks of seven days.
    QCOMPARE(cal->findChildren<QToolButton*>(QRegularExpression("^Day\\d+$")).size(), 42);
    const QList<std::pair<QString, QString>> tips{{"PrevYear", "Previous Year"}, {"PrevMonth", "Previous Month"},
                                                  {"PrevWeek", "Previous Week"}, {"NextWeek", "Next Week"},
                                                  {"NextMonth", "Next Month"},   {"NextYear", "Next Year"}};
    for (const auto& [name, tip] : tips)
        QCOMPARE(cal->findChild<QPushButton*>(name)->toolTip(), tip);
    QCOMPARE(cal->cellDate(0).dayOfWeek(), 7);  // the grid starts on a Sunday
    // Right moves one day and Down moves one week, so 1 + 7 gives the shown date plus 8 days.
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Down);
    QCOMPARE(cal->current(), shown.addDays(8));
    QVERIFY(click(cal->findChild<QPushButton*>("NextMonth")));
    QCOMPARE(cal->current(), shown.addDays(8).addMonths(1));
    QVERIFY(click(cal->findChild<QPushButton*>("Today")));
    QCOMPARE(cal->current(), QDate::currentDate());
    // The day buttons are numbered from 1, so cell 10 is Day11. Clicking it closes the calendar
    // and writes that date into the entry.
    const QDate picked = cal->cellDate(10);
    QTest::mouseClick(cal->findChild<QToolButton*>("Day11"), Qt::LeftButton);
    settle();
    QVERIFY(!s.window("Calendar"));
    QCOMPARE(s.control<PictureEdit>("UpdatePeople", "PPL:BORN")->text(), picked.toString("MM/dd/yyyy"));
    // Close leaves the date alone.
    QVERIFY(click(s.button("UpdatePeople", "Calendar")));
    QVERIFY(click(s.window("Calendar")->findChild<QPushButton*>("Close")));
    settle();
    QCOMPARE(s.control<PictureEdit>("UpdatePeople", "PPL:BORN")->text(), picked.toString("MM/dd/yyyy"));
}

void TestWindowFramework::maximizedReopensMaximized()
{
    Scene s;
    QVERIFY(s.workspace->start("BrowsePeople"));
    QWidget* frame = s.browse()->frame();
    // The frame is moved and made larger than its default, so the saved size can be told apart
    // from the default one.
    frame->move(40, 50);
    frame->resize(frame->width() + 30, frame->height() + 20);
    const QSize normal = frame->size();
    QVERIFY(click(s.button("BrowsePeople", "CLOSE")));
    settle();
    // Closing a window that is not maximized saves Maximize as "No" together with its width and
    // position.
    QCOMPARE(s.settings->value("BrowsePeople", "Maximize"), QStringLiteral("No"));
    QCOMPARE(s.settings->intValue("BrowsePeople", "Width", 0), normal.width());
    const int x = s.settings->intValue("BrowsePeople", "XPos", -1);
    QVERIFY(s.workspace->start("BrowsePeople"));
    QCOMPARE(s.browse()->frame()->size(), normal);
    s.browse()->frame()->showMaximized();
    QVERIFY(click(s.button("BrowsePeople", "CLOSE")));
    settle();
    QCOMPARE(s.settings->value("BrowsePeople", "Maximize"), QStringLiteral("Yes"));
    // Closing while maximized saves "Yes" but keeps the normal position and width from before.
    QCOMPARE(s.settings->intValue("BrowsePeople", "XPos", -1), x);  // the normal place stays
    QCOMPARE(s.settings->intValue("BrowsePeople", "Width", 0), normal.width());
    QVERIFY(s.workspace->start("BrowsePeople"));
    QVERIFY(s.browse()->frame()->isMaximized());
}

void TestWindowFramework::twoContextsAtOnce()
{
    Scene s;
    for (int i = 1; i <= 5; ++i)
        s.person(i, QStringLiteral("P%1").arg(i));
    // Each start makes a new context with its own browse window, and top() gives that context's
    // topmost window.
    ExecutionContext* a = s.workspace->start("BrowsePeople");
    ExecutionContext* b = s.workspace->start("BrowsePeople");
    QVERIFY(a && b);
    auto* browseA = qobject_cast<BrowseWindow*>(a->top());
    auto* browseB = qobject_cast<BrowseWindow*>(b->top());
    QVERIFY(a && b && a != b && browseA != browseB);
    QVERIFY(click(browseA->findChild<QPushButton*>("CHANGE:3")));
    auto* formA = qobject_cast<FormWindow*>(a->top());
    QVERIFY(formA);
    // A's form disables only A's browse. B's browse stays usable.
    QVERIFY(!browseA->isEnabled());
    QVERIFY(browseB->isEnabled());
    // B scrolls and opens its own form while A's form stays open.
    auto* listB = browseB->findChild<BrowseView*>("BROWSE:1");
    listB->setFocus();
    QTest::keyClick(listB, Qt::Key_Down);
    QCOMPARE(browseB->browse().current()->row.record.text(1), QStringLiteral("P2"));
    QVERIFY(click(browseB->findChild<QPushButton*>("CHANGE:3")));
    auto* formB = qobject_cast<FormWindow*>(b->top());
    QVERIFY(formB && formB != formA);
    QVERIFY(formA->isEnabled() && formB->isEnabled());
    QCOMPARE(&formB->context(), b);
    // Each context's buffer holds its own record.
    QCOMPARE(a->data().buffer(u"People").text(1), QStringLiteral("P1"));
    QCOMPARE(b->data().buffer(u"People").text(1), QStringLiteral("P2"));
    // Cancelling A's form enables A's browse again. B's browse stays disabled under B's open form.
    QVERIFY(click(formA->findChild<QPushButton*>("CANCEL")));
    settle();
    QVERIFY(browseA->isEnabled());
    QVERIFY(!browseB->isEnabled());
}

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestWindowFramework)
#include "tst_window_framework.moc"
