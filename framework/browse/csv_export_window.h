// CsvExportWindow: the "Exporting..." window of a list written to a CSV file:
// its thermometer, how many records are written, and Cancel. On each tick of
// its timer it writes the next slice of the list, so this window (and every
// other) stays responsive; when the last record is written the file is put in
// place and the window ends "completed". Cancel, or a failure (raised as
// "List Not Exported" or, for a read, "Record Retrieval Error"), ends it
// "cancelled" with no file written. Opened in the context of the list it
// exports. GUI thread only.
//
// csvExportAccess() is the seam around it: the file dialog, and how the work
// is sliced (tests answer the dialog and slow the slices down).
#pragma once

#include "framework/browse/csv_export.h"
#include "framework/window/window_manager.h"

#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace corvell {

class FileManager;

struct CsvExportAccess {
    // Asks for the file to write, offering `suggestion`; `done` receives the
    // chosen path, or an empty text when the user cancelled.
    std::function<void(QWidget* parent, const QString& suggestion, std::function<void(const QString& path)> done)>
        askFile;
    int intervalMs = 0;       // between two slices (0: as soon as the events waiting are handled)
    int budgetMs = 50;        // a slice writes records for about this long at most
    int recordsPerSlice = 0;  // 0: as many as the budget allows; n: exactly n records a slice
};

// The process's access; replace members in tests.
CsvExportAccess& csvExportAccess();
// The access as start-up finds it: Qt's file dialog, slices of 50 ms.
CsvExportAccess defaultCsvExportAccess();

// Writes one slice of `job` by `access`'s pacing; the state after it.
CsvExport::State writeSlice(CsvExport& job, const CsvExportAccess& access);
// Raises the message for a failed `job`: a read failure as `file`'s, a write failure as "List Not Exported".
void reportExportFailure(FileManager& file, const CsvExport& job);

class CsvExportWindow final : public WindowManager {
    Q_OBJECT
public:
    // `job`: started, with records left to write, reading through `file` (the list's).
    CsvExportWindow(ExecutionContext& context, FileManager& file, std::unique_ptr<CsvExport> job);
    ~CsvExportWindow() override;

    static const WindowDef& definition();

protected:
    bool openRecord() override;
    bool mayClose(Response response) override;

private:
    void tick();
    void showProgress();

    FileManager& file_;
    std::unique_ptr<CsvExport> job_;
    QTimer timer_;
    QProgressBar* thermometer_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace corvell
