// ReportDefinition: everything a report procedure supplies to a report run:
// its view, the files it opens without reading, its local values, its
// per-record step and its layout. A report declares one as a constant; runs
// read it and never change it. Plain data: any context may read it.
#pragma once

#include "framework/report/report_layout.h"
#include "framework/report/report_values.h"
#include "framework/report/report_view.h"

#include <functional>

namespace corvell {

struct ReportDefinition {
    // The report procedure's name ("PrintInvoice2"): messages name it and its
    // progress window keeps its position under it.
    QString procedure;
    ReportView view;
    // Files opened for the run but never read by it: the report prints what
    // the calling window left in their buffers ("Company").
    QStringList otherFiles;
    // Files whose first record, in file order, the run reads into its buffer
    // before the first record of the view (blank when the file has none), and
    // gives back as the caller left it at the end: the company whose name and
    // address head the page, whatever the calling window read. Opened with the others.
    QStringList firstRecordOf;
    QList<ReportLocal> locals;
    // Run for each record that passes the filter, after the joins and before
    // the record's bands print: sets the local values from the buffers. May be empty.
    std::function<void(ReportValues&)> perRecord;
    // The printed document's name, from the first record printed: the print
    // job's name and the file Save As offers ("Invoice 1024"). May be empty:
    // the procedure's name stands in.
    std::function<QString(ReportValues&)> documentName;
    ReportLayout layout;

    // Every file the run opens: the view's files, then the others.
    QStringList files() const
    {
        QStringList labels{view.primary};
        for (const ViewJoin& j : view.joins)
            labels << j.file;
        for (const QStringList* others : {&otherFiles, &firstRecordOf})
            for (const QString& f : *others)
                if (!labels.contains(f, Qt::CaseInsensitive))
                    labels << f;
        return labels;
    }
};

}  // namespace corvell
