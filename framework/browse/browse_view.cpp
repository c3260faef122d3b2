#include "framework/browse/browse_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace corvell {

namespace {
constexpr int kDesignedRows = 10;  // rows a list shows at its designed size
}

BrowseDelegate::BrowseDelegate(const ListFormat& format, QObject* parent)
    : QStyledItemDelegate(parent), format_(format)
{
}

void BrowseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const int at = index.column();
    if (at >= 0 && at < int(format_.columns.size())) {
        const ColumnSpec& column = format_.columns[size_t(at)];
        const ColumnPixels px = columnPixels(column, opt.fontMetrics.averageCharWidth());
        // The offset moves the text away from the edge its alignment names.
        switch (column.alignment) {
        case ColumnAlignment::Left: opt.rect.adjust(px.offset, 0, 0, 0); break;
        case ColumnAlignment::Right:
        case ColumnAlignment::Decimal: opt.rect.adjust(0, 0, -px.offset, 0); break;
        case ColumnAlignment::Center: opt.rect.translate(px.offset, 0); break;
        }
        QStyledItemDelegate::paint(painter, opt, index);
        if (column.separator) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
        return;
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

BrowseView::BrowseView(const ListFormat& format, QWidget* parent)
    : QTableView(parent), format_(format), thumb_(new QScrollBar(Qt::Vertical, this))
{
    setItemDelegate(new BrowseDelegate(format_, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight());
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setStretchLastSection(false);
    thumb_->setRange(0, 100);
    thumb_->setPageStep(10);
    thumb_->setSingleStep(1);
    thumb_->setFocusPolicy(Qt::NoFocus);
    thumb_->setObjectName(QStringLiteral("thumb"));
    setViewportMargins(0, 0, thumb_->sizeHint().width(), 0);
}

int BrowseView::rowHeight() const { return fontMetrics().height() + 4; }

int BrowseView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

void BrowseView::applyFormat()
{
    const qreal charWidth = fontMetrics().averageCharWidth();
    QHeaderView* header = horizontalHeader();
    for (size_t c = 0; c < format_.columns.size(); ++c) {
        const ColumnSpec& column = format_.columns[c];
        const ColumnPixels px = columnPixels(column, charWidth);
        // Wide enough for the header text (with a sort marker) and for a short
        // picture's whole text, so neither a caption nor a phone number is cut.
        const int headerWidth = header->fontMetrics().horizontalAdvance(column.header + QStringLiteral("[+1]")) + 12;
        const int textWidth = fontMetrics().horizontalAdvance(QString(std::min(column.picture.width, 12), u'0')) +
                              px.offset + 12;
        header->resizeSection(int(c), std::max({px.width, headerWidth, textWidth}));
        header->setSectionResizeMode(int(c), column.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

QSize BrowseView::sizeHint() const
{
    int width = thumb_->sizeHint().width() + 2 * frameWidth();
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        width += horizontalHeader()->sectionSize(c);
    const int height = horizontalHeader()->sizeHint().height() + kDesignedRows * rowHeight() + 2 * frameWidth();
    return {width, height};
}

QSize BrowseView::minimumSizeHint() const
{
    return {thumb_->sizeHint().width() * 4, horizontalHeader()->sizeHint().height() + 3 * rowHeight()};
}

void BrowseView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeThumb();
    checkRows();
}

bool BrowseView::viewportEvent(QEvent* event)
{
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        checkRows();  // a horizontal scroll bar coming or going changes the rows that fit
    return handled;
}

void BrowseView::checkRows()
{
    const int rows = visibleRows();
    if (rows != lastRows_) {
        lastRows_ = rows;
        emit visibleRowsChanged(rows);
    }
}

void BrowseView::scrollContentsBy(int dx, int dy)
{
    // Rows never scroll inside the view: the browse reads the rows to show instead.
    QTableView::scrollContentsBy(dx, 0);
    Q_UNUSED(dy);
}

void BrowseView::placeThumb()
{
    const QRect vp = viewport()->geometry();
    const int w = thumb_->sizeHint().width();
    thumb_->setGeometry(vp.right() + 1, frameWidth(), w, height() - 2 * frameWidth());
}

}  // namespace corvell
