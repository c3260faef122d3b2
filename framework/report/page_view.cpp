/*
 * Draws the preview's pages. PageView sizes its canvas for the zoom, and placed() works out which
 * page goes in which rectangle. PageCanvas, a friend of the view, paints those rectangles whenever
 * it repaints. showPages and resizeEvent both go through relayout, which only resizes the canvas
 * and asks for a repaint. placed() is worked out again from the canvas size on each paint. Sheet
 * sizes are taken as thousandths of an inch, as the percentage zoom's conversion through the
 * screen's dots per inch shows.
 */
#include "framework/report/page_view.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace corvell {

namespace {

constexpr int kGap = 12;   // pixels between pages and around them

}  // namespace

class PageCanvas final : public QWidget {
public:
    explicit PageCanvas(PageView* view) : QWidget(view), view_(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Pages outside the area being repainted are skipped. Each drawn page gets a dark shadow
        // offset by 3 pixels, a white sheet, and a clip so its image cannot spill onto its
        // neighbours.
        for (const auto& [index, rect] : view_->placed()) {
            if (!rect.intersects(event->rect()))
                continue;
            painter.fillRect(rect.translated(3, 3), QColor(64, 64, 64));
            painter.fillRect(rect, Qt::white);
            painter.save();
            painter.setClipRect(rect);
            paintPage(painter, view_->pages_, index, rect);
            painter.restore();
        }
    }

private:
    PageView* view_;
};

PageView::PageView(const ReportPages& pages, QWidget* parent)
    : QScrollArea(parent), pages_(pages), canvas_(new PageCanvas(this))
{
    setObjectName(QStringLiteral("PageView"));
    setWidget(canvas_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void PageView::showPages(int first, int across, int down, int zoom)
{
    // first stays within 1 to the page count, even for an empty report: the max keeps the clamp's
    // range valid.
    first = std::clamp(first, 1, std::max(1, pages_.count()));
    across = std::max(1, across);
    down = std::max(1, down);
    // Another page or layout starts at its top; the same one stays where it was scrolled to.
    const bool moved = first != first_ || across != across_ || down != down_ || zoom != zoom_;
    first_ = first;
    across_ = across;
    down_ = down;
    zoom_ = zoom;
    relayout();
    if (moved) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
}

int PageView::last() const
{
    if (zoom_ != kZoomTile)
        return first_;
    // Tiled, the last page is the grid's last cell or the report's last page, whichever is lower:
    // first 5, 2 x 2, 6 pages gives min(6, 8) = 6.
    return std::min(pages_.count(), first_ + across_ * down_ - 1);
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void PageView::relayout()
{
    const QSize room = viewport()->size();
    const qreal aspect = qreal(pages_.sheet.height()) / pages_.sheet.width();
    QSize size;
    if (zoom_ == kZoomTile) {
        // Tiled, the canvas is exactly the viewport, so no scroll bars appear and placed() shrinks
        // the pages to fit.
        size = room;
    } else if (zoom_ == kZoomPageWidth) {
        // The page fills the width; the vertical scroll bar is allowed for.
        const int width = std::max(50, room.width() - 2 * kGap - verticalScrollBar()->sizeHint().width());
        size = QSize(width + 2 * kGap, int(width * aspect) + 2 * kGap);
    } else {
        // Pixels per inch at this zoom. For example, 8500 thousandths wide at 96 dpi and 100%
        // gives 816 pixels, plus the gaps.
        const qreal inch = logicalDpiX() * zoom_ / 100.0;
        size = QSize(int(pages_.sheet.width() / 1000.0 * inch) + 2 * kGap,
                     int(pages_.sheet.height() / 1000.0 * inch) + 2 * kGap);
    }
    canvas_->resize(size.expandedTo(QSize(1, 1)));
    canvas_->update();
}

QList<std::pair<int, QRectF>> PageView::placed() const
{
    QList<std::pair<int, QRectF>> out;
    const QRectF area = QRectF(canvas_->rect()).adjusted(kGap, kGap, -kGap, -kGap);
    const qreal aspect = qreal(pages_.sheet.height()) / pages_.sheet.width();
    if (zoom_ != kZoomTile) {
        // The one page spans the inner width. At a percentage, that width is the scaled sheet
        // width set in relayout.
        out.append({first_ - 1, QRectF(area.left(), area.top(), area.width(), area.width() * aspect)});
        return out;
    }
    // Each page as large as its cell allows, centred in it.
    const qreal cellW = (area.width() - (across_ - 1) * kGap) / across_;
    const qreal cellH = (area.height() - (down_ - 1) * kGap) / down_;
    // Takes whichever fit is narrower. Area 600 x 800, 2 across, 1 down, aspect 11000/8500: cellW
    // is 294, cellH is 800, so w = min(294, 618) = 294 and h is about 380.
    const qreal w = std::max<qreal>(1, std::min(cellW, cellH / aspect));
    const qreal h = w * aspect;
    for (int i = 0; i < across_ * down_; ++i) {
        const int index = first_ - 1 + i;
        // Cells past the report's last page stay empty.
        if (index >= pages_.count())
            break;
        const int row = i / across_, col = i % across_;
        const QPointF cell(area.left() + col * (cellW + kGap), area.top() + row * (cellH + kGap));
        out.append({index, QRectF(cell.x() + (cellW - w) / 2, cell.y() + (cellH - h) / 2, w, h)});
    }
    return out;
}

}  // namespace corvell
