// The thumb estimate: a key value mapped to a number so that a scroll-thumb
// position can be turned into a key value and back. Numbers map to themselves;
// a text maps its first four characters as digits in base 96 over the
// printable characters (letters folded when the key ignores case), which keeps
// the mapping monotonic in the key's order. Pure functions.
#pragma once

#include <QString>
#include <QVariant>

namespace corvell::thumb {

// The number a stored key cell stands for (a text or a number).
double valueOf(const QVariant& cell, bool nocase);
// The text whose value is `value` (a seek position for text keys).
QString textAt(double value);
// Where `value` lies between `low` and `high`, 0 to 1.
double fraction(double low, double high, double value);

}  // namespace corvell::thumb
