/*
 * Shows a file's records in a BrowseView, one screenful at a time, through a ListViewport whose
 * RowSource is either a KeyedSource (a key order, optionally limited to the records linked to a
 * parent) or a SortedSource (a column-header sort). The constructor works out the field of each
 * column, the key of each order and the columns every row must carry; setup() then connects the
 * buttons, order tabs, locator entries and event filters and installs the first source. Every move
 * or locate first calls leaveRow() on the updates object (FormUpdates, or InPlaceUpdates when
 * fields are edited in place), then runs a viewport operation, and show() pushes the resulting
 * rows into the BrowseModel. A header sort reads its first screen at once and the whole order in
 * the background, finishing in sortArrived().
 */
#include "framework/browse/browse_part.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/csv_export_window.h"
#include "framework/browse/form_updates.h"
#include "framework/core/message_table.h"
#include "framework/browse/in_place_updates.h"
#include "framework/browse/keyed_source.h"
#include "framework/browse/sorted_source.h"
#include "framework/browse/tick_icon.h"
#include "framework/window/field_owner.h"
#include "framework/window/program_services.h"
#include "framework/window/window_manager.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>

namespace corvell {

namespace {

// The icon rule of each column of `format`: a field's value, or the list's own rule.
std::vector<BrowseModel::IconRule> iconRules(const ListFormat& format, const QList<IconSpec>& icons,
                                             const RecordLayout& layout)
{
    // One rule per format column, empty by default; icon specs are used in order, one per column
    // flagged as an icon column, and once the specs run out the remaining icon columns get no
    // rule. Example: icon columns 1 and 3 with two specs give spec 0 to column 1 and spec 1 to
    // column 3.
    std::vector<BrowseModel::IconRule> rules(format.columns.size());
    qsizetype next = 0;
    for (size_t c = 0; c < format.columns.size() && next < icons.size(); ++c) {
        if (!format.columns[c].icon)
            continue;
        const IconSpec& icon = icons[next++];
        // A spec's own rule wins over its field.
        if (icon.rule) {
            rules[c] = icon.rule;
            continue;
        }
        // An unknown field asserts in debug builds; otherwise that column is simply left with no
        // icon.
        const int field = layout.fieldIndex(icon.field);
        Q_ASSERT_X(field >= 0, "BrowsePart: an icon's field", qPrintable(icon.field));
        if (field >= 0)
            rules[c] = [field](const RecordBuffer& record) { return int(record.integer(field)); };
    }
    return rules;
}

// Adds the layout columns of `field` (every element; a group's members) to `columns`.
void addColumnsOf(const RecordLayout& layout, int field, std::vector<int>* columns)
{
    // A name that fieldIndex could not find arrives here as -1 and adds nothing.
    if (field < 0)
        return;
    const FieldDecl& fd = layout.field(field);
    // A group adds the columns of each member in [first, last), recursing into nested groups.
    if (fd.type == FieldType::Group) {
        const auto [first, last] = layout.groupRange(field);
        for (int member = first; member < last; ++member)
            addColumnsOf(layout, member, columns);
        return;
    }
    // An array field adds one column per element, so a field with count 3 adds three columns.
    for (int e = 0; e < fd.count; ++e)
        columns->push_back(layout.columnOf(field, e));
}

}  // namespace

BrowsePart::BrowsePart(WindowManager& window, BrowseSpec design)
    : QObject(&window), window_(window), spec_(std::move(design)), file_(window.context().data().file(spec_.file))
{
    // The window is told the file is used before the list control and the file's layout are read.
    window_.useFile(spec_.file);
    view_ = window_.control<BrowseView>(spec_.list);
    Q_ASSERT_X(view_, "BrowsePart", qPrintable(spec_.list));
    const RecordLayout& layout = file_.layout();
    std::vector<int> fields;
    // One field index per shown column, in column order; a name not in the layout gives -1 and
    // asserts.
    for (const QString& f : std::as_const(spec_.columns)) {
        fields.push_back(layout.fieldIndex(f));
        Q_ASSERT_X(fields.back() >= 0, "BrowsePart", qPrintable(f));
    }
    // Kept because `fields` is moved into the model below, while the edit-in-place mapping still
    // needs the column fields.
    const std::vector<int> columnFields = fields;
    // One key index per sort order, -1 for an order with no key name.
    for (const SortOrderSpec& o : std::as_const(spec_.orders))
        keys_.push_back(o.key.isEmpty() ? -1 : layout.keyIndex(o.key));
    // keys_ always has at least one entry, so keys_[order_] is valid with order_ 0 even when no
    // orders are given.
    if (keys_.empty())
        keys_.push_back(-1);
    // What a row carries: the columns shown, what the list's code reads from a row,
    // and the fields that place a row in any of its orders and its range.
    for (const QString& f : std::as_const(spec_.columns))
        addColumnsOf(layout, layout.fieldIndex(f), &rowColumns_);
    for (const QString& f : std::as_const(spec_.reads)) {
        Q_ASSERT_X(layout.fieldIndex(f) >= 0, "BrowsePart: a field read from rows", qPrintable(f));
        addColumnsOf(layout, layout.fieldIndex(f), &rowColumns_);
    }
    for (const IconSpec& icon : std::as_const(spec_.icons))
        if (!icon.rule && !icon.field.isEmpty())
            addColumnsOf(layout, layout.fieldIndex(icon.field), &rowColumns_);
    for (const RangeLink& link : std::as_const(spec_.range))
        addColumnsOf(layout, layout.fieldIndex(link.field), &rowColumns_);
    for (int k : keys_)
        if (k >= 0)
            rowColumns_.insert(rowColumns_.end(), layout.key(k).columns.begin(), layout.key(k).columns.end());
    // Sorted and de-duplicated, so a column reached several ways (shown, read by code and part of
    // a key) is carried once.
    std::sort(rowColumns_.begin(), rowColumns_.end());
    rowColumns_.erase(std::unique(rowColumns_.begin(), rowColumns_.end()), rowColumns_.end());
    // A child list's records are one stretch of a key whose leading fields hold the link.
    Q_ASSERT_X(spec_.range.isEmpty() || std::find(keys_.begin(), keys_.end(), -1) == keys_.end(), "BrowsePart",
               "a range-limited list needs a key order");
    // The model takes the field list; the view reads its columns and format from it afterwards.
    model_ = new BrowseModel(view_->format(), std::move(fields), this);
    // Without an icon set the only icon is the tick, so icon number 1 means the tick and 0 none.
    if (!spec_.icons.isEmpty())
        model_->setIcons(iconRules(view_->format(), spec_.icons, layout),
                         spec_.iconSet.isEmpty() ? QList<QIcon>{tickIcon()} : spec_.iconSet);
    view_->setModel(model_);
    view_->applyFormat();
    // Keeps the viewport's current row in step with clicks; show() sets syncing_ while it moves
    // the selection itself so that move does not come back here.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // A row clicked: the viewport highlights it too.
                if (syncing_ || !now.isValid())
                    return;
                viewport_.setCurrent(now.row());
                updateThumb();
            });
    // A list limited to one parent's records never offers a header sort.
    if (!spec_.range.isEmpty())
        spec_.headerSort = false;  // a header sort orders the whole file, not one parent's records
    // Without fields edited in place, updates go through a form and the constructor stops here.
    if (spec_.editInPlace.isEmpty()) {
        updates_ = std::make_unique<FormUpdates>(static_cast<UpdatedList&>(*this));
        return;
    }
    // A row being typed into keeps its place in the key order.
    spec_.headerSort = false;
    // The column positions of the fields edited in place, found by matching field indexes against
    // the column fields; a field that is not a column asserts and is left out.
    std::vector<int> open;
    for (const QString& f : std::as_const(spec_.editInPlace)) {
        const auto at = std::find(columnFields.begin(), columnFields.end(), layout.fieldIndex(f));
        Q_ASSERT_X(at != columnFields.end(), "BrowsePart: a field edited in place is not a column", qPrintable(f));
        if (at != columnFields.end())
            open.push_back(int(at - columnFields.begin()));
    }
    updates_ = std::make_unique<InPlaceUpdates>(static_cast<UpdatedList&>(*this), *view_, *model_, std::move(open));
}

