// The purchase-order windows: BrowsePurchOrds lists orders by number or by
// vendor; UpdatePurHead writes one order (header, ship-to block, the line list,
// the totals) and prints it; UpdatePurItems edits one line and computes its
// amounts. The last vendor id entered in any order form becomes the vendor of
// the next new order of the run; the program's services keep it
// (ProgramServices::lastVendorId). GUI thread only.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& browsePurchOrdsWindow();
const WindowDef& updatePurHeadWindow();
const WindowDef& updatePurItemsWindow();

std::unique_ptr<WindowManager> makeBrowsePurchOrds(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdatePurHead(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdatePurItems(ExecutionContext& context);

}  // namespace corvell
