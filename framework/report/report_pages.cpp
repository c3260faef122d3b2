/*
 * Replays recorded page images onto any paint device and writes chosen pages to a PDF file.
 * paintPage maps the sheet's thousandths of an inch onto a target rectangle and undoes the
 * resolution scaling that replaying a page image applies. writePdf checks the page numbers, sizes
 * every PDF page to the sheet, and calls paintPage once per chosen page in the order given.
 */
#include "framework/report/report_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace corvell {

// An empty report gives an empty list.
QList<int> ReportPages::all() const
{
    QList<int> numbers;
    numbers.reserve(count());
    for (int i = 1; i <= count(); ++i)
        numbers << i;
    return numbers;
}

void paintPage(QPainter& painter, const ReportPages& pages, int index, const QRectF& target)
{
    // requires: 0 <= index < pages.count(); writePdf checks its 1-based numbers and subtracts one
    // before calling.
    const QPicture& page = pages.pages[size_t(index)];
    // Replaying a page image scales it by the device's resolution over the
    // image's own; the scale set here takes that back out, so one thousandth
    // of an inch lands where `target` puts it on any device.
    const QPaintDevice* device = painter.device();
    // Without a device (a painter not begun), the image's own resolution is used, so the
    // correction factor below is 1.
    const qreal dpiX = device ? device->logicalDpiX() : page.logicalDpiX();
    const qreal dpiY = device ? device->logicalDpiY() : page.logicalDpiY();
    // save/restore leaves the caller's transform as it was.
    painter.save();
    painter.translate(target.topLeft());
    // For an 8500-wide sheet on the 1200 dpi PDF writer, the target is 10200 pixels wide, so 10200
    // / 8500 = 1.2 pixels per thousandth of an inch, before the resolution correction.
    painter.scale(target.width() / pages.sheet.width() * page.logicalDpiX() / dpiX,
                  target.height() / pages.sheet.height() * page.logicalDpiY() / dpiY);
    painter.drawPicture(0, 0, page);
    painter.restore();
}

bool writePdf(const ReportPages& pages, const QList<int>& chosen, const QString& path, QString* error)
{
    for (int n : chosen) {
        // Every number is checked before the writer is made, so a bad choice writes nothing.
        if (n < 1 || n > pages.count()) {
            *error = QStringLiteral("the report has no page %1").arg(n);
            return false;
        }
    }
    // An empty list passes the range loop, so it is rejected separately.
    if (chosen.isEmpty()) {
        *error = QStringLiteral("no page was chosen");
        return false;
    }
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Corvell"));
    writer.setResolution(1200);
    // The page is the sheet in inches (8500 x 11000 gives 8.5 x 11) with no margins, so
    // writer.width() and height() span the whole sheet.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pages.sheet) / 1000.0, QPageSize::Inch),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Inch));
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("the file cannot be opened for writing");
        return false;
    }
    const QRectF sheet(0, 0, writer.width(), writer.height());
    bool first = true;
    for (int n : chosen) {
        // The writer already has its first page after begin(); a new page is only added between
        // chosen pages.
        if (!first)
            writer.newPage();
        first = false;
        paintPage(painter, pages, n - 1, sheet);
    }
    // A failed end or a zero-length file counts as an incomplete write, and the file is removed.
    if (!painter.end() || QFileInfo(path).size() == 0) {
        QFile::remove(path);
        *error = QStringLiteral("the file could not be written completely");
        return false;
    }
    return true;
}

}  // namespace corvell