BrowsePart::~BrowsePart() = default;

// Wires the controls after construction; the first source is set here, so moves and reloads before
// this call have no viewport source.
void BrowsePart::setup()
{
    selecting_ = window_.request() == Request::Select;
    // A delete right of 0 means deleting needs no right.
    mayDelete_ = spec_.deleteRight == 0 || window_.context().services().allows(spec_.deleteRight);
    insert_ = window_.control<QAbstractButton>(spec_.insert);
    change_ = window_.control<QAbstractButton>(spec_.change);
    remove_ = window_.control<QAbstractButton>(spec_.remove);
    select_ = window_.control<QAbstractButton>(spec_.select);
    // Update controls are not connected in view mode.
    if (!window_.viewOnly()) {
        // A new row edited in place is reserved by its file, so that it has its place in the list.
        Q_ASSERT_X(spec_.editInPlace.isEmpty() || !insert_ || file_.layout().numberedKey() >= 0, "BrowsePart",
                   "inserting in place needs a numbered key");
        if (insert_)
            connect(insert_, &QAbstractButton::clicked, this, [this] { updates_->insert(); });
        if (change_)
            connect(change_, &QAbstractButton::clicked, this, [this] { updates_->change(startColumn_); });
        // The click is checked against mayDelete_ as well as the button's enabled state.
        if (remove_)
            connect(remove_, &QAbstractButton::clicked, this, [this] {
                if (mayDelete_)
                    updates_->remove();
            });
    }
    if (select_)
        connect(select_, &QAbstractButton::clicked, this, &BrowsePart::pressSelect);

    if (!spec_.sheet.isEmpty()) {
        sheet_ = window_.control<QTabBar>(spec_.sheet);
        if (sheet_)
            connect(sheet_, &QTabBar::currentChanged, this, &BrowsePart::setOrder);
    }
    // With no source yet and the order unchanged, setOrder only picks up the locator entry and the
    // tab for the first order.
    if (order_ < int(spec_.orders.size()) && !spec_.orders[order_].locatorEntry.isEmpty())
        setOrder(order_);
    for (const SortOrderSpec& o : std::as_const(spec_.orders)) {
        // Every order's locator entry is filtered, but editingFinished only acts for the current
        // order's entry and only when its text changed; the text is cut to 40 characters like
        // typed locator text.
        if (QLineEdit* entry = window_.control<QLineEdit>(o.locatorEntry)) {
            entry->installEventFilter(this);
            connect(entry, &QLineEdit::editingFinished, this, [this, entry] {
                if (entry != locatorEntry_ || !entry->isModified())
                    return;
                entry->setModified(false);
                locatorText_ = entry->text().left(40);
                locate(locatorText_);
                view_->setFocus();
            });
        }
    }
    // The first source follows the current order; the status of prepare() is ignored here, and the
    // next reload reports any failure.
    viewport_.setSource(keyedSource());
    (void)viewport_.source().prepare();

    // Three filters: the view takes keys and context menus, its viewport mouse input, the header's
    // viewport column clicks.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->installEventFilter(this);
    // Ignored before the first load, so a resize during setup does not read rows early.
    connect(view_, &BrowseView::visibleRowsChanged, this, [this](int rows) {
        // An open row is not reloaded away; the next refresh reads the rows that fit.
        if (loaded_ && rows != shownRows_ && !editing())
            reload();
    });
    // The thumb works in hundredths: a slider value of 25 is a fraction of 0.25 of the way through
    // the list.
    connect(view_->thumb(), &QScrollBar::actionTriggered, this, &BrowsePart::onThumbAction);
    connect(view_->thumb(), &QScrollBar::sliderMoved, this,
            [this](int value) { show(viewport().toFraction(value / 100.0)); });
    connect(view_->thumb(), &QScrollBar::sliderReleased, this, &BrowsePart::updateThumb);
    updateButtons();
}

