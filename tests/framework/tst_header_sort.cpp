// Column-header sorting of a real browse while the whole file is sorted off
// the GUI thread: the first screen, shown at once, is the whole sort's first
// screen; the highlight holds when the whole order comes in; a step past the
// first screen waits for the whole order and lands where it would have
// landed; a newer click or Shift+click leaves no stale switch behind. The
// whole sort waits at a gate in the storage, so each test decides when it ends.
#include "tests/framework/test_procedures.h"
#include "tests/support/faulty_connection.h"
#include "tests/support/window_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/entry/picture_edit.h"
#include "platform/sqlite_connection.h"

#include <QScrollBar>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace corvell;
using namespace corvell::test;

namespace {

// Holds every storage call made off the GUI thread (the whole sort) until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    Status pass()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return Status::good();
        std::unique_lock lock(mutex);
        // Bounded only so that a test that fails cannot hang.
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
        return Status::good();
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Names that differ only in case and repeat, codes in mixed case, balances that tie.
const QStringList kNames{"adams", "Baker", "ADAMS", "cole", "Dunn", "baker", "Evans", "moss", "Adams", "Moss",
                         "fry",   "Cole",  "grant", "Hale", "dunn", "Irwin", "jones", "Kemp", "lamb", "MOSS",
                         "Nash",  "owen",  "Price", "quinn", "Reed", "shaw", "Todd", "upton", "Vance", "wood"};

struct Scene : WindowScene {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    explicit Scene(bool gated = true) : WindowScene(peopleCatalog())
    {
        registerTestProcedures(registry);
        if (!gated)
            gate->release();
        workspace->setConnectionFactory(
            [gate = gate](const QString& dir, Status* status) -> std::unique_ptr<StorageConnection> {
                std::unique_ptr<StorageConnection> inner = SqliteConnection::open(dir, status);
                if (!inner)
                    return nullptr;
                auto c = std::make_unique<FaultyConnection>(std::move(inner));
                c->setInjector([gate](FaultyConnection::Op, const QString&) { return gate->pass(); });
                return c;
            });
        for (int i = 0; i < 90; ++i) {
            const QString name = kNames[i % kNames.size()];
            const QString code = i % 3 == 0 ? QStringLiteral("B") : i % 3 == 1 ? QStringLiteral("a") : QStringLiteral("b");
            put("People", {{"PPL:NO", 1000 - i}, {"PPL:NAME", name}, {"PPL:CODE", code},
                           {"PPL:BALANCE", QString::number(i % 4)}});
        }
    }
    ~Scene() { gate->release(); }

    bool open()
    {
        if (!workspace->start("BrowsePeople"))
            return false;
        list()->setFocus();
        return true;
    }
    BrowseWindow* browse() const { return qobject_cast<BrowseWindow*>(window("BrowsePeople")); }
    BrowsePart& part() const { return browse()->browse(); }
    BrowseView* list() const { return control<BrowseView>("BrowsePeople", "BROWSE:1"); }
};

// What the list shows: each row's record and every cell's text, and the highlight.
struct Screen {
    QList<long long> ids;
    QStringList cells;
    QStringList headers;
    int current = -1;
};

Screen screen(const Scene& s)
{
    Screen out;
    const BrowseModel* model = s.part().model();
    for (int r = 0; r < model->rowCount(); ++r) {
        out.ids << model->row(r)->id();
        for (int c = 0; c < model->columnCount(); ++c)
            out.cells << model->index(r, c).data().toString();
    }
    for (int c = 0; c < model->columnCount(); ++c)
        out.headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    out.current = s.part().currentIndex();
    return out;
}

// The same rows, cells and headers; with `highlight`, the same row highlighted.
#define COMPARE_SCREENS(actual, expected, highlight)       \
    do {                                                   \
        const Screen a_ = (actual), e_ = (expected);       \
        QCOMPARE(a_.ids, e_.ids);                          \
        QCOMPARE(a_.cells, e_.cells);                      \
        QCOMPARE(a_.headers, e_.headers);                  \
        if (highlight)                                     \
            QCOMPARE(a_.current, e_.current);              \
    } while (false)

// A header click: the column and the keys held.
struct Click {
    int column = 0;
    Qt::KeyboardModifiers modifiers;
};
using Clicks = QList<Click>;

bool clickAll(const Scene& s, const Clicks& clicks)
{
    for (const Click& c : clicks)
        if (!clickHeader(s.list(), c.column, c.modifiers))
            return false;
    return true;
}

// A step on the list that needs rows past the first screen.
enum class Step { PageDown, ArrowPastLastRow, End, Locator, ThumbToBottom };

void perform(const Scene& s, Step step)
{
    BrowseView* view = s.list();
    switch (step) {
    case Step::PageDown: QTest::keyClick(view, Qt::Key_PageDown); break;
    case Step::ArrowPastLastRow:
        for (int i = 0; i < view->visibleRows(); ++i)
            QTest::keyClick(view, Qt::Key_Down);
        break;
    case Step::End: QTest::keyClick(view, Qt::Key_End); break;
    case Step::Locator: QTest::keyClicks(view, QStringLiteral("mo")); break;
    case Step::ThumbToBottom: view->thumb()->triggerAction(QAbstractSlider::SliderToMaximum); break;
    }
}

}  // namespace

