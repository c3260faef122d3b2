// Money: the one rule for storing an amount. Every amount is computed in
// Decimal and brought to its field once, rounded half away from zero to two
// places. A DECIMAL(d,2) field holds the cents exactly; a REAL field holds the
// nearest binary value of the cents, which reads back as the same cents. An
// amount that does not fit its field is refused with a message naming it,
// never stored cut or wrapped.
#pragma once

#include "platform/decimal.h"

#include <QString>

namespace corvell::money {

inline constexpr int kPlaces = 2;
// A REAL field keeps cents exactly up to 15 significant digits.
inline constexpr int kRealDigits = 15;

// The amount rounded half away from zero to cents.
Decimal cents(const Decimal& amount);
// A money amount held in a REAL field, as the cents it stands for (0 for NaN or infinity).
Decimal fromReal(double value);
// The REAL value stored for an amount: the nearest double to its cents.
double toReal(const Decimal& amount);

// True when the amount, in cents, fits a field of `digits` digits (two of them
// decimals).
bool fits(const Decimal& amount, int digits);
// An amount refused because it does not fit its field.
struct Misfit {
    QString caption;   // what the amount is ("Extended")
    Decimal amount;
    int digits = 0;    // the field's digits, two of them decimals

    // "Extended 120000.00": the amount named.
    QString what() const;
    // "-99999.99 to 99999.99": what the field holds.
    QString range() const;
    // "Extended 120000.00 does not fit: amounts run from -99999.99 to 99999.99."
    QString text() const;
};

}  // namespace corvell::money
