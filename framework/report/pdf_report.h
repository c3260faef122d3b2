// Headless reports: a report run over a context's records with no window at
// all, its pages written straight to a PDF file. Tests and anything that needs
// a report's pages without the preview use it. Messages (No Records, file
// errors, a file that cannot be written) go through the context's reporter.
// One context, GUI thread.
#pragma once

#include "framework/report/report_definition.h"
#include "framework/report/report_pages.h"
#include "framework/report/report_run.h"

namespace corvell {

class DataContext;

struct HeadlessResult {
    ReportRun::State state = ReportRun::State::Failed;  // Done when the pages were produced
    ReportPages pages;                                   // empty unless Done
};

// Opens the definition's files in `data`, runs the report to its end and
// closes the files again. The buffers of files outside the view are read as
// the caller left them.
HeadlessResult runReport(DataContext& data, const ReportDefinition& definition);

// Runs the report and writes every page to `path`. Returns the run's state;
// Done only when the file was written (a write failure raises "Report Not Saved"
// and returns Failed). No file is written unless the report produced pages.
ReportRun::State printReportToPdf(DataContext& data, const ReportDefinition& definition, const QString& path,
                                  int* pageCount = nullptr);

// Writes `chosen` pages to `path`; a failure raises "Report Not Saved" through
// `messages` and returns false.
bool saveReportPdf(MessageSink& messages, const ReportPages& pages, const QList<int>& chosen, const QString& path);

}  // namespace corvell
