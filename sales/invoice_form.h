// UpdateInvoice: the form on which an invoice is written: header, customer
// and employee lookups, the line list (UpdateInvItem), the payments typed in
// place, notes and the Charges block, kept equal to the invoice's stored lines
// and payments by the calculations of invoice_calculations.h. The invoice
// number is read-only: the file manager numbers it, and lines and payments
// are saved against it while the form is open.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& updateInvoiceWindow();
std::unique_ptr<WindowManager> makeUpdateInvoice(ExecutionContext& context);

}  // namespace corvell
