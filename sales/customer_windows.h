// The customer windows: BrowseCustomer (the accounts, four sort tabs with
// their locators, Select only when opened for selection), SelectCustomer (the
// invoice form's customer lookup, without update buttons) and UpdateCustomer
// (the account in three tabs, its invoices oldest first opening UpdateInvoice).
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& browseCustomerWindow();
const WindowDef& selectCustomerWindow();
const WindowDef& updateCustomerWindow();

std::unique_ptr<WindowManager> makeBrowseCustomer(ExecutionContext& context);
std::unique_ptr<WindowManager> makeSelectCustomer(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdateCustomer(ExecutionContext& context);

}  // namespace corvell
