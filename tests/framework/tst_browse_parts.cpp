// The parts a list is made of, on their own: the viewport checked against a
// plain sorted vector over random steps, the key table row by row, where a
// cell's text and icon and a header's text are drawn, and the background sort
// (its busy cursor, and that nothing waits for a sort that is dropped).
#include "tests/support/set_field.h"
#include "framework/browse/background_sort.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/list_input.h"
#include "framework/browse/list_viewport.h"
#include "framework/browse/tick_icon.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace corvell;

// Lets ListAction travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(ListAction)

namespace {

// A single Long field, so field 0 of every record holds the value VectorSource sorts on.
LayoutPtr numberLayout()
{
    FileDecl d;
    d.label = "Num";
    d.prefix = "NUM";
    d.diskName = "NUM";
    d.fields = {{"NUM:N", FieldType::Long}};
    return RecordLayout::make(d);
}

// The trivially correct order a list pages through: values kept sorted, ties
// by identity. Identities are 1-based and stable; `place` is the index.
class VectorSource final : public RowSource {
public:
    // Ids are handed out after sorting, so equal values already stand in id order: {30, 10, 10}
    // becomes (10,1), (10,2), (30,3).
    explicit VectorSource(std::vector<long long> values) : layout_(numberLayout())
    {
        std::sort(values.begin(), values.end());
        for (size_t i = 0; i < values.size(); ++i)
            entries_.push_back({values[i], (long long)i + 1});
    }

    int size() const { return int(entries_.size()); }
    long long valueAt(int index) const { return entries_[size_t(index)].value; }
    long long idAt(int index) const { return entries_[size_t(index)].id; }
    // A linear scan; -1 means the id has been erased.
    int indexOf(long long id) const
    {
        for (int i = 0; i < size(); ++i)
            if (entries_[size_t(i)].id == id)
                return i;
        return -1;
    }
    // The first index at or after `value` (size() when none).
    int lowerBound(long long value) const
    {
        return int(std::lower_bound(entries_.begin(), entries_.end(), value,
                                    [](const Entry& e, long long v) { return e.value < v; }) -
                   entries_.begin());
    }
    // Removing keeps the rest sorted, so later reads simply find the record gone.
    void erase(long long id) { std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }); }

    // Forward starts just past from, or at 0 when there is no row. Backward starts one before
    // from: while from exists, after(*from) is its index plus one, hence minus 2; once it is
    // erased, after(*from) is its successor's index, hence minus 1. With values 10, 20, 30 as ids
    // 1 to 3, from id 2 gives 2 - 2 = 0; with id 2 erased it gives 1 - 1 = 0.
    Status read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows) override
    {
        if (direction == Direction::Forward)
            return fetch(from ? after(*from) : 0, 1, n, rows);
        return fetch(from ? after(*from) - (indexOf(from->id()) >= 0 ? 2 : 1) : size() - 1, -1, n, rows);
    }
    // The text is read as a number; a non-number reads as 0, so the list starts at the first value
    // not below 0.
    Status seekText(const QString& text, int n, std::vector<ListRow>* rows) override
    {
        return fetch(lowerBound(text.toLongLong()), 1, n, rows);
    }
    // A row that is still present is found by id; an erased one is placed where its value and id
    // would sort.
    Status seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows) override
    {
        const int at = indexOf(id);
        return fetch(at >= 0 ? at : after(ListRow{Row{record, {id, 0}}, -1}), 1, n, rows);
    }
    // A fraction of 1 or more reads the last page backward; otherwise the start index is the
    // fraction of size-1, truncated, so 0.5 over 7 rows starts at index 3.
    Status seekFraction(double fraction, int n, std::vector<ListRow>* rows) override
    {
        if (fraction >= 1)
            return read(Direction::Backward, nullptr, n, rows);
        return fetch(int(std::clamp(fraction, 0.0, 1.0) * std::max(0, size() - 1)), 1, n, rows);
    }
    // With one row or none there is no span to divide, so the fraction is 0.
    double fractionOf(const ListRow& row) override
    {
        return size() > 1 ? double(indexOf(row.id())) / (size() - 1) : 0.0;
    }

