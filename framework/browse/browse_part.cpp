#include "framework/browse/browse_part.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/core/message_table.h"
#include "framework/window/field_owner.h"
#include "framework/browse/keyed_source.h"
#include "framework/browse/row_editor.h"
#include "framework/browse/sorted_source.h"
#include "framework/window/window_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

namespace corvell {

BrowsePart::BrowsePart(WindowManager& window, BrowseSpec design)
    : QObject(&window), window_(window), spec_(std::move(design)), file_(window.context().data().file(spec_.file))
{
    window_.useFile(spec_.file);
    view_ = window_.control<BrowseView>(spec_.list);
    Q_ASSERT_X(view_, "BrowsePart", qPrintable(spec_.list));
    const RecordLayout& layout = file_.layout();
    std::vector<int> fields;
    for (const QString& f : std::as_const(spec_.columns)) {
        fields.push_back(layout.fieldIndex(f));
        Q_ASSERT_X(fields.back() >= 0, "BrowsePart", qPrintable(f));
    }
    const std::vector<int> columnFields = fields;
    for (const SortOrderSpec& o : std::as_const(spec_.orders))
        keys_.push_back(o.key.isEmpty() ? -1 : layout.keyIndex(o.key));
    if (keys_.empty())
        keys_.push_back(-1);
    model_ = new BrowseModel(view_->format(), std::move(fields), this);
    view_->setModel(model_);
    view_->applyFormat();
    if (!spec_.range.isEmpty())
        spec_.headerSort = false;  // a header sort orders the whole file, not one parent's records
    if (!spec_.editInPlace.isEmpty()) {
        // A row being typed into keeps its place in the key order.
        spec_.headerSort = false;
        std::vector<int> open;
        for (const QString& f : std::as_const(spec_.editInPlace)) {
            const auto at = std::find(columnFields.begin(), columnFields.end(), layout.fieldIndex(f));
            Q_ASSERT_X(at != columnFields.end(), "BrowsePart: a field edited in place is not a column",
                       qPrintable(f));
            if (at != columnFields.end())
                open.push_back(int(at - columnFields.begin()));
        }
        rows_ = new RowEditor(*this, std::move(open));
    }
}

BrowsePart::~BrowsePart() = default;

void BrowsePart::setup()
{
    selecting_ = window_.request() == Request::Select;
    insert_ = window_.control<QAbstractButton>(spec_.insert);
    change_ = window_.control<QAbstractButton>(spec_.change);
    remove_ = window_.control<QAbstractButton>(spec_.remove);
    select_ = window_.control<QAbstractButton>(spec_.select);
    // Update controls are not connected in view mode.
    if (!window_.viewOnly()) {
        // A new row edited in place is reserved by its file, so that it has its place in the list.
        Q_ASSERT_X(!rows_ || !insert_ || file_.layout().numberedKey() >= 0, "BrowsePart",
                   "inserting in place needs a numbered key");
        if (insert_)
            connect(insert_, &QAbstractButton::clicked, this,
                    rows_ ? &BrowsePart::insertInPlace : &BrowsePart::pressInsert);
        if (change_)
            connect(change_, &QAbstractButton::clicked, this,
                    rows_ ? &BrowsePart::changeInPlace : &BrowsePart::pressChange);
        if (remove_)
            connect(remove_, &QAbstractButton::clicked, this,
                    rows_ ? &BrowsePart::deleteInPlace : &BrowsePart::pressDelete);
    }
    if (select_)
        connect(select_, &QAbstractButton::clicked, this, &BrowsePart::pressSelect);

    if (!spec_.sheet.isEmpty()) {
        sheet_ = window_.control<QTabBar>(spec_.sheet);
        if (sheet_)
            connect(sheet_, &QTabBar::currentChanged, this, &BrowsePart::setOrder);
    }
    if (order_ < int(spec_.orders.size()) && !spec_.orders[order_].locatorEntry.isEmpty())
        setOrder(order_);
    for (const SortOrderSpec& o : std::as_const(spec_.orders)) {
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
    source_ = keyedSource();
    (void)source_->prepare();

    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->installEventFilter(this);
    connect(view_, &BrowseView::visibleRowsChanged, this, [this](int rows) {
        // An open row is not reloaded away; the next refresh reads the rows that fit.
        if (loaded_ && rows != shownRows_ && !editing())
            reload();
    });
    connect(view_->thumb(), &QScrollBar::actionTriggered, this, &BrowsePart::onThumbAction);
    connect(view_->thumb(), &QScrollBar::sliderMoved, this, [this](int value) { thumbTo(value / 100.0); });
    connect(view_->thumb(), &QScrollBar::sliderReleased, this, &BrowsePart::updateThumb);
    updateButtons();
}

void BrowsePart::stop() { sorter_.cancel(); }

std::vector<QVariant> BrowsePart::rangeCells() const
{
    std::vector<QVariant> cells;
    if (spec_.range.isEmpty())
        return cells;
    DataContext& data = window_.context().data();
    RecordBuffer scratch(file_.layout().shared_from_this());
    for (const RangeLink& link : spec_.range) {
        const LayoutPtr parent = fileOfField(data.catalog(), link.parentField);
        const QVariant value = parent ? data.buffer(parent->label()).value(link.parentField) : QVariant();
        const int field = file_.layout().fieldIndex(link.field);
        (void)scratch.setValue(field, value);
        cells.push_back(scratch.cell(file_.layout().columnOf(field)));
    }
    return cells;
}

std::unique_ptr<RowSource> BrowsePart::keyedSource() const
{
    return std::make_unique<KeyedSource>(file_, keys_[size_t(order_)], rangeCells());
}

// ---------------------------------------------------------------- loading

bool BrowsePart::report(const Status& status)
{
    if (status.ok())
        return true;
    file_.report(msg::RetrievalError, status);
    return false;
}

void BrowsePart::refresh(bool force)
{
    if (editing()) {
        // Reloading now would throw away what is typed into the open row.
        refreshWaiting_ = true;
        return;
    }
    const std::vector<QVariant> range = rangeCells();
    if (!force && loaded_ && range == range_ && view_->visibleRows() == shownRows_)
        return;
    if (range != range_ && !headerSort_.active())
        source_ = keyedSource();
    reload();
}

void BrowsePart::reload()
{
    range_ = rangeCells();
    (void)source_->prepare();
    const ListRow* row = current();
    if (!row) {
        loadFirst();
        return;
    }
    const RecordBuffer record = row->row.record;
    const long long id = row->id();
    afterUpdate(id, record);
}

void BrowsePart::loadFirst()
{
    std::vector<ListRow> rows;
    if (!report(source_->read(Direction::Forward, nullptr, view_->visibleRows(), &rows)))
        rows.clear();
    show(std::move(rows), 0);
}

void BrowsePart::loadLast()
{
    std::vector<ListRow> rows;
    if (!report(source_->read(Direction::Backward, nullptr, view_->visibleRows(), &rows)))
        rows.clear();
    const int last = int(rows.size()) - 1;
    show(std::move(rows), last);
}

void BrowsePart::fill(std::vector<ListRow> forward)
{
    const int n = view_->visibleRows();
    if (forward.empty()) {
        loadLast();
        return;
    }
    int current = 0;
    if (int(forward.size()) < n) {
        std::vector<ListRow> before;
        if (report(source_->read(Direction::Backward, &forward.front(), n - int(forward.size()), &before))) {
            current = int(before.size());
            before.insert(before.end(), std::make_move_iterator(forward.begin()), std::make_move_iterator(forward.end()));
            forward = std::move(before);
        }
    }
    show(std::move(forward), current);
}

void BrowsePart::show(std::vector<ListRow> rows, int current)
{
    loaded_ = true;
    shownRows_ = view_->visibleRows();
    model_->setRows(std::move(rows));
    if (model_->rowCount() > 0) {
        const int row = std::clamp(current, 0, model_->rowCount() - 1);
        view_->setCurrentIndex(model_->index(row, 0));
    }
    updateThumb();
    updateButtons();
    emit changed();
}

void BrowsePart::afterUpdate(long long id, const RecordBuffer& where)
{
    std::vector<ListRow> rows;
    if (!report(source_->seekRecord(where, id, view_->visibleRows(), &rows)))
        rows.clear();
    fill(std::move(rows));
}

const ListRow* BrowsePart::current() const { return model_->row(currentIndex()); }

bool BrowsePart::highlight(long long id)
{
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->row(r)->id() == id) {
            view_->setCurrentIndex(model_->index(r, 0));
            updateThumb();
            emit changed();
            return true;
        }
    }
    return false;
}

