// The vendor windows: BrowseVendors lists vendors by id or by name with
// incremental locators on the characters typed into the list (the name
// locator compares without regard to case, as buyers type) and runs
// UpdateVendor for its updates; opened for selection it is the purchase-order
// form's vendor lookup. UpdateVendor is the standard form; the file manager
// proposes the next vendor id. GUI thread only.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& browseVendorsWindow();
const WindowDef& updateVendorWindow();

std::unique_ptr<WindowManager> makeBrowseVendors(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdateVendor(ExecutionContext& context);

}  // namespace corvell