Q_DECLARE_METATYPE(Click)
Q_DECLARE_METATYPE(Clicks)
Q_DECLARE_METATYPE(Step)

class TestHeaderSort : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void firstScreenIsTheWholeSortsFirstScreen_data();
    void firstScreenIsTheWholeSortsFirstScreen();
    void highlightHoldsWhenTheWholeOrderComesIn_data();
    void highlightHoldsWhenTheWholeOrderComesIn();
    void stepPastFirstScreenWaitsAndLandsAsItWould_data();
    void stepPastFirstScreenWaitsAndLandsAsItWould();
    void newerClickLeavesNoStaleSwitch_data();
    void newerClickLeavesNoStaleSwitch();
    void recordWrittenIsHighlightedInItsPlace();
};

void TestHeaderSort::cleanup()
{
    // A failed test may leave the busy cursor; the next one starts without it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestHeaderSort::firstScreenIsTheWholeSortsFirstScreen_data()
{
    // Columns: 0 number, 1 name, 2 code, 3 balance.
    QTest::addColumn<Clicks>("clicks");
    QTest::newRow("name, without case") << Clicks{{1, {}}};
    QTest::newRow("name, descending") << Clicks{{1, {}}, {1, {}}};
    QTest::newRow("code, a key that orders case by case") << Clicks{{2, {}}};
    QTest::newRow("code descending, then balance") << Clicks{{2, {}}, {2, {}}, {3, Qt::ControlModifier}};
    QTest::newRow("balance, then name descending")
        << Clicks{{3, {}}, {1, Qt::ControlModifier}, {1, Qt::ControlModifier}};
    QTest::newRow("number, descending") << Clicks{{0, {}}, {0, {}}};
}

void TestHeaderSort::firstScreenIsTheWholeSortsFirstScreen()
{
    QFETCH(Clicks, clicks);
    Scene s;
    QVERIFY(s.open());
    QVERIFY(clickAll(s, clicks));
    QVERIFY(s.part().sorting());
    const Screen first = screen(s);
    QCOMPARE(first.ids.size(), s.list()->visibleRows());
    s.gate->release();
    QTRY_VERIFY(!s.part().sorting());
    COMPARE_SCREENS(screen(s), first, true);
    // The first screen read again from the whole order.
    QTest::keyClick(s.list(), Qt::Key_PageDown);
    QTest::keyClick(s.list(), Qt::Key_Home);
    COMPARE_SCREENS(screen(s), first, false);
}

void TestHeaderSort::highlightHoldsWhenTheWholeOrderComesIn_data()
{
    QTest::addColumn<bool>("changedMeanwhile");
    QTest::newRow("the file unchanged") << false;
    QTest::newRow("a record added before the first screen's") << true;
}

void TestHeaderSort::highlightHoldsWhenTheWholeOrderComesIn()
{
    QFETCH(bool, changedMeanwhile);
    Scene s;
    QVERIFY(s.open());
    QVERIFY(clickHeader(s.list(), 1));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(s.list(), Qt::Key_Down);
    const Screen before = screen(s);
    QCOMPARE(before.current, 3);
    const long long highlighted = before.ids.at(before.current);
    if (changedMeanwhile)
        QVERIFY(s.put("People", {{"PPL:NO", 5}, {"PPL:NAME", "Aaron"}}) > 0);
    s.gate->release();
    QTRY_VERIFY(!s.part().sorting());
    settle();
    QVERIFY(s.part().current());
    QCOMPARE(s.part().current()->id(), highlighted);
    if (!changedMeanwhile)
        COMPARE_SCREENS(screen(s), before, true);
    // The rows go on from there in the whole order.
    QTest::keyClick(s.list(), Qt::Key_Up);
    const long long above = s.part().current()->id();
    QVERIFY(above != highlighted);
    QCOMPARE(above, before.ids.at(2));
}

void TestHeaderSort::stepPastFirstScreenWaitsAndLandsAsItWould_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("page down") << Step::PageDown;
    QTest::newRow("arrow past the last row") << Step::ArrowPastLastRow;
    QTest::newRow("End") << Step::End;
    QTest::newRow("locator") << Step::Locator;
    QTest::newRow("thumb to the bottom") << Step::ThumbToBottom;
}