// Forgetting sorting_ makes a sort result that still arrives return at once in sortArrived().
void BrowsePart::stop()
{
    sorter_.cancel();
    sorting_ = nullptr;
}

// The cell values that limit a child list: each link's parent field value, taken from the parent
// file's buffer and put through this file's field so it is encoded as this file's key expects.
// Empty when the list has no range.
std::vector<QVariant> BrowsePart::rangeCells() const
{
    std::vector<QVariant> cells;
    if (spec_.range.isEmpty())
        return cells;
    DataContext& data = window_.context().data();
    // A scratch record converts each value; the file's own buffer is left alone.
    RecordBuffer scratch(file_.layout().shared_from_this());
    for (const RangeLink& link : spec_.range) {
        const LayoutPtr parent = fileOfField(data.catalog(), link.parentField);
        // With no file found for the parent field, an invalid value goes into the link field.
        const QVariant value = parent ? data.buffer(parent->label()).value(link.parentField) : QVariant();
        const int field = file_.layout().fieldIndex(link.field);
        (void)scratch.setValue(field, value);
        cells.push_back(scratch.cell(file_.layout().columnOf(field)));
    }
    return cells;
}

std::unique_ptr<RowSource> BrowsePart::keyedSource() const
{
    // Each call builds a new source for the current order, the present range and the carried
    // columns.
    return std::make_unique<KeyedSource>(file_, keys_[size_t(order_)], rangeCells(), rowColumns_);
}

// ---------------------------------------------------------------- showing

ListViewport& BrowsePart::viewport()
{
    // The height is refreshed before every viewport operation, so each reads as many rows as the
    // view now shows.
    viewport_.setHeight(view_->visibleRows());
    return viewport_;
}

// Reports a failed status through the file and returns whether it was good.
bool BrowsePart::report(const Status& status)
{
    if (status.ok())
        return true;
    file_.report(msg::RetrievalError, status);
    return false;
}

void BrowsePart::show(const Status& status)
{
    // A failed status is reported, but the viewport's rows are still shown.
    report(status);
    syncing_ = true;
    // The model's rows are replaced only when the viewport holds a new set; a mere change of
    // current row only moves the selection.
    if (viewport_.generation() != shownGeneration_) {
        shownGeneration_ = viewport_.generation();
        loaded_ = true;
        shownRows_ = viewport_.height();
        model_->setRows(viewport_.rows());
    }
    if (viewport_.current() >= 0)
        view_->setCurrentIndex(model_->index(viewport_.current(), 0));
    syncing_ = false;
    updateThumb();
    updateButtons();
    emit changed();
}

// With `force` false, nothing is read when the list is loaded and neither the parent link nor the
// visible row count has changed.
void BrowsePart::refresh(bool force)
{
    // The refresh is remembered and carried out in rowLeft() once the open row is left.
    if (editing()) {
        // Reloading now would throw away what is typed into the open row.
        refreshWaiting_ = true;
        return;
    }
    const std::vector<QVariant> range = rangeCells();
    if (!force && loaded_ && range == range_ && view_->visibleRows() == shownRows_)
        return;
    // A changed range needs a new keyed source; a header-sorted source is kept as it is.
    if (range != range_ && !headerSort_.active())
        viewport_.setSource(keyedSource());
    reload();
}

