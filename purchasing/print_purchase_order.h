// PrintPurchaseOrder2: the printed purchase order. The purchase-order form
// writes its record and runs it on its own context: the lines of the order in
// the form (PUR:ORDERNO), in their file's record order, with the order's
// header and footer as stored on disk (through PurHeadAlias), its vendor, and
// the first Company record, which the run reads itself. GUI thread only.
#pragma once

#include "framework/report/report_definition.h"
#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

// The report: view, filter, local values, per-line step and layout.
const ReportDefinition& purchaseOrderReport();

// The procedure: its progress window, then the preview.
std::unique_ptr<WindowManager> makePrintPurchaseOrder2(ExecutionContext& context);

}  // namespace corvell
