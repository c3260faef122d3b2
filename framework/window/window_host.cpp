/*
 * Each window is its own frame; release hides it and deletes it later.
 */
#include "framework/window/window_host.h"

#include <QWidget>

namespace corvell {

QWidget* TopLevelHost::adopt(QWidget* window) { return window; }

void TopLevelHost::release(QWidget* window)
{
    window->hide();
    window->deleteLater();
}

}  // namespace corvell