void BrowsePart::reload()
{
    // The range is recorded before reading, so refresh() and rowLeft() can later tell whether it
    // changed.
    range_ = rangeCells();
    (void)viewport_.source().prepare();
    show(viewport().reload());
    emit reloaded();
}

// Shows a record just written and returns whether it could be highlighted.
bool BrowsePart::showWritten(long long id, const RecordBuffer& where)
{
    // The whole file is sorted again, keeping the written record's id so it can be revealed once
    // its place is known.
    if (headerSort_.active()) {
        // Its place in the sorted order is known once the file is sorted again.
        applyHeaderSort(id, true);
        return true;
    }
    (void)viewport_.source().prepare();
    const Status status = viewport().showRecord(where, id);
    const bool shown = viewport_.highlight(id);
    show(status);
    emit reloaded();
    return shown;
}

// Shows the list after a delete: in a header sort, the row at `place`, the deleted record's
// position in the sorted order; otherwise the record at the deleted one's key position.
void BrowsePart::showDeleted(long long id, const RecordBuffer& where, long long place)
{
    if (headerSort_.active()) {
        // The record at the deleted one's place in the sorted order.
        const ListRow at{Row{where, {id, 0}}, place};
        show(viewport().showAfter(at));
    } else {
        (void)viewport_.source().prepare();
        show(viewport().showRecord(where, id));
    }
    emit reloaded();
}

const ListRow* BrowsePart::current() const { return model_->row(currentIndex()); }

int BrowsePart::currentIndex() const { return viewport_.current(); }

// -1 when there is no current row.
long long BrowsePart::currentPlace() const
{
    const ListRow* row = current();
    return row ? row->place : -1;
}

// Both copies of the current row are replaced, the viewport's and the model's, so they do not
// disagree.
void BrowsePart::setCurrentRecord(const RecordBuffer& record)
{
    viewport_.setRecord(currentIndex(), record);
    model_->setRecord(currentIndex(), record);
}

// False, with nothing shown, when the id is not among the rows held.
bool BrowsePart::highlight(long long id)
{
    if (!viewport_.highlight(id))
        return false;
    show(Status::good());
    return true;
}

// ---------------------------------------------------------------- moving

void BrowsePart::moveCurrent(int delta)
{
    // When the open row cannot be left, nothing moves.
    if (leaveRow())
        show(viewport().move(delta));
}

void BrowsePart::page(int direction)
{
    if (leaveRow())
        show(viewport().page(direction));
}

void BrowsePart::toEnd(bool last)
{
    if (leaveRow())
        show(last ? viewport().last() : viewport().first());
}

void BrowsePart::updateThumb()
{
    QScrollBar* bar = view_->thumb();
    // Left alone while the user drags, so the thumb does not jump under the mouse.
    if (bar->isSliderDown())
        return;
    const int value = int(std::lround(viewport_.fraction() * 100));
    // Blocked so setting the position does not fire actionTriggered or sliderMoved back into this
    // class.
    const QSignalBlocker block(bar);
    bar->setSliderPosition(value);
    bar->setValue(value);
}

// Maps scroll-bar actions to viewport moves; page steps go through page() so an open row is left
// first.
void BrowsePart::onThumbAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: show(viewport().scroll(1)); break;
    case QAbstractSlider::SliderSingleStepSub: show(viewport().scroll(-1)); break;
    case QAbstractSlider::SliderPageStepAdd: page(1); break;
    case QAbstractSlider::SliderPageStepSub: page(-1); break;
    case QAbstractSlider::SliderToMinimum: show(viewport().first()); break;
    case QAbstractSlider::SliderToMaximum: show(viewport().last()); break;
    default: return;  // dragging is followed through sliderMoved
    }
    // The bar would otherwise apply its own step after this signal.
    view_->thumb()->setSliderPosition(int(std::lround(viewport_.fraction() * 100)));
}

// ---------------------------------------------------------------- locators

int BrowsePart::locatorField() const
{
    if (headerSort_.active())
        return model_->fieldOf(headerSort_.columns().front().column);
    const int key = keys_[size_t(order_)];
    if (key < 0)
        return -1;
    const KeyInfo& info = file_.layout().key(key);
    const size_t freeComponent = size_t(spec_.range.size());
    return freeComponent < info.columns.size() ? file_.layout().column(info.columns[freeComponent]).field : -1;
}

void BrowsePart::locate(const QString& text)
{
    if (leaveRow())
        show(viewport().locate(text));
}

