/*
 * Shows a long list of file rows one screenful at a time. FileListModel exposes only a window of
 * rows starting at `top_` and holding `count_` rows, while FileList owns that model and keeps the
 * absolute current row and the window's top. It also maps the view's 0 to 100 thumb to that top,
 * and turns keys, double clicks and wheel turns into moves or an `accepted` signal. Every change
 * goes through showRows, which resizes the model's window, places the current index and sets the
 * thumb.
 */
#include "shell/maintenance/file_list.h"

#include "framework/browse/browse_view.h"
#include "framework/browse/list_input.h"
#include "framework/browse/tick_icon.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace corvell {

// ---------------------------------------------------------------- the model

FileListModel::FileListModel(const QList<FileRow>& rows, const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), headers_(headers), tick_(tickIcon())
{
}

// Only the rows of the current window count, not the whole list.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Model rows are offsets from `top_`, so a row outside the window or past the list's end gives
    // nothing.
    if (!index.isValid() || index.row() >= count_ || top_ + index.row() >= rows_.size())
        return {};
    const FileRow& row = rows_[top_ + index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TagColumn: return QString();  // the tick alone shows the tag
        // Each column's text is cut to a fixed number of characters.
        case FileColumn: return row.fileDesc.left(40);
        case RecordsColumn: return row.fileRecords.left(10);
        case DiskNameColumn: return row.diskName.left(144);
        }
        return {};
    case Qt::DecorationRole:
        // The tick follows `tagIcon` being 1, while the spoken text and TaggedRole follow
        // `tagged`.
        return index.column() == TagColumn && row.tagIcon == 1 ? QVariant(tick_) : QVariant();
    case Qt::AccessibleTextRole:
        if (index.column() == TagColumn)
            return row.tagged ? tr("Tagged") : tr("Not tagged");
        return data(index, Qt::DisplayRole);
    case TaggedRole:
        return row.tagged;
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return {};
}

void FileListModel::show(int top, int count)
{
    // With 20 rows, top 15 and count 10, the count becomes 5; a top past the end gives 0.
    count = std::clamp(count, 0, std::max<int>(0, int(rows_.size()) - top));
    // An unchanged window only repaints its cells, for example after a tag changes; a reset, which
    // drops the view's current index, happens only when the window moved or resized.
    if (top == top_ && count == count_) {
        if (count_ > 0)
            emit dataChanged(index(0, 0), index(count_ - 1, ColumnCount - 1));
        return;
    }
    beginResetModel();
    top_ = top;
    count_ = count;
    endResetModel();
}

void FileListModel::rowChanged(int row)
{
    // `row` is absolute, so a row outside the window is ignored.
    if (row >= top_ && row < top_ + count_)
        emit dataChanged(index(row - top_, 0), index(row - top_, ColumnCount - 1));
}

// ---------------------------------------------------------------- the list

FileList::FileList(BrowseView* view, const QList<FileRow>& rows, QObject* parent)
    : QObject(parent), view_(view), rows_(rows)
{
    QStringList headers;
    for (const ColumnSpec& c : view_->format().columns)
        headers << c.header;
    model_ = new FileListModel(rows_, headers, this);
    view_->setModel(model_);
    view_->applyFormat();
    // The longest label is shown whole ("RRDEFNBANDCONTROLS" is wider than the designed column).
    int widest = 0;
    for (const FileRow& r : rows_)
        widest = std::max(widest, view_->fontMetrics().horizontalAdvance(r.fileDesc));
    QHeaderView* header = view_->horizontalHeader();
    // The column is only ever widened: the widest label, plus two average characters, plus 8
    // pixels.
    const int needed = widest + 2 * view_->fontMetrics().averageCharWidth() + 8;
    if (header->sectionSize(FileListModel::FileColumn) < needed)
        header->resizeSection(FileListModel::FileColumn, needed);
    // Room for half the files at once; the rest scroll.
    view_->setMinimumHeight(header->sizeHint().height() + 15 * view_->rowHeight() + 2 * view_->frameWidth() +
                            view_->horizontalScrollBar()->sizeHint().height());
    // Keys reach the view, but mouse and wheel events reach its viewport, so both are filtered.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    // A change in the number of visible rows, such as after a resize, clamps the top again.
    connect(view_, &BrowseView::visibleRowsChanged, this, [this] { scrollTo(top_); });
    connect(view_->thumb(), &QScrollBar::actionTriggered, this, [this](int) {
        // The thumb stands for the place of the screenful in the whole list.
        const int span = std::max(0, int(rows_.size()) - visible());
        // For 100 rows with 20 visible the span is 80, so a thumb at 50 puts row 40 on top; the
        // current row is then pulled into the new window.
        const int top = int(std::lround(view_->thumb()->sliderPosition() / 100.0 * span));
        scrollTo(top);
        setCurrent(std::clamp(current_, top_, top_ + visible() - 1));
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
        // `syncing_` skips the index changes that showRows makes itself, so only the user's moves
        // set `current_`.
        if (!syncing_ && now.isValid())
            current_ = model_->top() + now.row();
    });
    showRows();
}

