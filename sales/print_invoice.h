// PrintInvoice2: the printed invoice. The invoice form writes its record and
// runs it on its own context: the lines of the invoice in the form (INV:NO),
// in their file's record order, with the header amounts as stored on disk
// (through Invoice_Alias), the Customer record the form left in its buffer,
// and the first Company record, which the run reads itself. GUI thread only.
#pragma once

#include "framework/report/report_definition.h"
#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

// The report: view, filter, local values, per-line step and layout.
const ReportDefinition& invoiceReport();

// The procedure: its progress window, then the preview.
std::unique_ptr<WindowManager> makePrintInvoice2(ExecutionContext& context);

}  // namespace corvell
