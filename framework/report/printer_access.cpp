/*
 * Gives report previews their printer, the print and Save As dialogs, and the routine that paints
 * chosen pages onto a printer. `printerAccess` holds a process-wide `PrinterAccess` whose members
 * start as the defaults built here and may be replaced. Both default dialogs are opened on the
 * heap, delete themselves on close, and answer through the caller's continuation once they finish.
 * `printerForJob` copies the Printer Setup printer into a separate job printer. `printPages`
 * checks the chosen numbers, fits each sheet to the paper and reports any failure as text.
 */
#include "framework/report/printer_access.h"

#include "framework/window/execution_context.h"
#include "framework/window/program_services.h"

#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace corvell {

PrinterAccess defaultPrinterAccess()
{
    PrinterAccess access;
    // The printer chosen in Printer Setup, kept by the program's services.
    access.printer = [](ExecutionContext& context) { return &context.services().printer(); };
    access.askPrint = [](QPrinter& printer, QWidget* parent, std::function<void(bool)> done) {
        // The dialog outlives this lambda; `open()` returns at once, and `done` runs from the
        // `finished` connection, so the caller must not block waiting for it.
        auto* dialog = new QPrintDialog(&printer, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The pages are chosen in the preview ("Pages to Print"), not here.
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
        dialog->open();
    };
    access.askSaveFile = [](QWidget* parent, const QString& suggestion, std::function<void(const QString&)> done) {
        auto* dialog = new QFileDialog(parent, QStringLiteral("Save the report"), suggestion,
                                       QStringLiteral("PDF files (*.pdf)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        // Both connections share one continuation; `std::exchange` empties it on the first call,
        // so `done` runs at most once, whichever signal comes first.
        auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(done));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& path) {
            auto call = std::exchange(*shared, {});
            if (call)
                call(path);
        });
        QObject::connect(dialog, &QDialog::rejected, dialog, [shared] {
            auto call = std::exchange(*shared, {});
            if (call)
                call(QString());
        });
        dialog->open();
    };
    return access;
}

std::shared_ptr<QPrinter> printerForJob(const QPrinter& setup)
{
    // A fresh high-resolution printer takes the Setup printer's choices, so changes in the print
    // dialog stay on this job.
    auto job = std::make_shared<QPrinter>(QPrinter::HighResolution);
    job->setOutputFormat(setup.outputFormat());
    // The printer name is copied only for native printing; for PDF output the output file name
    // carries the destination.
    if (setup.outputFormat() == QPrinter::NativeFormat)
        job->setPrinterName(setup.printerName());
    job->setOutputFileName(setup.outputFileName());
    job->setPageLayout(setup.pageLayout());
    job->setCopyCount(setup.copyCount());
    job->setCollateCopies(setup.collateCopies());
    job->setColorMode(setup.colorMode());
    job->setDuplex(setup.duplex());
    job->setPageOrder(setup.pageOrder());
    job->setPaperSource(setup.paperSource());
    return job;
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

PrinterAccess& printerAccess()
{
    // Built on first use and kept for the process; members replaced later stay replaced.
    static PrinterAccess access = defaultPrinterAccess();
    return access;
}

bool printPages(QPrinter& printer, const ReportPages& pages, const QList<int>& chosen, const QString& title,
                QString* error)
{
    // Both checks run before the painter begins, so a bad list never starts a job or leaves a
    // blank page.
    if (chosen.isEmpty()) {
        *error = QStringLiteral("no page was chosen.");
        return false;
    }
    for (int n : chosen)
        if (n < 1 || n > pages.count()) {
            *error = QStringLiteral("the report has no page %1.").arg(n);
            return false;
        }
    printer.setDocName(title);
    // Full-page mode puts the origin at the paper's corner rather than the printable area,
    // matching the `paper` rectangle below.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = printer.printerName().isEmpty()
                     ? QStringLiteral("no printer could be started.")
                     : QStringLiteral("the printer %1 could not be started.").arg(printer.printerName());
        return false;
    }
    // Each sheet fitted to the paper, keeping its shape, from the paper's top-left corner.
    const QRectF paper(0, 0, printer.width(), printer.height());
    // The smaller ratio keeps the sheet's shape. With paper 4800 by 6600 and a sheet 850 by 1100,
    // the ratios are 5.647 and 6, so the scale is 5.647 and the target is 4800 by about 6212.
    const qreal scale = std::min(paper.width() / pages.sheet.width(), paper.height() / pages.sheet.height());
    const QRectF target(0, 0, pages.sheet.width() * scale, pages.sheet.height() * scale);
    bool first = true;
    for (int n : chosen) {
        // `newPage` is called only between pages; calling it before the first would put a blank
        // sheet in front.
        if (!first && !printer.newPage()) {
            painter.end();
            *error = QStringLiteral("the printer stopped before page %1.").arg(n);
            return false;
        }
        first = false;
        // Chosen numbers are 1-based, while `paintPage` takes a 0-based index.
        paintPage(painter, pages, n - 1, target);
    }
    // A printer may fail only when the job ends, so both `end` and the printer's state are
    // checked.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        *error = QStringLiteral("the printer reported an error.");
        return false;
    }
    return true;
}

}  // namespace corvell
