// The tick mark a list shows in an icon column (a tagged file, an invoice
// that carries payment types): drawn here, so the program ships no image for it.
#pragma once

#include <QColor>
#include <QIcon>

namespace corvell {

// The tick's colour: what a list draws it in.
inline constexpr QRgb kTickColor = 0xff1e8c1e;

QIcon tickIcon();

}  // namespace corvell
