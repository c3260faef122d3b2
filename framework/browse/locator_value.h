// What a locator's typed text stands for in the field it positions on: the
// text itself for a text field; for a number field the number it reads as,
// in the units the storage keeps (a DECIMAL(7,2) field keeps 5 as 500 units,
// so typing 5 finds 5.00, not 0.05). Text that reads as no number is zero.
// Pure functions: any context may call them.
#pragma once

#include "platform/decimal.h"
#include "platform/record_layout.h"

#include <QVariant>

namespace corvell {

// The typed text as a number (zero when it reads as none).
Decimal locatorNumber(const QString& text);
// The raw cell that column `column` of `layout` would hold for the typed text,
// for seeking in a key order: a number too large for the field stands for the
// field's end of the order.
QVariant locatorCell(const RecordLayout& layout, int column, const QString& text);

}  // namespace corvell
