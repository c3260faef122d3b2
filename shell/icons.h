// Icons drawn by the program itself: the application's crescent and the
// pictures of the frame's toolbar buttons. Drawn as vectors, sharp at any size.
#pragma once

#include <QIcon>
#include <QString>

namespace corvell::icons {

QIcon application();   // a crescent
// "invoice", "order", "accounts", "employee", "vendor", "company", "start"
QIcon toolbar(const QString& which);

}  // namespace corvell::icons
