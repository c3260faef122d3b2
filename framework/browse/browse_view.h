// BrowseView: the list control of a browse. It shows exactly the rows its model
// holds (one screenful read by the browse) with a scroll bar of its own whose
// thumb stands for an estimated place in the whole file (0 to 100), since the
// list never knows how many records there are. Columns come from the list
// format. The browse drives it; GUI thread only.
#pragma once

#include "framework/core/list_format.h"

#include <QStyledItemDelegate>
#include <QTableView>

class QScrollBar;

namespace corvell {

// Draws every cell with its column's offset and separator line.
class BrowseDelegate : public QStyledItemDelegate {
public:
    BrowseDelegate(const ListFormat& format, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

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
