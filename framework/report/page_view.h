// PageView: the preview's page area. It shows the report's pages either as a
// grid of whole pages (across by down, each fitted to its cell) or one page
// at a zoom: fitted to the width of the view, or at a share of its printed
// size. It draws the page images as they are; it never reads records. GUI
// thread only.
#pragma once

#include "framework/report/report_pages.h"

#include <QScrollArea>

namespace corvell {

// Zoom values: a percentage, or one of these.
constexpr int kZoomTile = -2;       // as many whole pages as Across x Down
constexpr int kZoomPageWidth = -1;  // one page across the view's width

class PageCanvas;

class PageView final : public QScrollArea {
    Q_OBJECT
public:
    // requires: `pages` outlives the view and holds at least one page.
    PageView(const ReportPages& pages, QWidget* parent = nullptr);

    // Shows from page `first` (1-based) with `across` x `down` pages in a grid
    // (kZoomTile), or page `first` alone at `zoom`.
    void showPages(int first, int across, int down, int zoom);
    int first() const { return first_; }
    // The last page on view.
    int last() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PageCanvas;
    void relayout();
    // Where page `index` (0-based) goes on the canvas.
    QList<std::pair<int, QRectF>> placed() const;

    const ReportPages& pages_;
    PageCanvas* canvas_;
    int first_ = 1;
    int across_ = 1;
    int down_ = 1;
    int zoom_ = kZoomPageWidth;
};

}  // namespace corvell