int BrowsePart::currentIndex() const
{
    const QModelIndex index = view_->currentIndex();
    return index.isValid() ? index.row() : (model_->rowCount() > 0 ? 0 : -1);
}

// ---------------------------------------------------------------- moving

void BrowsePart::moveCurrent(int delta)
{
    if (!leaveRow())
        return;
    const int at = currentIndex();
    if (at < 0)
        return;
    const int target = at + delta;
    if (target >= 0 && target < model_->rowCount()) {
        view_->setCurrentIndex(model_->index(target, 0));
        updateThumb();
        emit changed();
        return;
    }
    scrollRows(delta, true);
}

void BrowsePart::scrollRows(int delta, bool follow)
{
    if (delta == 0 || model_->rowCount() == 0)
        return;
    const int n = view_->visibleRows();
    std::vector<ListRow> rows = model_->rows();
    const int at = std::max(0, currentIndex());
    std::vector<ListRow> more;
    if (delta > 0) {
        if (!report(source_->read(Direction::Forward, &rows.back(), delta, &more)) || more.empty())
            return;
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        const int drop = std::max(0, int(rows.size()) - n);
        rows.erase(rows.begin(), rows.begin() + drop);
        // Moving on from the edge highlights the new row; scrolling keeps the record while it shows.
        const int last = int(rows.size()) - 1;
        show(std::move(rows), follow ? last : std::max(0, at - drop));
    } else {
        if (!report(source_->read(Direction::Backward, &rows.front(), -delta, &more)) || more.empty())
            return;
        const int added = int(more.size());
        more.insert(more.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        if (int(more.size()) > n)
            more.erase(more.begin() + n, more.end());
        const int last = int(more.size()) - 1;
        show(std::move(more), follow ? 0 : std::min(at + added, last));
    }
}

void BrowsePart::page(int direction)
{
    if (!leaveRow())
        return;
    const int n = view_->visibleRows();
    const int at = currentIndex();
    if (at < 0)
        return;
    std::vector<ListRow> more;
    const ListRow& edge = direction > 0 ? model_->rows().back() : model_->rows().front();
    if (!report(source_->read(direction > 0 ? Direction::Forward : Direction::Backward, &edge, n, &more)))
        return;
    if (more.empty()) {
        // Nothing further: the highlight goes to the last (or first) row.
        view_->setCurrentIndex(model_->index(direction > 0 ? model_->rowCount() - 1 : 0, 0));
        updateThumb();
        emit changed();
        return;
    }
    if (int(more.size()) < n) {
        // Less than a page left: show the last (first) screenful.
        if (direction > 0)
            loadLast();
        else
            loadFirst();
        return;
    }
    show(std::move(more), at);
}

void BrowsePart::thumbTo(double fraction)
{
    std::vector<ListRow> rows;
    if (!report(source_->seekFraction(fraction, view_->visibleRows(), &rows)))
        return;
    if (fraction >= 1) {
        show(std::move(rows), int(rows.size()) - 1);
        return;
    }
    fill(std::move(rows));
}

void BrowsePart::updateThumb()
{
    QScrollBar* bar = view_->thumb();
    if (bar->isSliderDown())
        return;
    int value = 0;
    if (const ListRow* row = current())
        value = int(std::lround(source_->fractionOf(*row) * 100));
    const QSignalBlocker block(bar);
    bar->setSliderPosition(value);
    bar->setValue(value);
}

void BrowsePart::onThumbAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: scrollRows(1, false); break;
    case QAbstractSlider::SliderSingleStepSub: scrollRows(-1, false); break;
    case QAbstractSlider::SliderPageStepAdd: page(1); break;
    case QAbstractSlider::SliderPageStepSub: page(-1); break;
    case QAbstractSlider::SliderToMinimum: loadFirst(); break;
    case QAbstractSlider::SliderToMaximum: loadLast(); break;
    default: return;  // dragging is followed through sliderMoved
    }
    // The bar would otherwise apply its own step after this signal.
    int value = 0;
    if (const ListRow* row = current())
        value = int(std::lround(source_->fractionOf(*row) * 100));
    view_->thumb()->setSliderPosition(value);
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
    if (!leaveRow())
        return;
    std::vector<ListRow> rows;
    if (!report(source_->seekText(text, view_->visibleRows(), &rows)))
        return;
    fill(std::move(rows));
}