void BrowsePart::typed(const QString& text)
{
    // A header sort always locates incrementally; an order index past the spec's orders has no
    // locator.
    const LocatorKind kind = headerSort_.active() ? LocatorKind::Incremental
                             : order_ < int(spec_.orders.size()) ? spec_.orders[order_].locator
                                                                 : LocatorKind::None;
    // Nothing is typed into the locator when there is no field to match or the open row cannot be
    // left.
    if (kind == LocatorKind::None || locatorField() < 0 || !leaveRow())
        return;
    // First-letter locating moves down one row and stays there if that row starts with the letter,
    // so pressing one letter again steps through the rows that start with it; otherwise it locates
    // the upper-cased letter.
    if (kind == LocatorKind::FirstLetter) {
        const QChar c = text.front();
        moveCurrent(1);
        const ListRow* row = current();
        if (row && row->row.record.text(locatorField()).startsWith(c, Qt::CaseInsensitive))
            return;
        locate(QString(c).toUpper());
        return;
    }
    // Incremental text grows with each key up to 40 characters and is mirrored in the order's
    // locator entry.
    locatorText_ = (locatorText_ + text).left(40);
    if (locatorEntry_)
        locatorEntry_->setText(locatorText_);
    locate(locatorText_);
}

void BrowsePart::backspace()
{
    if (locatorText_.isEmpty() || !leaveRow())
        return;
    locatorText_.chop(1);
    if (locatorEntry_)
        locatorEntry_->setText(locatorText_);
    locate(locatorText_);
}

// Switches to order `index`, from a tab or from setup(); an index outside keys_ is ignored.
void BrowsePart::setOrder(int index)
{
    if (index < 0 || index >= int(keys_.size()))
        return;
    const bool changedOrder = index != order_ || headerSort_.active();
    // When the open row cannot be left, the tab is put back with its signals blocked so this does
    // not run again.
    if (changedOrder && !leaveRow()) {
        if (sheet_) {
            const QSignalBlocker block(sheet_);
            sheet_->setCurrentIndex(order_);
        }
        return;
    }
    order_ = index;
    locatorText_.clear();
    if (locatorEntry_)
        locatorEntry_->clear();
    locatorEntry_ = index < int(spec_.orders.size()) ? window_.control<QLineEdit>(spec_.orders[index].locatorEntry)
                                                    : nullptr;
    if (sheet_ && sheet_->currentIndex() != index) {
        const QSignalBlocker block(sheet_);
        sheet_->setCurrentIndex(index);
    }
    // Before setup() installs a source, or when the order is unchanged, only the order, locator
    // and tab are updated.
    if (!changedOrder || !viewport_.hasSource())
        return;
    headerSort_.clear();
    sorter_.cancel();
    sorting_ = nullptr;
    model_->setMarkers({});
    viewport_.setSource(keyedSource());
    reload();  // the highlighted record stays highlighted when it is in the new order's range
}

// ---------------------------------------------------------------- header sort

void BrowsePart::headerClicked(int column, Qt::KeyboardModifiers modifiers)
{
    // A click that leaves the header sort as it was does nothing.
    if (!spec_.headerSort || !headerSort_.click(column, modifiers))
        return;
    const ListRow* row = current();
    applyHeaderSort(row ? row->id() : 0, false);
}

// Re-sorts by the header sort's columns, keeping `keepId` current when it is on the first screen;
// with `reveal`, a record not on the first screen is brought into view once the whole order
// arrives.
void BrowsePart::applyHeaderSort(long long keepId, bool reveal)
{
    locatorText_.clear();
    // The last sort column was clicked off: back to the current key order.
    if (!headerSort_.active()) {
        sorter_.cancel();
        sorting_ = nullptr;
        model_->setMarkers({});
        viewport_.setSource(keyedSource());
        reload();
        return;
    }
    const RecordLayout& layout = file_.layout();
    std::vector<SortTerm> terms;
    for (const HeaderSort::Column& c : headerSort_.columns()) {
        const int field = model_->fieldOf(c.column);
        // One term per sort column: its layout column, its direction and whether it compares as
        // text.
        terms.push_back({layout.columnOf(field), c.descending, isText(layout.field(field).type)});
    }
    Status status;
    // The background sort gets a connection of its own; the first screen is read below through the
    // file's own connection.
    std::shared_ptr<StorageConnection> connection = window_.context().data().openConnection(&status);
    if (!connection) {
        report(status);
        return;
    }
    // The first screen at once, from the first records of the order; the whole
    // order follows off the GUI thread.
    std::vector<Row> top;
    if (!file_.ensureOpen()) {
        status = Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
    } else if (StorageConnection* own = file_.context().connection(&status)) {
        status = own->sortedPage(layout, terms, rowColumns_, viewport().height(), &top);
    }
    if (!report(status))
        return;
    // The first screen's ids, in order; rows are numbered 0, 1, 2... as their places, and the
    // current row is keepId's row or else the first.
    auto head = std::make_shared<std::vector<long long>>();
    std::vector<ListRow> rows;
    int current = 0;
    for (Row& row : top) {
        if (row.ref.id == keepId)
            current = int(rows.size());
        head->push_back(row.ref.id);
        rows.push_back({std::move(row), (long long)rows.size()});
    }
    // A record just written and not on the first screen is shown in its place once the whole order is in.
    revealId_ = reveal && keepId > 0 && std::find(head->begin(), head->end(), keepId) == head->end() ? keepId : 0;
    // The sorted source starts from the first screen's ids and calls waitForSort() when a step
    // needs the whole order.
    auto source = std::make_unique<SortedSource>(file_, std::move(head), terms.front(), [this] { waitForSort(); });
    sorting_ = source.get();
    viewport_.setSource(std::move(source));
    viewport_.showRows(std::move(rows), current);
    model_->setMarkers(headerSort_.markers(model_->columnCount()));
    show(Status::good());
    // The work owns the connection, a shared layout and a copy of the terms, so it touches nothing
    // of this object off the GUI thread.
    auto work = [connection, layout = layout.shared_from_this(), terms](std::vector<long long>* ids) {
        return connection->sortedIds(*layout, terms, ids);
    };
    sorter_.start(work, [this](const Status& s, BackgroundSort::Ids ids) { sortArrived(s, std::move(ids)); });
    emit reloaded();
}

