// The company windows: BrowseCompany lists the company records in storage
// order and only changes them (no insert, no delete, no update keys);
// UpdateCompany edits the address, phones, the two tax-rate fractions (a rate
// of 1 or more is refused) and the invoice fees.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& browseCompanyWindow();
const WindowDef& updateCompanyWindow();

std::unique_ptr<WindowManager> makeBrowseCompany(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdateCompany(ExecutionContext& context);

}  // namespace corvell
