/*
 * Runs a report with no window and saves its pages to PDF. runReport opens the definition's files
 * through OpenFiles, drives a ReportRun until it stops reading, and takes its pages only when the
 * run is Done. The files close when OpenFiles goes out of scope, after the run is over.
 * saveReportPdf turns a writePdf failure into a Report Not Saved message, and printReportToPdf
 * chains the two.
 */
#include "framework/report/pdf_report.h"

#include "framework/core/message_table.h"
#include "dictionary/data_context.h"
#include "dictionary/relation_manager.h"

#include <QFileInfo>

#include <limits>

namespace corvell {

namespace {


// The definition's files, open while it lives.
class OpenFiles {
public:
    OpenFiles(DataContext& data, const QStringList& labels) : data_(data)
    {
        for (const QString& label : labels) {
            // Stops at the first file that does not open Benign. Only the files opened so far are
            // recorded, so the destructor closes those and no others.
            if (data_.relation(label).open() != Level::Benign) {
                ok_ = false;
                return;
            }
            opened_ << label;
        }
    }
    ~OpenFiles()
    {
        for (const QString& label : std::as_const(opened_))
            data_.relation(label).close();
    }
    bool ok() const { return ok_; }

private:
    DataContext& data_;
    QStringList opened_;
    bool ok_ = true;
};

}  // namespace

HeadlessResult runReport(DataContext& data, const ReportDefinition& definition)
{
    HeadlessResult result;
    OpenFiles files(data, definition.files());
    // A file that would not open leaves the default Failed state and no pages.
    if (!files.ok())
        return result;
    ReportRun run(data, definition);
    run.start();
    while (run.state() == ReportRun::State::Reading)
        run.step(std::numeric_limits<int>::max());
    result.state = run.state();
    if (result.state == ReportRun::State::Done)
        result.pages = run.takePages();
    return result;
}

bool saveReportPdf(MessageSink& messages, const ReportPages& pages, const QList<int>& chosen, const QString& path)
{
    QString why;
    if (writePdf(pages, chosen, path, &why))
        return true;
    ErrorContext& e = messages.errorContext();
    // The error context is cleared first, so only the file's name, without its folder, goes with
    // the message.
    e = ErrorContext{};
    e.file = QFileInfo(path).fileName();
    messages.raise(msg::ReportNotSaved, why);
    return false;
}

ReportRun::State printReportToPdf(DataContext& data, const ReportDefinition& definition, const QString& path,
                                  int* pageCount)
{
    HeadlessResult result = runReport(data, definition);
    if (pageCount)
        *pageCount = result.pages.count();
    if (result.state != ReportRun::State::Done)
        return result.state;
    return saveReportPdf(data.messages(), result.pages, result.pages.all(), path) ? ReportRun::State::Done
                                                                                  : ReportRun::State::Failed;
}

}  // namespace corvell