// Blocks until the background sort is in; sortArrived() sees waitingForSort_ and leaves the
// reporting and the showing to the step that waited.
void BrowsePart::waitForSort()
{
    // The step that needs the whole order goes on once it is in; a record
    // written meanwhile is no longer brought into view (the user moved on).
    revealId_ = 0;
    waitingForSort_ = true;
    sorter_.wait();
    waitingForSort_ = false;
}

void BrowsePart::sortArrived(const Status& status, BackgroundSort::Ids ids)
{
    // Null when the sort was cancelled or replaced meanwhile, so a stale result is dropped.
    SortedSource* source = std::exchange(sorting_, nullptr);
    if (!source)
        return;
    if (!status.ok()) {
        // The first screen stays; whatever needs the whole order reports the failure.
        source->fail(status);
        if (!waitingForSort_)
            report(status);
        return;
    }
    // `same` tells whether the whole order starts with the ids of the first screen.
    const bool same = source->complete(std::move(ids));
    if (waitingForSort_) {
        emit sorted();  // the step that waited goes on with the whole order
        return;
    }
    // A written record kept for revealing is looked up in the sorted order; when it cannot be
    // shown, the failure is reported and the list goes to its first row.
    if (const long long id = std::exchange(revealId_, 0); id > 0) {
        // The record just written, in its place in the new order.
        const Status kept = viewport().showRecord(RecordBuffer(file_.layout().shared_from_this()), id);
        if (kept.ok() && viewport_.highlight(id)) {
            show(kept);
        } else {
            report(kept);
            show(viewport().first());
        }
        emit reloaded();
    } else if (const ListRow* row = viewport_.currentRow(); row && !same) {
        // The file changed since the first screen: the highlighted record in its place.
        const RecordBuffer where = row->row.record;
        const long long id = row->id();
        show(viewport().showRecord(where, id));
        emit reloaded();
    } else {
        show(Status::good());  // the same rows; the thumb now knows the whole order
    }
    emit sorted();
}

// ---------------------------------------------------------------- update controls

void BrowsePart::updateButtons()
{
    const bool any = model_->rowCount() > 0;
    const bool updates = !window_.viewOnly();
    if (change_)
        change_->setEnabled(any && updates);
    if (remove_)
        remove_->setEnabled(any && updates && mayDelete_);
    if (insert_)
        insert_->setEnabled(updates);
    if (select_) {
        select_->setVisible(selecting_);
        select_->setEnabled(selecting_ && any);
        if (auto* push = qobject_cast<QPushButton*>(select_.data()))
            push->setDefault(selecting_ && any);
    }
}

// A button is pressed only when it exists, is enabled and is visible in the window; returns
// whether it was clicked.
bool BrowsePart::press(QAbstractButton* button)
{
    if (!button || !button->isEnabled() || !button->isVisibleTo(&window_))
        return false;
    button->click();
    return true;
}

// Delete is pressed only with the right; without it a visible Delete button in an update window
// makes the key raise the access message instead.
void BrowsePart::pressDelete()
{
    if (mayDelete_) {
        press(remove_);
        return;
    }
    // The button is disabled; the key is refused and changes nothing.
    if (remove_ && !window_.viewOnly() && remove_->isVisibleTo(&window_))
        window_.context().reporter().raise(msg::AccessRestricted, task::name(task::Right(spec_.deleteRight)));
}

// Makes the current row the file's record and marks it saved; false when there is no row or the
// read failed for another reason than not finding the record.
bool BrowsePart::takeCurrent()
{
    const ListRow* row = current();
    if (!row)
        return false;
    // A row carries only what the list reads: the whole record is read for whoever takes it.
    Row whole{RecordBuffer(file_.layout().shared_from_this()), {}};
    const Status read = file_.readRow(row->id(), &whole);
    if (read.ok()) {
        file_.buffer() = whole.record;
        file_.setCurrent(whole.ref);
    } else if (read.is(Status::Kind::NotFound)) {
        // Deleted elsewhere since the list was read: the write or delete that follows says so.
        file_.buffer() = row->row.record;
        file_.setCurrent(row->row.ref);
    } else {
        return report(read);
    }
    file_.markSaved();
    return true;
}

// Copies each parent field's value into this file's linked field, so a new record belongs to the
// parent shown.
void BrowsePart::linkToParent()
{
    DataContext& data = window_.context().data();
    for (const RangeLink& link : spec_.range) {
        const LayoutPtr parent = fileOfField(data.catalog(), link.parentField);
        if (parent)
            (void)file_.buffer().setValue(link.field, data.buffer(parent->label()).value(link.parentField));
    }
}

