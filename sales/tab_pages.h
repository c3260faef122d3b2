// Shows, under a sheet of tabs, only the controls of the tab that is current:
// the window builder lays every control out once, and the tabs choose.
#pragma once

#include <QList>
#include <QStringList>

namespace corvell {

class WindowManager;

// `pages[i]`: object names of the controls of tab i (their prompts follow them).
void bindTabPages(WindowManager& window, const QString& sheet, QList<QStringList> pages);

}  // namespace corvell
