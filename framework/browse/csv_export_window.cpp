/*
 * Runs a CsvExport from the GUI thread. The access object supplies the save dialog and the pacing,
 * and writeSlice runs one counted or timed slice of the job. CsvExportWindow's timer, started in
 * openRecord, calls tick() to run a slice and refresh the thermometer and count until the job
 * leaves Writing. mayClose stops the timer and cancels the job; cancel does nothing once the job
 * is Done. A failure is reported through reportExportFailure before the window finishes Cancelled.
 */
#include "framework/browse/csv_export_window.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "framework/core/message_table.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

namespace corvell {

namespace {

// Records written between two looks at the clock while a slice has time left.
constexpr int kRecordsPerLook = 100;

}  // namespace

CsvExportAccess defaultCsvExportAccess()
{
    CsvExportAccess access;
    access.askFile = [](QWidget* parent, const QString& suggestion, std::function<void(const QString&)> done) {
        auto* dialog = new QFileDialog(parent, QStringLiteral("Export to CSV"), suggestion,
                                       QStringLiteral("CSV files (*.csv)"));
        // The dialog deletes itself when closed, so no owner has to free it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        // Both connections share one callback, and std::exchange empties it on first use, so done
        // runs at most once even if fileSelected and rejected both fire.
        auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(done));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& path) {
            if (auto call = std::exchange(*shared, {}))
                call(path);
        });
        QObject::connect(dialog, &QDialog::rejected, dialog, [shared] {
            if (auto call = std::exchange(*shared, {}))
                call(QString());
        });
        dialog->open();
    };
    return access;
}

CsvExportAccess& csvExportAccess()
{
    // Built on the first call; tests change its members in place and every later slice sees the
    // change.
    static CsvExportAccess access = defaultCsvExportAccess();
    return access;
}

CsvExport::State writeSlice(CsvExport& job, const CsvExportAccess& access)
{
    // A fixed count per slice ignores the time budget. Otherwise groups of kRecordsPerLook records
    // are written until the budget runs out or the job stops writing. Because of the do-while, a
    // budget of 0 still writes one group of 100.
    if (access.recordsPerSlice > 0)
        return job.step(access.recordsPerSlice);
    QElapsedTimer clock;
    clock.start();
    CsvExport::State state;
    do
        state = job.step(kRecordsPerLook);
    while (state == CsvExport::State::Writing && clock.elapsed() < access.budgetMs);
    return state;
}

void reportExportFailure(FileManager& file, const CsvExport& job)
{
    // A read failure is reported as the file manager's own status. A write failure instead clears
    // the error context and fills in only the export file's name before raising.
    if (!job.readFailure().ok()) {
        (void)file.report(msg::RetrievalError, job.readFailure());
        return;
    }
    MessageSink& messages = file.context().messages();
    ErrorContext& e = messages.errorContext();
    e = ErrorContext{};
    e.file = QFileInfo(job.path()).fileName();
    messages.raise(msg::ListNotExported, job.writeError());
}

const WindowDef& CsvExportWindow::definition()
{
    static const WindowDef def{
        QStringLiteral("Exporting..."), false, false,
        {
            {ControlKind::Text, QStringLiteral("?EXPORT:COUNT"), QStringLiteral("0 records written"), {}, {}, {}, {}, {}},
            {ControlKind::Button, QStringLiteral("?EXPORT:CANCEL"), QStringLiteral("Cancel"), {}, {}, {}, {}, {}},
        }};
    return def;
}

CsvExportWindow::CsvExportWindow(ExecutionContext& context, FileManager& file, std::unique_ptr<CsvExport> job)
    : WindowManager(context, QStringLiteral("ExportToCsv"), definition()), file_(file), job_(std::move(job))
{
    // The thermometer comes first; the window builder has no progress bar.
    thermometer_ = new QProgressBar(this);
    thermometer_->setObjectName(QStringLiteral("EXPORT:THERMOMETER"));
    thermometer_->setRange(0, 100);
    thermometer_->setTextVisible(false);
    thermometer_->setMinimumWidth(260);
    // Under a layout other than a box layout, the bar is not placed.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(0, thermometer_);
    count_ = control<QLabel>(QStringLiteral("EXPORT:COUNT"));
    count_->setAlignment(Qt::AlignCenter);
    addCloseControl(QStringLiteral("EXPORT:CANCEL"), Response::Cancelled);
    connect(&timer_, &QTimer::timeout, this, &CsvExportWindow::tick);
    // showProgress reads job_, so the constructor needs a non-null job.
    showProgress();
}

CsvExportWindow::~CsvExportWindow() = default;

bool CsvExportWindow::openRecord()
{
    timer_.start(csvExportAccess().intervalMs);
    return true;
}

bool CsvExportWindow::mayClose(Response response)
{
    Q_UNUSED(response);
    timer_.stop();
    if (job_)
        job_->cancel();  // nothing when it is done: the file is in place
    return true;
}

void CsvExportWindow::tick()
{
    // finished() stops a timeout that arrives after the window has already ended from running more
    // of the job.
    if (finished() || !job_)
        return;
    const CsvExport::State state = writeSlice(*job_, csvExportAccess());
    showProgress();
    switch (state) {
    case CsvExport::State::Writing:
        return;
    case CsvExport::State::Done:
        timer_.stop();
        finish(Response::Completed);
        return;
    case CsvExport::State::Failed:
        timer_.stop();
        reportExportFailure(file_, *job_);
        finish(Response::Cancelled);
        return;
    case CsvExport::State::Cancelled:
        timer_.stop();
        finish(Response::Cancelled);
        return;
    }
}

void CsvExportWindow::showProgress()
{
    // The fraction is scaled to 0 to 100 and truncated. For example, 0.999 shows 99 until
    // finishFile sets the fraction to 1.
    thermometer_->setValue(int(job_->fraction() * 100));
    count_->setText(QStringLiteral("%1 records written").arg(QLocale().toString(job_->written())));
}

}  // namespace corvell