void BrowsePart::startNewRecord()
{
    // The buffer is cleared before the links are set, so only the link fields carry values.
    file_.buffer().clear();
    linkToParent();
}

// Finishes the window with the current record once the open row is left and the record is taken.
void BrowsePart::pressSelect()
{
    if (!selecting_ || !leaveRow() || !takeCurrent())
        return;
    window_.finish(Response::Completed);
}

void BrowsePart::popup(const QPoint& globalPos)
{
    // The menu is made once and refilled on each popup, so its items follow the buttons' present
    // state.
    if (!menu_) {
        menu_ = new QMenu(QStringLiteral("Browse Actions"), view_);
        menu_->setObjectName(QStringLiteral("Browse Actions"));
    }
    menu_->clear();
    // Each item mirrors a button's enabled state and presses the same button, so the button's own
    // checks still apply.
    auto add = [this](const QString& text, QAbstractButton* button) {
        if (!button)
            return;
        QAction* a = menu_->addAction(text);
        a->setEnabled(button->isEnabled());
        connect(a, &QAction::triggered, this, [this, button] { press(button); });
    };
    if (spec_.updateKeys && !window_.viewOnly()) {
        add(QStringLiteral("&Insert"), insert_);
        add(QStringLiteral("&Change"), change_);
        add(QStringLiteral("&Delete"), remove_);
    }
    if (selecting_)
        add(QStringLiteral("&Select"), select_);
    if (!menu_->isEmpty())
        menu_->addSeparator();
    QAction* exporting = menu_->addAction(QStringLiteral("&Export to CSV..."));
    exporting->setObjectName(QStringLiteral("ExportCsv"));
    exporting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exporting->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the list takes the key itself
    exporting->setShortcutVisibleInContextMenu(true);
    exporting->setEnabled(model_->rowCount() > 0);
    connect(exporting, &QAction::triggered, this, &BrowsePart::exportCsv);
    menu_->popup(globalPos);
}

// ---------------------------------------------------------------- export

