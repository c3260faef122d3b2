// The employee windows: BrowseEmployee lists employees by last name with a
// first-letter locator and runs UpdateEmployee for its updates; opened for
// selection it is the invoice form's employee lookup. UpdateEmployee is the
// standard form, with Enter moving on like Tab.
#pragma once

#include "framework/window/window_manager.h"

#include <memory>

namespace corvell {

const WindowDef& browseEmployeeWindow();
const WindowDef& updateEmployeeWindow();

std::unique_ptr<WindowManager> makeBrowseEmployee(ExecutionContext& context);
std::unique_ptr<WindowManager> makeUpdateEmployee(ExecutionContext& context);

}  // namespace corvell