int FileList::visible() const { return view_->visibleRows(); }

void FileList::refreshAll() { showRows(); }

void FileList::setCurrent(int row)
{
    if (rows_.isEmpty())
        return;
    // The window scrolls only when the current row leaves it: with 15 visible, top 0 and current
    // 20, the top becomes 6.
    current_ = std::clamp(row, 0, int(rows_.size()) - 1);
    if (current_ < top_)
        scrollTo(current_);
    else if (current_ >= top_ + visible())
        scrollTo(current_ - visible() + 1);
    else
        showRows();
}

void FileList::scrollTo(int top)
{
    // The top stops at rows minus visible, so the last screen is full: 100 rows with 15 visible
    // allow a top of at most 85.
    top_ = std::clamp(top, 0, std::max(0, int(rows_.size()) - visible()));
    showRows();
}

void FileList::showRows()
{
    syncing_ = true;
    model_->show(top_, visible());
    const int shown = current_ - top_;
    // A current row scrolled out of the window clears the selection rather than moving it.
    if (shown >= 0 && shown < model_->rowCount())
        view_->setCurrentIndex(model_->index(shown, FileListModel::FileColumn));
    else
        view_->clearSelection();
    const int span = int(rows_.size()) - visible();
    // This inverts the thumb mapping: top 40 of span 80 gives 50, and a list that fits whole gives
    // 0.
    view_->thumb()->setValue(span > 0 ? int(std::lround(100.0 * top_ / span)) : 0);
    syncing_ = false;
}

bool FileList::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != view_)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter, alone or from the keypad, accepts the current row; it is consumed even when the
        // list is empty.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!rows_.isEmpty())
                emit accepted(current_);
            return true;
        }
        // Page moves go by the number of visible rows; keys with no list action fall through to
        // the base filter.
        switch (keyAction(key->key(), key->modifiers(), key->text(), false)) {
        case ListAction::Up: setCurrent(current_ - 1); return true;
        case ListAction::Down: setCurrent(current_ + 1); return true;
        case ListAction::PageUp: setCurrent(current_ - visible()); return true;
        case ListAction::PageDown: setCurrent(current_ + visible()); return true;
        case ListAction::Home: setCurrent(0); return true;
        case ListAction::End: setCurrent(int(rows_.size()) - 1); return true;
        default: break;
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        if (watched != view_->viewport())
            break;
        const QModelIndex at = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A double click on a row makes it current and accepts it, while one on empty space is
        // swallowed.
        if (at.isValid()) {
            setCurrent(model_->top() + at.row());
            emit accepted(current_);
        }
        return true;
    }
    case QEvent::Wheel: {
        if (watched != view_->viewport())
            break;
        // The wheel moves only the window, never `current_`, so the selection may scroll out of
        // sight.
        scrollTo(top_ + wheelRows(static_cast<QWheelEvent*>(event)->angleDelta().y()));
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvell
