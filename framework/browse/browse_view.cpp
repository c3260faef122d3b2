/*
 * Draws one browse list and reports how many rows fit it. BrowseView is a table view that never
 * scrolls its rows: it shows whatever rows its model holds, keeps the built-in vertical scroll bar
 * off and places its own 0–100 thumb in a right-hand margin. It gives a BrowseHeader and a
 * BrowseDelegate references to its own money-adjusted copy of the list format, so the view must
 * outlive them; both are its children. The header draws each label and the delegate draws each
 * cell's icon, text and separator where placeCell and placeHeaderText put them. Every resize moves
 * the thumb and, when the number of rows that fit changes, emits visibleRowsChanged.
 */
#include "framework/browse/browse_view.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace corvell {

namespace {

constexpr int kDesignedRows = 10;  // rows a list shows at its designed size
constexpr int kIconGap = 3;        // between an icon and its text

// Icons are 16 px square, or the font's height when that is smaller: a 13 px font gets 13 px
// icons.
int iconSizeFor(const QFontMetrics& metrics) { return std::min(16, metrics.height()); }

// Money stands to the right in every list, whatever its format says: amounts
// are compared down the column, and a left-aligned one reads as text.
ListFormat moneyToTheRight(ListFormat format)
{
    // Money here means a numeric picture with a currency sign or with decimals, so a plain
    // whole-number count keeps its alignment. A header is moved only when it was left-aligned too,
    // so a centred caption stays centred.
    for (ColumnSpec& c : format.columns) {
        const bool money = c.picture.kind == Picture::Kind::Numeric && (c.picture.currency || c.picture.decimals > 0);
        if (money && c.alignment == ColumnAlignment::Left) {
            c.alignment = ColumnAlignment::Right;
            if (c.headerAlignment == ColumnAlignment::Left)
                c.headerAlignment = ColumnAlignment::Right;
        }
    }
    return format;
}

}  // namespace

CellPlacement placeCell(const ColumnSpec& column, const QRect& cell, const QFontMetrics& metrics,
                        const QString& text, int iconSize)
{
    CellPlacement out;
    QRect area = cell;
    // The icon sits 2 px in from the cell's left edge, centred vertically, and the text area
    // starts after it and the gap. For a cell at x 100 with a 16 px icon, the icon covers 102–117
    // and the text area starts at 121.
    if (iconSize > 0) {
        out.icon = QRect(cell.left() + 2, cell.top() + (cell.height() - iconSize) / 2, iconSize, iconSize);
        area.setLeft(out.icon.right() + 1 + kIconGap);
    }
    const int offset = columnPixels(column, metrics.averageCharWidth()).offset;
    switch (column.alignment) {
    case ColumnAlignment::Left:
        out.text = area.adjusted(offset, 0, 0, 0);
        out.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case ColumnAlignment::Right:
        // The offset is kept clear at the right edge: the text ends `offset` pixels before it.
        out.text = area.adjusted(0, 0, -offset, 0);
        out.alignment = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case ColumnAlignment::Center:
        out.text = area.translated(offset, 0);
        out.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        break;
    case ColumnAlignment::Decimal: {
        // The point stands `offset` from the right edge; the digits before it end there.
        const qsizetype point = text.indexOf(u'.');
        const int before = metrics.horizontalAdvance(point < 0 ? text : text.left(point));
        // The picture's decimals keep their room after the point: a rate's five places are never cut.
        const int decimals = column.picture.decimals;
        const int after = decimals > 0 ? metrics.horizontalAdvance(u'.' + QString(decimals, u'0')) : 0;
        // The point stands at least the decimals' width from the right edge. With the edge at 200,
        // offset 4 and ".00" 15 px wide, the point is at 185; "12" 20 px wide then starts at 165.
        // A number too wide is clamped to the area's left and cut on the right by the clip.
        const int pointX = std::min(cell.right() + 1 - offset, cell.right() + 1 - after);
        const int left = std::max(area.left(), pointX - before);
        // The width never goes negative when the start is clamped past the area's right edge.
        out.text = QRect(left, area.top(), std::max(0, area.right() + 1 - left), area.height());
        out.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    }
    }
    return out;
}

QRect placeHeaderText(const ColumnSpec& column, const QRect& section, qreal averageCharWidth)
{
    const int offset = columnPixels(column, averageCharWidth).headerOffset;
    switch (column.headerAlignment) {
    case ColumnAlignment::Left: return section.adjusted(offset, 0, 0, 0);
    case ColumnAlignment::Right:
    // A decimal-aligned header has no point to line up, so it is placed like a right-aligned one.
    case ColumnAlignment::Decimal: return section.adjusted(0, 0, -offset, 0);
    case ColumnAlignment::Center: return section.translated(offset, 0);
    }
    return section;
}

BrowseDelegate::BrowseDelegate(const ListFormat& format, QObject* parent)
    : QStyledItemDelegate(parent), format_(format)
{
}

void BrowseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int at = index.column();
    // A column beyond the format is drawn the style's default way.
    if (at < 0 || at >= int(format_.columns.size())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const ColumnSpec& column = format_.columns[size_t(at)];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    // The style draws the cell's background, selection and focus; the text and icon go where the column says.
    opt.text.clear();
    opt.icon = QIcon();
    // The feature flags go too, so the style neither paints nor makes room for the text and icon
    // drawn below.
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const int iconSize = column.icon ? iconSizeFor(opt.fontMetrics) : 0;
    const CellPlacement place = placeCell(column, option.rect, opt.fontMetrics, text, iconSize);
    painter->save();
    // The clip keeps long text and icons out of the neighbouring cells.
    painter->setClipRect(option.rect);
    if (!icon.isNull() && !place.icon.isEmpty()) {
        const QIcon::Mode mode = (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal;
        icon.paint(painter, place.icon, Qt::AlignCenter, mode);
    }
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // The pen follows the selection and enabled state, so the text matches the highlight the style
    // just drew.
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(place.text, int(place.alignment), text);
    painter->restore();
    // The separator is a line in the palette's Mid colour down the cell's right edge, drawn after
    // the clip is restored.
    if (column.separator) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
}

BrowseHeader::BrowseHeader(const ListFormat& format, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), format_(format)
{
}

void BrowseHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    if (logicalIndex < 0 || logicalIndex >= int(format_.columns.size())) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    // The per-section options carry the section's own text and state into both the section and its
    // label.
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The section itself, then its label where the list format puts it.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // Only the label's rectangle moves; the section keeps the whole rect.
    QStyleOptionHeader label = opt;
    label.rect = placeHeaderText(format_.columns[size_t(logicalIndex)], rect, fontMetrics().averageCharWidth());
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    painter->restore();
}

BrowseView::BrowseView(const ListFormat& format, QWidget* parent)
    : QTableView(parent), format_(moneyToTheRight(format)), thumb_(new QScrollBar(Qt::Vertical, this))
{
    setHorizontalHeader(new BrowseHeader(format_, this));
    setItemDelegate(new BrowseDelegate(format_, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Rows never scroll in the view: the thumb stands in for the scroll bar, in the margin
    // reserved at the end of the constructor.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height keeps visibleRows' division equal to the rows actually drawn.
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

// A 250 px viewport with 17 px rows fits 14 rows; a viewport shorter than one row still counts as
// one.
int BrowseView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

void BrowseView::applyFormat()
{
    const qreal charWidth = fontMetrics().averageCharWidth();
    QHeaderView* header = horizontalHeader();
    for (size_t c = 0; c < format_.columns.size(); ++c) {
        const ColumnSpec& column = format_.columns[c];
        const ColumnPixels px = columnPixels(column, charWidth);
        // Wide enough for the header text (with a sort marker) and for the
        // picture's whole text, so neither a caption nor a name nor a phone
        // number is cut: digits at a digit's width, letters at a little more
        // than the font's average (names mix capitals in).
        const int headerWidth = header->fontMetrics().horizontalAdvance(column.header + QStringLiteral("[+1]")) + 12;
        const int iconWidth = column.icon ? iconSizeFor(fontMetrics()) + 2 + kIconGap : 0;
        // With a picture width of 10 and a 7 px average character, a string column needs 84 px; a
        // numeric one takes the width of ten zeros.
        const int pictureWidth = column.picture.kind == Picture::Kind::String
                                     ? qRound(column.picture.width * charWidth * 1.2)
                                     : fontMetrics().horizontalAdvance(QString(column.picture.width, u'0'));
        const int textWidth = pictureWidth + px.offset + iconWidth + 12;
        // Each column takes the widest of its format's own width, its header and its text.
        header->resizeSection(int(c), std::max({px.width, headerWidth, textWidth}));
        header->setSectionResizeMode(int(c), column.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

QSize BrowseView::sizeHint() const
{
    // The hinted size is every column side by side plus the thumb and the frame, and the header
    // above ten rows.
    int width = thumb_->sizeHint().width() + 2 * frameWidth();
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        width += horizontalHeader()->sectionSize(c);
    const int height = horizontalHeader()->sizeHint().height() + kDesignedRows * rowHeight() + 2 * frameWidth();
    return {width, height};
}

QSize BrowseView::minimumSizeHint() const
{
    // The smallest usable size is four thumb widths across and three rows high under the header.
    return {thumb_->sizeHint().width() * 4, horizontalHeader()->sizeHint().height() + 3 * rowHeight()};
}

void BrowseView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The thumb is placed before the rows are counted, so it stands beside the resized viewport.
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
    // lastRows_ starts at -1, so the first check always emits the count.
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
    // The thumb stands just right of the viewport and runs the view's full inner height, beside
    // the header as well.
    thumb_->setGeometry(vp.right() + 1, frameWidth(), w, height() - 2 * frameWidth());
}

}  // namespace corvell