void BrowsePart::typed(const QString& text)
{
    const LocatorKind kind = headerSort_.active() ? LocatorKind::Incremental
                             : order_ < int(spec_.orders.size()) ? spec_.orders[order_].locator
                                                                 : LocatorKind::None;
    if (kind == LocatorKind::None || locatorField() < 0 || !leaveRow())
        return;
    if (kind == LocatorKind::FirstLetter && !headerSort_.active()) {
        const QChar c = text.front();
        moveCurrent(1);
        const ListRow* row = current();
        if (row && row->row.record.text(locatorField()).startsWith(c, Qt::CaseInsensitive))
            return;
        locate(QString(c).toUpper());
        return;
    }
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

void BrowsePart::setOrder(int index)
{
    if (index < 0 || index >= int(keys_.size()))
        return;
    const bool changedOrder = index != order_ || headerSort_.active();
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
    if (!changedOrder || !source_)
        return;
    headerSort_.clear();
    sorter_.cancel();
    model_->setMarkers({});
    source_ = keyedSource();
    reload();  // the highlighted record stays highlighted when it is in the new order's range
}

// ---------------------------------------------------------------- header sort

void BrowsePart::headerClicked(int column, Qt::KeyboardModifiers modifiers)
{
    if (!spec_.headerSort || !headerSort_.click(column, modifiers))
        return;
    const ListRow* row = current();
    applyHeaderSort(row ? row->id() : 0);
}

void BrowsePart::applyHeaderSort(long long keepId)
{
    locatorText_.clear();
    if (!headerSort_.active()) {
        sorter_.cancel();
        model_->setMarkers({});
        source_ = keyedSource();
        reload();
        return;
    }
    const RecordLayout& layout = file_.layout();
    std::vector<SortTerm> terms;
    for (const HeaderSort::Column& c : headerSort_.columns()) {
        const int field = model_->fieldOf(c.column);
        terms.push_back({layout.columnOf(field), c.descending, isText(layout.field(field).type)});
    }
    Status status;
    std::unique_ptr<StorageConnection> connection = window_.context().data().openConnection(&status);
    if (!connection) {
        report(status);
        return;
    }
    const std::vector<QString> markers = headerSort_.markers(model_->columnCount());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sorter_.start(std::move(connection), layout.shared_from_this(), terms,
                  [this, keepId, markers, first = terms.front()](const Status& s, BackgroundSort::Ids ids) {
                      QApplication::restoreOverrideCursor();
                      if (!report(s))
                          return;
                      source_ = std::make_unique<SortedSource>(file_, std::move(ids), first);
                      model_->setMarkers(markers);
                      std::vector<ListRow> rows;
                      RecordBuffer none(file_.layout().shared_from_this());
                      if (keepId > 0 && report(source_->seekRecord(none, keepId, view_->visibleRows(), &rows)) &&
                          !rows.empty() && rows.front().id() == keepId) {
                          fill(std::move(rows));
                          return;
                      }
                      loadFirst();
                  });
}

// ---------------------------------------------------------------- update controls

void BrowsePart::updateButtons()
{
    const bool any = model_->rowCount() > 0;
    const bool updates = !window_.viewOnly();
    if (change_)
        change_->setEnabled(any && updates);
    if (remove_)
        remove_->setEnabled(any && updates);
    if (insert_)
        insert_->setEnabled(updates);
    if (select_) {
        select_->setVisible(selecting_);
        select_->setEnabled(selecting_ && any);
        if (auto* push = qobject_cast<QPushButton*>(select_.data()))
            push->setDefault(selecting_ && any);
    }
}

bool BrowsePart::press(QAbstractButton* button)
{
    if (!button || !button->isEnabled() || !button->isVisibleTo(&window_))
        return false;
    button->click();
    return true;
}

bool BrowsePart::takeCurrent()
{
    const ListRow* row = current();
    if (!row)
        return false;
    file_.buffer() = row->row.record;
    file_.setCurrent(row->row.ref);
    file_.markSaved();
    return true;
}

void BrowsePart::linkToParent()
{
    DataContext& data = window_.context().data();
    for (const RangeLink& link : spec_.range) {
        const LayoutPtr parent = fileOfField(data.catalog(), link.parentField);
        if (parent)
            (void)file_.buffer().setValue(link.field, data.buffer(parent->label()).value(link.parentField));
    }
}

void BrowsePart::pressInsert()
{
    window_.takeValues();
    if (!spec_.range.isEmpty()) {
        // A child record starts linked to its parent; numbering then sees the link.
        file_.buffer().clear();
        linkToParent();
        window_.context().presetInsert(file_.label());
    }
    window_.run(spec_.form, Request::Insert, [this](Response r) { afterForm(r); });
}

void BrowsePart::afterForm(Response response)
{
    if (response != Response::Completed)
        reload();
    else if (headerSort_.active())
        applyHeaderSort(file_.current().id);
    else
        afterUpdate(file_.current().id, file_.buffer());
}

void BrowsePart::pressChange()
{
    window_.takeValues();
    if (!takeCurrent())
        return;
    // The form edits the record as the file holds it now.
    if (file_.reget() != Level::Benign) {
        reload();
        return;
    }
    window_.run(spec_.form, Request::Change, [this](Response r) { afterForm(r); });
}

void BrowsePart::pressDelete()
{
    window_.takeValues();
    if (!takeCurrent())
        return;
    const RecordBuffer where = file_.buffer();
    const long long id = file_.current().id;
    const long long place = current()->place;
    window_.run(spec_.form, Request::Delete, [this, where, id, place](Response r) {
        if (r != Response::Completed) {
            reload();
            return;
        }
        if (headerSort_.active()) {
            // The record at the deleted one's place in the sorted order.
            const ListRow at{Row{where, {id, 0}}, place};
            std::vector<ListRow> after;
            if (report(source_->read(Direction::Forward, &at, view_->visibleRows(), &after)))
                fill(std::move(after));
            return;
        }
        afterUpdate(id, where);
    });
}

// ---------------------------------------------------------------- editing in place

bool BrowsePart::editing() const { return rows_ && rows_->isOpen(); }

bool BrowsePart::leaveRow() { return !rows_ || rows_->leave(RowEditor::Leave::Ask); }

void BrowsePart::rowLeft(const RecordBuffer* written, long long id, bool changed)
{
    const bool waited = std::exchange(refreshWaiting_, false);
    if (waited && rangeCells() != range_)
        source_ = keyedSource();
    if (written) {
        (void)source_->prepare();
        afterUpdate(id, *written);
    } else if (changed || waited) {
        reload();
    }
}

void BrowsePart::insertInPlace()
{
    if (!leaveRow())
        return;
    window_.takeValues();
    // Linked to the parent before numbering, which may number within the link.
    file_.buffer().clear();
    linkToParent();
    if (file_.primeRecord(true) != Level::Benign)
        return;
    const long long id = file_.current().id;
    (void)source_->prepare();
    afterUpdate(id, file_.buffer());
    if (!highlight(id)) {
        // Not among the rows read (a read failed): the reservation is given back.
        (void)file_.cancelAutoInc();
        reload();
        return;
    }
    rows_->open(currentIndex(), true, 0);
}

void BrowsePart::changeInPlace()
{
    if (editing() && currentIndex() == rows_->row()) {
        rows_->focusColumn(startColumn_);
        return;
    }
    if (!leaveRow())
        return;
    window_.takeValues();
    if (!takeCurrent())
        return;
    // The row is edited as the file holds the record now.
    if (file_.reget() != Level::Benign) {
        reload();
        return;
    }
    model_->setRecord(currentIndex(), file_.buffer());
    rows_->open(currentIndex(), false, startColumn_);
}

void BrowsePart::deleteInPlace()
{
    window_.takeValues();
    if (editing() && rows_->isNew()) {
        // The new row's record is only a reservation: deleting it gives the reservation back.
        if (window_.context().reporter().raise(msg::ConfirmDelete) == Reply::Yes)
            (void)rows_->drop();
        else
            rows_->refocus();
        return;
    }
    if (editing()) {
        // The open row's record as it was read is the one deleted; what was typed goes with it.
        file_.buffer() = rows_->original();
        file_.setCurrent(rows_->ref());
        file_.markSaved();
    } else if (!takeCurrent()) {
        return;
    }
    const RecordBuffer where = file_.buffer();
    const long long id = file_.current().id;
    if (window_.context().data().relation(file_.label()).deleteRecord(true) != Level::Benign) {
        if (editing())
            rows_->refocus();
        else
            reload();
        return;
    }
    if (editing())
        rows_->close();
    afterUpdate(id, where);
}

void BrowsePart::pressSelect()
{
    if (!selecting_ || !leaveRow() || !takeCurrent())
        return;
    window_.finish(Response::Completed);
}

void BrowsePart::popup(const QPoint& globalPos)
{
    if (!menu_) {
        menu_ = new QMenu(QStringLiteral("Browse Actions"), view_);
        menu_->setObjectName(QStringLiteral("Browse Actions"));
    }
    menu_->clear();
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
    if (menu_->isEmpty())
        return;
    menu_->popup(globalPos);
}

// ---------------------------------------------------------------- events

bool BrowsePart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            QHeaderView* header = view_->horizontalHeader();
            // A drag of a column edge is a resize, not a click.
            const int section = header->logicalIndexAt(e->position().toPoint());
            if (e->button() == Qt::LeftButton && section >= 0 &&
                header->cursor().shape() != Qt::SplitHCursor)
                headerClicked(section, e->modifiers());
        }
        return false;
    }
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && editing()) {
            // A click on another row moves there once the open row is left.
            auto* e = static_cast<QMouseEvent*>(event);
            const QModelIndex at = view_->indexAt(e->position().toPoint());
            if (!at.isValid() || at.row() == rows_->row())
                return false;
            const long long id = model_->row(at.row())->id();
            if (leaveRow())
                highlight(id);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QModelIndex at = view_->indexAt(e->position().toPoint());
            if (!at.isValid())
                return true;
            // The row double-clicked is the one meant (found again by its record if leaving reloaded the list).
            const long long id = model_->row(at.row())->id();
            if ((editing() && at.row() != rows_->row() && !leaveRow()) || !highlight(id))
                return true;
            startColumn_ = at.column();
            selecting_ ? press(select_) : press(change_);
            startColumn_ = 0;
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            if (editing())
                return true;  // the list holds still under an open row
            auto* e = static_cast<QWheelEvent*>(event);
            const int notches = e->angleDelta().y() / 120;
            if (notches != 0)
                scrollRows(-3 * notches, false);
            return true;
        }
        return false;
    }
    if (locatorEntry_ && watched == locatorEntry_)
        return false;
    if (watched != view_)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        popup(e->globalPos());
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Up: moveCurrent(-1); return true;
    case Qt::Key_Down: moveCurrent(1); return true;
    case Qt::Key_PageUp: page(-1); return true;
    case Qt::Key_PageDown: page(1); return true;
    case Qt::Key_Home:
        if (leaveRow())
            loadFirst();
        return true;
    case Qt::Key_End:
        if (leaveRow())
            loadLast();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::ControlModifier) {
            if (spec_.updateKeys)
                press(change_);
            return true;
        }
        if (mods == Qt::ShiftModifier)
            return true;  // View: no list here has a View button
        return false;     // the window's default button
    case Qt::Key_Insert:
        if (spec_.updateKeys && mods == Qt::NoModifier)
            press(insert_);
        return true;
    case Qt::Key_Delete:
        if (spec_.updateKeys && mods == Qt::NoModifier)
            press(remove_);
        return true;
    case Qt::Key_Backspace: backspace(); return true;
    case Qt::Key_Menu: {
        const QRect r = view_->visualRect(view_->currentIndex());
        popup(view_->viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0)));
        return true;
    }
    default: break;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.front().isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        typed(text);
        return true;
    }
    return false;
}

}  // namespace corvell