private:
    struct Entry {
        long long value;
        long long id;
    };
    // The first index after where `row` stands (by value, then identity).
    int after(const ListRow& row) const
    {
        const Entry at{row.row.record.integer(0), row.id()};
        return int(std::upper_bound(entries_.begin(), entries_.end(), at,
                                    [](const Entry& a, const Entry& b) {
                                        return a.value != b.value ? a.value < b.value : a.id < b.id;
                                    }) -
                   entries_.begin());
    }
    // Walks from from by step until it has n rows or reaches either end. A backward walk collects
    // rows in descending order, so they are reversed to read top to bottom. Each row carries its
    // index as its place.
    Status fetch(int from, int step, int n, std::vector<ListRow>* rows) const
    {
        rows->clear();
        for (int i = from; i >= 0 && i < size() && int(rows->size()) < n; i += step) {
            ListRow r{Row{RecordBuffer(layout_), {entries_[size_t(i)].id, 1}}, i};
            (void)corvell::test::setField(r.row.record, 0, entries_[size_t(i)].value);
            rows->push_back(std::move(r));
        }
        if (step < 0)
            std::reverse(rows->begin(), rows->end());
        return Status::good();
    }

    LayoutPtr layout_;
    std::vector<Entry> entries_;
};

// The viewport's rows as indexes into the source; empty when they are not one stretch of it.
std::vector<int> shownIndexes(const ListViewport& v, const VectorSource& source)
{
    std::vector<int> out;
    for (const ListRow& r : v.rows())
        out.push_back(source.indexOf(r.id()));
    // Any break in consecutive indexes empties the result, which the test treats as a failure.
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1] + 1)
            return {};
    return out;
}

// Pixels of `image` within `rect` that are clearly green (the tick's colour family).
int greenPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Green must beat both red and blue by more than 60, which neither grey text nor a
            // white background ever does.
            n += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
        }
    return n;
}