void TestHeaderSort::stepPastFirstScreenWaitsAndLandsAsItWould()
{
    QFETCH(Step, step);
    // Where the step lands once the whole order is in.
    Screen expected;
    {
        Scene settled(false);
        QVERIFY(settled.open());
        QVERIFY(clickHeader(settled.list(), 1));
        QTRY_VERIFY(!settled.part().sorting());
        perform(settled, step);
        expected = screen(settled);
    }

    Scene early;
    QVERIFY(early.open());
    QVERIFY(clickHeader(early.list(), 1));
    QVERIFY(early.part().sorting());
    QVERIFY(early.list()->visibleRows() * 2 < 90);
    // No event runs between the release and the step: the whole order is in
    // only because the step waited for it.
    early.gate->release();
    perform(early, step);
    QVERIFY(!early.part().sorting());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    COMPARE_SCREENS(screen(early), expected, true);
    settle();
    COMPARE_SCREENS(screen(early), expected, true);
}

void TestHeaderSort::newerClickLeavesNoStaleSwitch_data()
{
    QTest::addColumn<Click>("second");
    QTest::newRow("another column") << Click{2, {}};
    QTest::newRow("the same column reversed") << Click{1, {}};
    QTest::newRow("Shift+click back to the key order") << Click{1, Qt::ShiftModifier};
}

void TestHeaderSort::newerClickLeavesNoStaleSwitch()
{
    QFETCH(Click, second);
    // The same clicks, each sort in before the next: the screen paged away and back.
    QList<long long> expected;
    {
        Scene settled(false);
        QVERIFY(settled.open());
        QVERIFY(clickHeader(settled.list(), 1));
        QTRY_VERIFY(!settled.part().sorting());
        QTest::keyClick(settled.list(), Qt::Key_Down);
        QVERIFY(clickHeader(settled.list(), second.column, second.modifiers));
        QTRY_VERIFY(!settled.part().sorting());
        QTest::keyClick(settled.list(), Qt::Key_PageDown);
        QTest::keyClick(settled.list(), Qt::Key_Home);
        expected = screen(settled).ids;
    }
    Scene s;
    QVERIFY(s.open());
    QVERIFY(clickHeader(s.list(), 1));
    QTest::keyClick(s.list(), Qt::Key_Down);
    QVERIFY(clickHeader(s.list(), second.column, second.modifiers));
    const Screen shown = screen(s);
    s.gate->release();
    QTRY_VERIFY(!s.part().sorting());
    settle();
    COMPARE_SCREENS(screen(s), shown, true);
    // Paging reads the newer order, not the dropped one.
    QTest::keyClick(s.list(), Qt::Key_PageDown);
    QTest::keyClick(s.list(), Qt::Key_Home);
    QCOMPARE(screen(s).ids, expected);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestHeaderSort::recordWrittenIsHighlightedInItsPlace()
{
    Scene s(false);
    QVERIFY(s.open());
    QVERIFY(clickHeader(s.list(), 1));  // by name
    QTRY_VERIFY(!s.part().sorting());
    const long long changed = s.part().current()->id();
    // Renamed to sort last: no longer on the first screen, which shows at once.
    QVERIFY(click(s.control<QAbstractButton>("BrowsePeople", "CHANGE:3")));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdatePeople", "PPL:NAME"), "Zz Last"));
    QVERIFY(click(s.control<QAbstractButton>("UpdatePeople", "OK")));
    QTRY_VERIFY(!s.part().sorting());
    settle();
    QVERIFY(s.part().current());
    QCOMPARE(s.part().current()->id(), changed);
    QCOMPARE(s.part().current()->row.record.text(1).trimmed(), QStringLiteral("Zz Last"));
    QCOMPARE(s.part().currentIndex(), s.part().model()->rowCount() - 1);  // the last record of the order
}

QTEST_MAIN(TestHeaderSort)
#include "tst_header_sort.moc"
