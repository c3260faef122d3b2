// BrowseView: the list control of a browse. It shows exactly the rows its model
// holds (one screenful read by the browse) with a scroll bar of its own whose
// thumb stands for an estimated place in the whole file (0 to 100), since the
// list never knows how many records there are. Columns come from the list
// format: widths, the cells' and headers' alignment and offsets (a "D" column
// lines its decimal points up), separators, and an icon column's icon in
// front of its text. The browse drives it; GUI thread only.
#pragma once

#include "framework/core/list_format.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class QFontMetrics;
class QScrollBar;

namespace corvell {

// Where the parts of one cell are drawn.
struct CellPlacement {
    QRect icon;                 // empty when the cell shows none
    QRect text;                 // the text is drawn in here...
    Qt::Alignment alignment;    // ...aligned so
};

// Places a cell's icon (`iconSize` square, in front of the text; 0 for none) and
// its `text` in `cell` by its column's alignment and offset. A decimal-aligned
// column puts the text's decimal point (or the end of a whole number) its offset
// from the cell's right edge.
CellPlacement placeCell(const ColumnSpec& column, const QRect& cell, const QFontMetrics& metrics,
                        const QString& text, int iconSize);
// The rectangle a header's text is drawn in: `section` moved by the header's offset
// from the edge its alignment names.
QRect placeHeaderText(const ColumnSpec& column, const QRect& section, qreal averageCharWidth);

// Draws every cell by its column: icon, text in place, separator line.
class BrowseDelegate : public QStyledItemDelegate {
public:
    BrowseDelegate(const ListFormat& format, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ListFormat& format_;
};

// The list's header: each header text placed by its alignment and offset.
class BrowseHeader final : public QHeaderView {
    Q_OBJECT
public:
    BrowseHeader(const ListFormat& format, QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    const ListFormat& format_;
};

class BrowseView : public QTableView {
    Q_OBJECT
public:
    BrowseView(const ListFormat& format, QWidget* parent = nullptr);

    const ListFormat& format() const { return format_; }
    // The thumb: 0 (top) to 100 (bottom).
    QScrollBar* thumb() const { return thumb_; }
    // How many rows fit the view's height (at least one).
    int visibleRows() const;
    int rowHeight() const;
    // Lays the columns out from the list format; call after the model is set.
    void applyFormat();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The number of rows that fit changed (the view was resized).
    void visibleRowsChanged(int rows);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override { return 0; }
    bool viewportEvent(QEvent* event) override;

private:
    void placeThumb();
    void checkRows();

    ListFormat format_;
    QScrollBar* thumb_;
    int lastRows_ = -1;
};

}  // namespace corvell
