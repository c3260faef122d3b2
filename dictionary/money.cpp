#include "dictionary/money.h"

#include <cmath>

namespace corvell::money {

Decimal cents(const Decimal& amount)
{
    return amount.rounded(kPlaces);
}

Decimal fromReal(double value)
{
    return Decimal::fromDouble(value, kPlaces).value_or(Decimal::fromUnits(0, kPlaces));
}

double toReal(const Decimal& amount)
{
    // Through the cents' text, so the double is the one nearest the decimal
    // value and not a product of two rounded doubles.
    return cents(amount).toString().toDouble();
}

bool fits(const Decimal& amount, int digits)
{
    return amount.fits(digits, kPlaces);
}

QString Misfit::what() const
{
    return caption + u' ' + (amount.overflowed() ? QStringLiteral("(too large)") : amount.toString(kPlaces));
}

QString Misfit::range() const
{
    const QString largest = QString(digits - kPlaces, QLatin1Char('9')) + QStringLiteral(".99");
    return QStringLiteral("-%1 to %1").arg(largest);
}

QString Misfit::text() const
{
    return QStringLiteral("%1 does not fit: amounts run from %2.").arg(what(), range());
}

}  // namespace corvell::money