// The leftmost and rightmost columns of `rect` holding dark ink (text); {-1, -1} when none.
std::pair<int, int> inkColumns(const QImage& image, const QRect& rect)
{
    int first = -1, last = -1;
    // Scans columns left to right and stops each column at its first pixel darker than grey 110.
    for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
        for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
            if (qGray(image.pixel(x, y)) < 110) {
                // first keeps the first dark column, while last moves on to every later one.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A list of one number column (or text column), shown with the given format and rows.
struct ShownList {
    explicit ShownList(const QString& format, const std::vector<std::pair<QString, int>>& rows)
        : layout([] {
              FileDecl d;
              d.label = "Shown";
              d.prefix = "SHW";
              d.diskName = "SHOWN";
              // Field 0 is the shown text and field 1 the icon number the model reads.
              d.fields = {{"SHW:TEXT", FieldType::String, 20}, {"SHW:ICON", FieldType::Short}};
              return RecordLayout::make(d);
          }()),
          view(ListFormat::parse(format))
    {
        model = new BrowseModel(view.format(), {0}, &view);
        // The icon number is field 1 read as an integer; the test shows 1 drawing the tick, and 0
        // or 7 drawing nothing.
        model->setIcons({[](const RecordBuffer& r) { return int(r.integer(1)); }}, {tickIcon()});
        std::vector<ListRow> list;
        for (const auto& [text, icon] : rows) {
            // Ids run 1, 2, 3 by position.
            ListRow r{Row{RecordBuffer(layout), {static_cast<long long>(list.size()) + 1, 1}}, -1};
            (void)corvell::test::setField(r.row.record, 0, text);
            (void)corvell::test::setField(r.row.record, 1, icon);
            list.push_back(std::move(r));
        }
        model->setRows(std::move(list));
        view.setModel(model);
        view.applyFormat();
        // The view is sized to its hint and shown so that grabbing the viewport paints every row;
        // the selection is cleared so no highlight colours the pixels the checks count.
        view.resize(view.sizeHint());
        view.show();
        view.selectionModel()->clear();
    }
    QImage cells() { return view.viewport()->grab().toImage(); }
    QRect cell(int row) const { return view.visualRect(model->index(row, 0)); }

    LayoutPtr layout;
    BrowseView view;
    BrowseModel* model = nullptr;
};

// A gate a background sort's work waits at, so a test decides when it ends.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool gaveUp = false;   // the work stopped waiting: nobody opened the gate in time

    // The work signals entered, then waits up to five seconds for release; it writes result only
    // after the wait, and gaveUp records a timeout. result is captured by copy so it outlives this
    // call.
    BackgroundSort::Work work(std::vector<long long> result)
    {
        return [this, result](std::vector<long long>* ids) {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // Bounded only so that a test that fails cannot hang.
            gaveUp = !changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
            *ids = result;
            return Status::good();
        };
    }
    // Blocks the test until the work has begun on the other thread, so a start or cancel that
    // follows happens while it runs.
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    // Opening the gate before the work starts makes its wait return at once, as the tests do for a
    // second sort.
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

class TestBrowseParts : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void viewportAgainstSortedVector_data();
    void viewportAgainstSortedVector();
    void viewportWithNoRows();
    void viewportFindsDeletedRecordsPlace();
    void keyTable_data();
    void keyTable();
    void decimalPointsLineUp();
    void columnsHoldTheirPictures_data();
    void columnsHoldTheirPictures();
    void cellAndHeaderOffsets();
    void iconColumnDrawsTick();
    void decimalColumnDrawsDigitsRightOfThePoint();
    void headerTextDrawnAtItsOffset();
    void sortDeliversNewestResultAndCursorGoesBack();
    void cancelledSortGivesCursorBack();
    void droppedSortIsNotWaitedFor();
};

void TestBrowseParts::cleanup()
{
    // A failed test may leave the busy cursor; the next one starts without it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestBrowseParts::viewportAgainstSortedVector_data()
{
    // Each row gives a record count and a viewport height; together they seed the random steps, so
    // each row replays the same sequence on every run.
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("height");
    QTest::newRow("one record") << 1 << 5;
    QTest::newRow("fewer than a screen") << 4 << 7;
    QTest::newRow("exactly a screen") << 6 << 6;
    QTest::newRow("many screens, duplicates") << 83 << 7;
    QTest::newRow("one-row screen") << 12 << 1;
}

void TestBrowseParts::viewportAgainstSortedVector()
{
    QFETCH(int, records);
    QFETCH(int, height);
    QRandomGenerator rng(quint32(records * 31 + height));
    std::vector<long long> values;
    for (int i = 0; i < records; ++i)
        values.push_back(rng.bounded(records / 2 + 1) * 10);
    auto owned = std::make_unique<VectorSource>(values);
    VectorSource& source = *owned;
    const int n = source.size();
    ListViewport v;
    v.setHeight(height);
    v.setSource(std::move(owned));
    QVERIFY(v.first().ok());
    int expected = 0;  // index in the source of the row that should be highlighted
    for (int step = 0; step < 400; ++step) {
        // Each step first records the current index and the shown stretch, because the
        // expectations are computed from them.
        const int before = source.indexOf(v.currentRow()->id());
        const std::vector<int> was = shownIndexes(v, source);
        const int kind = int(rng.bounded(9));
        QString what;
        int firstShown = -1;  // where the rows must start; -1: not fixed by the step
        switch (kind) {
        case 0: {
            // d runs from -height to height, and the highlight moves by d, stopping at either end:
            // with n 12 and before 10, d 5 gives 11.
            const int d = int(rng.bounded(2 * height + 1)) - height;
            what = QStringLiteral("move %1").arg(d);
            QVERIFY(v.move(d).ok());
            expected = std::clamp(before + d, 0, n - 1);
            break;
        }
        case 1: {
            const int d = int(rng.bounded(7)) - 3;
            what = QStringLiteral("scroll %1").arg(d);
            QVERIFY(v.scroll(d).ok());
            // The window moves by d but stays inside the list, and the highlight is pulled onto
            // its nearest edge if it scrolled out: with rows 3 to 8 shown, d -3 gives top 0 and
            // before 7 becomes 5.
            const int top = std::clamp(was.front() + d, 0, std::max(0, n - int(was.size())));
            firstShown = top;
            expected = std::clamp(before, top, top + int(was.size()) - 1);
            break;
        }
        case 2:
        case 3: {
            const int dir = kind == 2 ? 1 : -1;
            what = QStringLiteral("page %1").arg(dir);
            QVERIFY(v.page(dir).ok());
            // Paging forward moves the highlight a full page only when another full page lies past
            // the last shown row; otherwise it goes to the end: height 7, n 83 and last shown 80
            // give 82.
            if (dir > 0)
                expected = was.back() + height <= n - 1 ? before + height : n - 1;
            else
                expected = was.front() - height >= 0 ? before - height : 0;
            break;
        }
        case 4:
            what = QStringLiteral("first");
            QVERIFY(v.first().ok());
            expected = 0;
            firstShown = 0;
            break;
        case 5:
            what = QStringLiteral("last");
            QVERIFY(v.last().ok());
            expected = n - 1;
            firstShown = std::max(0, n - height);
            break;
        case 6: {
            // Values end in 5, so they fall between stored multiples of 10, and they reach past
            // the largest so a locate can miss everything; then the last row is current.
            const long long value = rng.bounded(records / 2 + 3) * 10 - 5;
            what = QStringLiteral("locate %1").arg(value);
            QVERIFY(v.locate(QString::number(value)).ok());
            const int at = source.lowerBound(value);
            expected = at < n ? at : n - 1;
            // The found row heads the window unless it lies within the last page, which is then
            // shown whole.
            firstShown = at < n ? std::min(at, std::max(0, n - height)) : std::max(0, n - height);
            break;
        }
        case 7: {
            const double f = rng.bounded(101) / 100.0;
            what = QStringLiteral("thumb %1").arg(f);
            QVERIFY(v.toFraction(f).ok());
            // The index is the fraction of n-1, truncated: f 0.5 with n 83 gives 41.
            expected = f >= 1 ? n - 1 : int(f * std::max(0, n - 1));
            firstShown = std::min(expected, std::max(0, n - height));
            break;
        }
        case 8: {
            const int at = int(rng.bounded(n));
            what = QStringLiteral("show record %1").arg(source.idAt(at));
            // The record carries only the value; together with the id, it is what showRecord
            // positions on.
            RecordBuffer where(numberLayout());
            (void)corvell::test::setField(where, 0, source.valueAt(at));
            QVERIFY(v.showRecord(where, source.idAt(at)).ok());
            expected = at;
            firstShown = std::min(at, std::max(0, n - height));
            break;
        }
        }
        const std::vector<int> shown = shownIndexes(v, source);
        const QByteArray context = QStringLiteral("step %1: %2").arg(step).arg(what).toUtf8();
        QVERIFY2(!shown.empty(), context.constData());  // one stretch of the order
        // Every step leaves a full window, or every row when the list is shorter than the window.
        QVERIFY2(int(shown.size()) == std::min(height, n), context.constData());
        QVERIFY2(v.currentRow(), context.constData());
        QCOMPARE(source.indexOf(v.currentRow()->id()), expected);
        if (firstShown >= 0)
            QCOMPARE(shown.front(), firstShown);
        // The fraction is checked exactly: 41 of 82 must give 0.5.
        QCOMPARE(v.fraction(), n > 1 ? double(expected) / (n - 1) : 0.0);
    }
}

void TestBrowseParts::viewportWithNoRows()
{
    ListViewport v;
    v.setHeight(5);
    v.setSource(std::make_unique<VectorSource>(std::vector<long long>{}));
    // Even with nothing to show, first() counts as a change and advances the generation.
    const unsigned long long generation = v.generation();
    QVERIFY(v.first().ok());
    QVERIFY(v.generation() != generation);
    // The braced list runs all seven calls in order before the loop begins, so every pass checks
    // one call's status against the state the last call left.
    for (const Status& s : {v.move(1), v.scroll(-2), v.page(1), v.last(), v.locate("7"), v.toFraction(0.5), v.reload()}) {
        QVERIFY(s.ok());
        QVERIFY(v.rows().empty());
        QCOMPARE(v.current(), -1);
        QVERIFY(!v.currentRow());
    }
    QCOMPARE(v.fraction(), 0.0);
}

void TestBrowseParts::viewportFindsDeletedRecordsPlace()
{
    auto owned = std::make_unique<VectorSource>(std::vector<long long>{10, 20, 30, 40, 50, 60, 70});
    VectorSource& source = *owned;
    ListViewport v;
    v.setHeight(3);
    v.setSource(std::move(owned));
    QVERIFY(v.first().ok());
    QVERIFY(v.move(1).ok());  // 20
    const long long gone = v.currentRow()->id();
    const RecordBuffer where = v.currentRow()->row.record;
    source.erase(gone);
    // Read again: the record after the deleted one takes its place.
    QVERIFY(v.reload().ok());
    QCOMPARE(v.currentRow()->row.record.integer(0), 30LL);
    QCOMPARE(int(v.rows().size()), 3);
    // The last record deleted: the one before it, at the end of the list.
    QVERIFY(v.last().ok());
    const long long lastId = v.currentRow()->id();
    const RecordBuffer lastWhere = v.currentRow()->row.record;
    // 70 is gone, and seekRecord finds nothing from its place forward, so the viewport ends at 60
    // with 40 and 50 above it.
    source.erase(lastId);
    QVERIFY(v.showRecord(lastWhere, lastId).ok());
    QCOMPARE(v.currentRow()->row.record.integer(0), 60LL);
    QCOMPARE(v.rows().front().row.record.integer(0), 40LL);
}

void TestBrowseParts::keyTable_data()
{
    // Each row is one key press: the key, its modifiers, the text it types, whether update keys
    // are on, and the action expected.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("updateKeys");
    QTest::addColumn<ListAction>("action");
    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("down") << int(Qt::Key_Down) << none << QString() << true << ListAction::Down;
    QTest::newRow("up with shift still moves") << int(Qt::Key_Up) << shift << QString() << true << ListAction::Up;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << QString() << true << ListAction::PageDown;
    QTest::newRow("home") << int(Qt::Key_Home) << none << QString() << true << ListAction::Home;
    QTest::newRow("end") << int(Qt::Key_End) << none << QString() << true << ListAction::End;
    QTest::newRow("ctrl+enter changes") << int(Qt::Key_Return) << ctrl << QString() << true << ListAction::Change;
    QTest::newRow("ctrl+keypad enter changes")
        << int(Qt::Key_Enter) << (ctrl | Qt::KeypadModifier) << QString() << true << ListAction::Change;
    QTest::newRow("shift+enter: no View button") << int(Qt::Key_Return) << shift << QString() << true
                                                 << ListAction::Swallow;
    QTest::newRow("enter goes to the default button") << int(Qt::Key_Return) << none << QString("\r") << true
                                                      << ListAction::None;
    QTest::newRow("insert") << int(Qt::Key_Insert) << none << QString() << true << ListAction::Insert;
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << QString() << true << ListAction::Delete;
    QTest::newRow("ctrl+delete does nothing") << int(Qt::Key_Delete) << ctrl << QString() << true
                                              << ListAction::Swallow;
    QTest::newRow("update keys off: insert") << int(Qt::Key_Insert) << none << QString() << false
                                             << ListAction::Swallow;
    QTest::newRow("update keys off: delete") << int(Qt::Key_Delete) << none << QString() << false
                                             << ListAction::Swallow;
    QTest::newRow("update keys off: ctrl+enter") << int(Qt::Key_Return) << ctrl << QString() << false
                                                 << ListAction::Swallow;
    QTest::newRow("update keys off: arrows still move") << int(Qt::Key_Down) << none << QString() << false
                                                        << ListAction::Down;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << QString("\b") << true << ListAction::Backspace;
    QTest::newRow("menu key") << int(Qt::Key_Menu) << none << QString() << true << ListAction::Popup;
    QTest::newRow("ctrl+e exports") << int(Qt::Key_E) << ctrl << QString("\x05") << true << ListAction::Export;
    QTest::newRow("update keys off: ctrl+e still exports") << int(Qt::Key_E) << ctrl << QString("\x05") << false
                                                           << ListAction::Export;
    QTest::newRow("a letter") << int(Qt::Key_B) << none << QString("b") << true << ListAction::Type;
    QTest::newRow("a capital") << int(Qt::Key_B) << shift << QString("B") << true << ListAction::Type;
    QTest::newRow("a blank") << int(Qt::Key_Space) << none << QString(" ") << true << ListAction::Type;
    QTest::newRow("ctrl+letter is no text") << int(Qt::Key_B) << ctrl << QString("\x02") << true << ListAction::None;
    QTest::newRow("alt+letter is a mnemonic") << int(Qt::Key_B) << Qt::KeyboardModifiers(Qt::AltModifier)
                                              << QString("b") << true << ListAction::None;
    QTest::newRow("tab moves on") << int(Qt::Key_Tab) << none << QString("\t") << true << ListAction::None;
}

void TestBrowseParts::keyTable()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(QString, text);
    QFETCH(bool, updateKeys);
    QFETCH(ListAction, action);
    // keyAction decides from these four values alone, so no widget is needed.
    QCOMPARE(keyAction(key, mods, text, updateKeys), action);
}

void TestBrowseParts::decimalPointsLineUp()
{
    // The column keeps its picture's two decimals, so ".00" must fit to the right of the point.
    const ListFormat format = ListFormat::parse(u"44D(12)|M~Tax Rate 1~C(0)@n9.2@");
    QVERIFY(format.ok());
    const ColumnSpec& column = format.columns.front();
    QWidget w;
    const QFontMetrics fm = w.fontMetrics();
    const QRect cell(100, 10, 120, 18);
    // The point stands the offset from the right edge, or further left where the picture's two decimals need it.
    const int pointX = std::min(cell.right() + 1 - columnPixels(column, fm.averageCharWidth()).offset,
                                cell.right() + 1 - fm.horizontalAdvance(QStringLiteral(".00")));
    for (const QString& text : {QStringLiteral("0.08"), QStringLiteral("12.50"), QStringLiteral("1,234.05"),
                                QStringLiteral("7")}) {
        // Each text is placed left-aligned so that its part before the point ends on pointX; "7"
        // has no point, so its whole width ends there.
        const CellPlacement p = placeCell(column, cell, fm, text, 0);
        const qsizetype point = text.indexOf(u'.');
        const int before = fm.horizontalAdvance(point < 0 ? text : text.left(point));
        QCOMPARE(p.alignment, Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(p.text.left() + before, pointX);  // the point (or a whole number's end) stands in one place
        // Even the widest text, 1,234.05, stays inside the cell.
        QVERIFY(p.text.right() <= cell.right());
    }
}

void TestBrowseParts::columnsHoldTheirPictures_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("widest");   // the widest text the picture shows
    QTest::addColumn<int>("alignment");    // ColumnAlignment the cells take
    // Alignment travels as an int so it fits a QTest column.
    QTest::newRow("a vendor's name in a narrow column") << "80L(2)|M~Vendor Name~L(2)@S30@" << QStringLiteral("Acme Supply Company of Central")
                                                         << int(ColumnAlignment::Left);
    QTest::newRow("a phone whole") << "44L(2)|M~Phone~L(2)@s13@" << "(603)555-1234" << int(ColumnAlignment::Left);
    QTest::newRow("money declared left stands right") << "40L(2)|M~Total~L(2)@n$10.2@" << "$99,999.99"
                                                      << int(ColumnAlignment::Right);
    QTest::newRow("a number that is no money stays left") << "30L(2)|M~Inv #~L(2)@n_8@" << "99999999"
                                                          << int(ColumnAlignment::Left);
}

// Every column is at least as wide as its picture's widest text, and money reads to the right.
void TestBrowseParts::columnsHoldTheirPictures()
{
    QFETCH(QString, format);
    QFETCH(QString, widest);
    QFETCH(int, alignment);
    const ListFormat parsed = ListFormat::parse(format);
    QVERIFY(parsed.ok());
    // A one-cell item model gives the view a column for applyFormat to size.
    BrowseView view(parsed);
    QStandardItemModel rows(1, 1);
    view.setModel(&rows);
    view.applyFormat();
    QCOMPARE(int(view.format().columns.front().alignment), alignment);
    // The column must be strictly wider than the widest text; the message prints the width when it
    // is not.
    QVERIFY2(view.columnWidth(0) > view.fontMetrics().horizontalAdvance(widest),
             qPrintable(QString::number(view.columnWidth(0))));
}

void TestBrowseParts::cellAndHeaderOffsets()
{
    // Three columns, left with an icon, right and centred, each with its own header alignment and
    // offset.
    const ListFormat format = ListFormat::parse(u"80L(8)I~Name~R(6)@s20@60R(4)~Amount~L(10)@n9.2@60C(5)@s5@");
    QVERIFY(format.ok());
    QWidget w;
    const QFontMetrics fm = w.fontMetrics();
    const qreal cw = fm.averageCharWidth();
    const QRect cell(50, 0, 160, 20);
    // Left with an icon: the icon first, the text its offset after it.
    const CellPlacement left = placeCell(format.columns[0], cell, fm, "Abbot", 16);
    QCOMPARE(left.icon.size(), QSize(16, 16));
    QVERIFY(cell.contains(left.icon));
    // The text starts after the 16-pixel icon, a 3-pixel gap and the offset of 8 dialog units,
    // converted at this font's average width.
    QCOMPARE(left.text.left(), left.icon.right() + 1 + 3 + dialogUnitsToPixels(8, cw));
    // Right: its offset from the right edge. Centre: moved by its offset.
    const CellPlacement right = placeCell(format.columns[1], cell, fm, "5.00", 0);
    QVERIFY(right.icon.isEmpty());
    QCOMPARE(right.text.right(), cell.right() - dialogUnitsToPixels(4, cw));
    QCOMPARE(right.alignment, Qt::AlignRight | Qt::AlignVCenter);
    const CellPlacement centre = placeCell(format.columns[2], cell, fm, "ab", 0);
    // The centred column's rect is the whole cell shifted right by its offset.
    QCOMPARE(centre.text, cell.translated(dialogUnitsToPixels(5, cw), 0));
    // Headers: their own alignment and offset.
    QCOMPARE(placeHeaderText(format.columns[0], cell, cw), cell.adjusted(0, 0, -dialogUnitsToPixels(6, cw), 0));
    QCOMPARE(placeHeaderText(format.columns[1], cell, cw), cell.adjusted(dialogUnitsToPixels(10, cw), 0, 0, 0));
}

void TestBrowseParts::iconColumnDrawsTick()
{
    // Icon numbers 1, 0, 7 and 1: only the rows numbered 1 may show the tick.
    ShownList list("80L(2)I~Tag~@s20@", {{"tagged", 1}, {"plain", 0}, {"unknown icon", 7}, {"tagged too", 1}});
    QAbstractItemModel* m = list.model;
    QCOMPARE(m->index(0, 0).data(BrowseModel::IconNumberRole).toInt(), 1);
    QVERIFY(!m->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!m->index(1, 0).data(Qt::DecorationRole).isValid());
    QVERIFY(!m->index(2, 0).data(Qt::DecorationRole).isValid());  // no such icon: none
    const QImage image = list.cells();
    // More than five green pixels counts as a drawn tick, and rows without an icon must have none.
    QVERIFY(greenPixels(image, list.cell(0)) > 5);
    QCOMPARE(greenPixels(image, list.cell(1)), 0);
    QCOMPARE(greenPixels(image, list.cell(2)), 0);
    QVERIFY(greenPixels(image, list.cell(3)) > 5);
}

void TestBrowseParts::decimalColumnDrawsDigitsRightOfThePoint()
{
    ShownList list("100D(20)~Rate~@s10@", {{"0.08", 0}, {"12.50", 0}});
    const QImage image = list.cells();
    // The offset in pixels, from 20 dialog units at the view's average character width.
    const int offset = dialogUnitsToPixels(20, list.view.fontMetrics().averageCharWidth());
    for (int row : {0, 1}) {
        const QRect cell = list.cell(row);
        const auto [first, last] = inkColumns(image, cell);
        // Without any ink there is nothing to measure, so the test is skipped rather than failed.
        if (first < 0)
            QSKIP("no font draws text here");
        // The decimals stand right of the point's place, offset from the right edge.
        QVERIFY2(last > cell.right() + 1 - offset, qPrintable(QString("%1 %2").arg(last).arg(cell.right() - offset)));
        QVERIFY(last <= cell.right());
    }
}

void TestBrowseParts::headerTextDrawnAtItsOffset()
{
    ShownList plain("160L(2)~Name~L(0)@s20@", {{"x", 0}});
    ShownList moved("160L(2)~Name~L(40)@s20@", {{"x", 0}});
    QHeaderView* a = plain.view.horizontalHeader();
    QHeaderView* b = moved.view.horizontalHeader();
    // Clear of the section's own lines at its right edge, top and bottom, so only its text counts as ink.
    const QRect section = QRect(a->sectionViewportPosition(0), 0, a->sectionSize(0), a->height()).adjusted(0, 3, -4, -3);
    const auto [plainFirst, plainLast] = inkColumns(a->viewport()->grab().toImage(), section);
    const auto [movedFirst, movedLast] = inkColumns(b->viewport()->grab().toImage(), section);
    if (plainFirst < 0)
        QSKIP("no font draws text here");
    // The same text, moved right by the offset.
    QCOMPARE(movedLast - plainLast, dialogUnitsToPixels(40, b->fontMetrics().averageCharWidth()));
    // Equal spans show the same text was drawn, neither clipped nor changed.
    QCOMPARE(movedLast - movedFirst, plainLast - plainFirst);
}

void TestBrowseParts::sortDeliversNewestResultAndCursorGoesBack()
{
    BackgroundSort sorter;
    Gate first;
    QList<std::vector<long long>> results;
    auto done = [&](const Status& s, BackgroundSort::Ids ids) {
        QVERIFY(s.ok());
        results << *ids;
    };
    // start raises the busy cursor at once, and the work then blocks at the first gate.
    sorter.start(first.work({1, 2, 3}), done);
    QVERIFY(sorter.running());
    QVERIFY(QApplication::overrideCursor());
    first.waitEntered();
    // A newer request while the first runs: the first's result is dropped; one cursor only.
    Gate second;
    // Opened ahead, so the second work runs straight through.
    second.release();
    sorter.start(second.work({3, 2, 1}), done);
    // The first work finishes after being replaced, and its result must not reach done.
    first.release();
    QTRY_VERIFY(!sorter.running());
    QCOMPARE(results.size(), 1);
    QVERIFY(results.front() == (std::vector<long long>{3, 2, 1}));
    // Two starts, one override: the cursor stack is back to empty.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Neither wait timed out, so each gate was opened rather than outwaited.
    QVERIFY(!first.gaveUp && !second.gaveUp);
}

void TestBrowseParts::cancelledSortGivesCursorBack()
{
    BackgroundSort sorter;
    Gate gate;
    bool delivered = false;
    sorter.start(gate.work({1}), [&](const Status&, BackgroundSort::Ids) { delivered = true; });
    gate.waitEntered();
    // cancel returns while the work still waits at the gate, and gives the cursor back right away.
    sorter.cancel();
    QVERIFY(!sorter.running());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Released only after the checks, so the cancelled work finishes in the background while the
    // next sort starts.
    gate.release();
    // The cancelled sort ends by itself; a new one runs and delivers.
    Gate next;
    next.release();
    // delivered is overwritten here, so it ends true only if the new sort delivers 2.
    sorter.start(next.work({2}), [&](const Status&, BackgroundSort::Ids ids) { delivered = ids->front() == 2; });
    QTRY_VERIFY(!sorter.running());
    QVERIFY(delivered);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestBrowseParts::droppedSortIsNotWaitedFor()
{
    Gate gate;
    bool delivered = false;
    {
        auto sorter = std::make_unique<BackgroundSort>();
        sorter->start(gate.work({1}), [&](const Status&, BackgroundSort::Ids) { delivered = true; });
        gate.waitEntered();
        // Nobody opens the gate until after this block, so a destructor that waited would block
        // here until the five-second timeout and leave gaveUp set.
        sorter.reset();  // the list goes while its sort runs: this must not wait for the sort
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
    gate.release();
    {
        // gaveUp is written under the mutex on the work's thread, so it is read under the mutex
        // too.
        std::unique_lock lock(gate.mutex);
        QVERIFY2(!gate.gaveUp, "the sort was waited for: it ran until its gate gave up");
    }
    // Any queued delivery would run during processEvents, and none may reach a sorter that is
    // gone.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

QTEST_MAIN(TestBrowseParts)
#include "tst_browse_parts.moc"
