// BrowseInvoice: every invoice, by number or by date with a locator on each
// tab, sorted by a clicked header, with Add, Open and Delete running
// UpdateInvoice. The Date column carries a check mark on invoices whose
// payment-type fields are filled (they come from elsewhere: no window here
// fills them).
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

class RecordBuffer;

const WindowDef& browseInvoiceWindow();
std::unique_ptr<WindowManager> makeBrowseInvoice(ExecutionContext& context);

// True when one of INV:PMT1TYPE to INV:PMT3TYPE is not blank: the row shows the check mark.
bool invoiceShowsCheckMark(const RecordBuffer& invoice);

}  // namespace corvell
