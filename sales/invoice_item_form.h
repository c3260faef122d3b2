// UpdateInvItem: one line of an invoice. Quantity and Price re-price the line,
// the two "Do Not Tax" boxes zero or recompute their tax, and opening re-prices
// the taxes at the company's current rates. An amount that does not fit its
// field is refused and the line keeps what it had.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& updateInvItemWindow();
std::unique_ptr<WindowManager> makeUpdateInvItem(ExecutionContext& context);

}  // namespace corvell
