// ReportPages: the pages a report run produced, as page images drawn once in
// thousandths of an inch from the sheet's top-left corner. The preview, the
// printer and a PDF file all replay the same images; none draws the report
// again. The pages hold what was drawn, never the records. GUI thread only
// (page images are painter recordings).
#pragma once

#include <QList>
#include <QPicture>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;
class QRectF;

namespace corvell {

struct ReportPages {
    QSize sheet{8500, 11000};        // the sheet, thousandths of an inch
    std::vector<QPicture> pages;     // first page first

    int count() const { return int(pages.size()); }
    bool empty() const { return pages.empty(); }
    // Every page number, 1 to count().
    QList<int> all() const;
};

// Replays page `index` (0-based) so that the whole sheet fills `target`, in the
// painter's current coordinates (device pixels of whatever it paints on).
void paintPage(QPainter& painter, const ReportPages& pages, int index, const QRectF& target);

// Writes the pages numbered in `chosen` (1-based, in that order) to a PDF file
// at `path`, one sheet each, replacing any file there. False, with the reason
// in `error`, when the file cannot be written; a partly written file is removed.
bool writePdf(const ReportPages& pages, const QList<int>& chosen, const QString& path, QString* error);

}  // namespace corvell