namespace {

// Where the file dialog opens: the user's documents folder, or the home folder.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

// Example: "Browse the Invoice File" gives "Invoice"; a title not starting with "Browse" gives the
// file name instead.
QString BrowsePart::exportName() const
{
    // "Browse the Invoice File" offers "Invoice.csv"; a list inside a form, its file's label.
    QString name = window_.definition().title;
    static const QRegularExpression browse(QStringLiteral("^Browse (the )?"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression file(QStringLiteral(" File$"), QRegularExpression::CaseInsensitiveOption);
    if (name.contains(browse))
        name.remove(browse).remove(file);
    else
        name = spec_.file;
    // Only what every file system takes in a name.
    static const QRegularExpression unsafe(QStringLiteral("[^\\p{L}\\p{N} _.-]"));
    // Characters other than letters, digits, space, underscore, dot and hyphen are removed; an
    // empty result becomes "List".
    name = name.remove(unsafe).trimmed();
    return name.isEmpty() ? QStringLiteral("List") : name;
}

// The rows to export: the whole header-sorted order when there is one, otherwise a fresh keyed
// source; null with `status` set when preparing it fails.
std::unique_ptr<RowSource> BrowsePart::exportSource(Status* status)
{
    *status = Status::good();
    if (headerSort_.active()) {
        // The column-header order: the whole of it, waited for when it is still being sorted.
        if (auto* sorted = dynamic_cast<SortedSource*>(&viewport_.source()))
            return sorted->wholeCopy(status);
    }
    // The key order and the range the rows shown were read with.
    auto source = std::make_unique<KeyedSource>(file_, keys_[size_t(order_)], range_, rowColumns_);
    *status = source->prepare();
    return status->ok() ? std::move(source) : nullptr;
}

void BrowsePart::exportCsv()
{
    // An empty list has nothing to export (the popup's item is disabled then too).
    if (model_->rowCount() == 0 || !leaveRow())
        return;
    const QString suggestion = QDir(documentsFolder()).filePath(exportName() + QStringLiteral(".csv"));
    // The guarded pointer lets the answer come after this object is gone; an empty path means the
    // dialog was cancelled.
    csvExportAccess().askFile(view_, suggestion, [self = QPointer<BrowsePart>(this)](const QString& path) {
        if (self && !path.isEmpty())
            self->writeCsv(path);
    });
}

void BrowsePart::writeCsv(const QString& path)
{
    Status status;
    std::unique_ptr<RowSource> source = exportSource(&status);
    if (!source) {
        report(status);
        return;
    }
    std::vector<CsvColumn> columns;
    const ListFormat& format = view_->format();
    // One CSV column per list column: the column's header, or the spec's column name when the
    // header is empty, with its field and picture.
    for (size_t c = 0; c < format.columns.size(); ++c) {
        const QString& header = format.columns[c].header;
        columns.push_back({header.isEmpty() ? spec_.columns[qsizetype(c)] : header, model_->fieldOf(int(c)),
                           format.columns[c].picture});
    }
    auto job = std::make_unique<CsvExport>(std::move(source), std::move(columns), path);
    // A short list is written at once; a long one goes on in slices under its
    // window, so that Cancel (and every other context) stays live.
    CsvExport::State state = job->start();
    if (state == CsvExport::State::Writing)
        state = writeSlice(*job, csvExportAccess());
    if (state == CsvExport::State::Failed) {
        reportExportFailure(file_, *job);
        return;
    }
    if (state == CsvExport::State::Writing)
        window_.context().open(std::make_unique<CsvExportWindow>(window_.context(), file_, std::move(job)),
                               Request::None);
}

// ---------------------------------------------------------------- editing in place

bool BrowsePart::editing() const { return updates_->editing(); }

// True when no row is open, or when the open row was left.
bool BrowsePart::leaveRow() { return updates_->leave(); }

// Called once the open row is left: carries out a refresh deferred while editing, with a new
// source if the range moved, then shows the written record or reloads when something changed.
void BrowsePart::rowLeft(const RecordBuffer* written, long long id, bool changed)
{
    const bool waited = std::exchange(refreshWaiting_, false);
    if (waited && rangeCells() != range_)
        viewport_.setSource(keyedSource());
    if (written)
        (void)showWritten(id, *written);
    else if (changed || waited)
        reload();
}

// ---------------------------------------------------------------- events

void BrowsePart::perform(ListAction action, const QString& text)
{
    // Keys, double-clicks and menu actions end here, so they go through the same moves and button
    // checks.
    switch (action) {
    case ListAction::None:
    case ListAction::Swallow: break;
    case ListAction::Up: moveCurrent(-1); break;
    case ListAction::Down: moveCurrent(1); break;
    case ListAction::PageUp: page(-1); break;
    case ListAction::PageDown: page(1); break;
    case ListAction::Home: toEnd(false); break;
    case ListAction::End: toEnd(true); break;
    case ListAction::Insert: press(insert_); break;
    case ListAction::Change: press(change_); break;
    case ListAction::Delete: pressDelete(); break;
    case ListAction::Select: press(select_); break;
    case ListAction::Export: exportCsv(); break;
    case ListAction::Backspace: backspace(); break;
    case ListAction::Type: typed(text); break;
    case ListAction::Popup: {
        // From the keyboard the menu opens at the current cell's centre, or at the viewport's
        // corner when there is no current cell.
        const QRect r = view_->visualRect(view_->currentIndex());
        popup(view_->viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0)));
        break;
    }
    }
}

// Mouse input on the rows; true when the event is taken.
bool BrowsePart::mouseOnRows(QEvent* event)
{
    // Returns true when the event is consumed here and the view must not handle it.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Without an open row, a press is the view's own selection change.
        if (!editing())
            return false;
        // A click on another row moves there once the open row is left.
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = view_->indexAt(e->position().toPoint());
        if (!at.isValid() || at.row() == updates_->openRow())
            return false;
        // The id is taken before leaving, because leaving may reload the rows and change what row
        // `at` holds.
        const long long id = model_->row(at.row())->id();
        if (leaveRow())
            highlight(id);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = view_->indexAt(e->position().toPoint());
        if (!at.isValid())
            return true;
        // The row double-clicked is the one meant (found again by its record if leaving reloaded the list).
        const long long id = model_->row(at.row())->id();
        // The action is skipped when the open row cannot be left or the record is no longer among
        // the rows.
        if ((editing() && at.row() != updates_->openRow() && !leaveRow()) || !highlight(id))
            return true;
        // The clicked column is where Change starts in-place editing; it goes back to 0 after the
        // action.
        startColumn_ = at.column();
        perform(doubleClickAction(selecting_));
        startColumn_ = 0;
        return true;
    }
    case QEvent::Wheel: {
        if (editing())
            return true;  // the list holds still under an open row
        // The wheel scrolls by rows through the viewport, not by the view's own scrolling.
        const int rows = wheelRows(static_cast<QWheelEvent*>(event)->angleDelta().y());
        if (rows != 0)
            show(viewport().scroll(rows));
        return true;
    }
    default:
        return false;
    }
}

bool BrowsePart::eventFilter(QObject* watched, QEvent* event)
{
    // Header releases are watched but never consumed, so the header's own resizing keeps working.
    if (watched == view_->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            QHeaderView* header = view_->horizontalHeader();
            // A drag of a column edge is a resize, not a click.
            const int section = header->logicalIndexAt(e->position().toPoint());
            // A split cursor over the header means the release ends a column resize, not a click.
            if (e->button() == Qt::LeftButton && section >= 0 && header->cursor().shape() != Qt::SplitHCursor)
                headerClicked(section, e->modifiers());
        }
        return false;
    }
    if (watched == view_->viewport())
        return mouseOnRows(event);
    if (watched != view_)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    // Keys the list does not map pass through to the view.
    const ListAction action = keyAction(e->key(), e->modifiers(), e->text(), spec_.updateKeys);
    if (action == ListAction::None)
        return false;
    perform(action, e->text());
    return true;
}

}  // namespace corvell
