// How report previews reach the printer and the two dialogs around printing
// and saving. The printer is the one chosen in Printer Setup, which the
// program's services keep for every context. The dialogs
// are seams: tests install their own, and the defaults open Qt's dialogs
// window-modal and answer through a continuation, never a nested event loop.
// GUI thread only.
#pragma once

#include "framework/report/report_pages.h"

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace corvell {

class ExecutionContext;

struct PrinterAccess {
    // The current printer for windows of `context`; never null.
    std::function<QPrinter*(ExecutionContext& context)> printer;
    // Shows the print dialog for `printer` over `parent`; `done(true)` goes on to print.
    std::function<void(QPrinter& printer, QWidget* parent, std::function<void(bool accepted)> done)> askPrint;
    // Asks for the PDF file to save to, offering `suggestion`; `done` receives
    // the chosen path, or an empty text when the user cancelled.
    std::function<void(QWidget* parent, const QString& suggestion, std::function<void(const QString& path)> done)>
        askSaveFile;
};

// The process's printer access. Replace members to wire the program's printer
// or, in tests, to answer the dialogs.
PrinterAccess& printerAccess();
// The access as start-up finds it: the process's own printer and Qt's dialogs.
PrinterAccess defaultPrinterAccess();

// A printer for one print job, set up as `setup` (the printer chosen in
// Printer Setup): its print dialog changes the job, never the program's printer.
std::shared_ptr<QPrinter> printerForJob(const QPrinter& setup);

// The user's documents folder, where Save As proposes its file; the home
// folder where there is none.
QString documentsFolder();

// Sends the pages numbered in `chosen` (1-based, in order) to `printer`, each
// fitted to its paper. False, with the reason in `error`, when the printer
// cannot be started or fails; nothing is then claimed as printed.
bool printPages(QPrinter& printer, const ReportPages& pages, const QList<int>& chosen, const QString& title,
                QString* error);

}  // namespace corvell
