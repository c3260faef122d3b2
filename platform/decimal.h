// Decimal: exact signed decimal numbers for money, rates and quantities.
// A value is a mantissa and a scale (digits after the point); arithmetic never
// goes through floating point. Storing to a DECIMAL(d,p) field rounds once,
// half away from zero, and refuses a value that needs more than d digits.
// Plain value type: any context may use it.
#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

namespace corvell {

class Decimal {
public:
    // Largest scale kept by arithmetic; products beyond it are rounded.
    static constexpr int kMaxScale = 18;

    Decimal() = default;  // zero, scale 0
    static Decimal fromInt(long long value);
    // units counted in 10^-scale: fromUnits(1234, 2) is 12.34. requires: 0 <= scale <= kMaxScale
    static Decimal fromUnits(long long units, int scale);
    // The double rounded half away from zero to `scale` places; nullopt for NaN,
    // infinity or a magnitude beyond 10^18.
    static std::optional<Decimal> fromDouble(double value, int scale);
    // Plain decimal text: optional sign, digits, optional point and digits;
    // surrounding blanks allowed. nullopt for anything else.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(const char* text) { return parse(QString::fromLatin1(text)); }

    int scale() const { return scale_; }
    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return mantissa_ < 0; }

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    // Quotient rounded half away from zero to `scale` places; nullopt on division by zero.
    std::optional<Decimal> divided(const Decimal& divisor, int scale) const;

    // This value rounded half away from zero to `places` digits after the point.
    Decimal rounded(int places) const;
    // True when the value, rounded to `places`, has at most `digits` digits in all.
    bool fits(int digits, int places) const;
    // The value rounded to `places` and counted in units of 10^-places.
    long long unitsAt(int places) const;

    double toDouble() const;
    long long toLongLong() const;  // truncated toward zero
    // Plain text with exactly scale() decimals ("-12.50"); no grouping, no exponent.
    QString toString() const;
    // Plain text rounded to `places` decimals.
    QString toString(int places) const { return rounded(places).toString(); }

    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

private:
    Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
    static __int128 pow10(int n);
    Decimal withScale(int scale) const;  // requires: scale >= scale_

    __int128 mantissa_ = 0;
    int scale_ = 0;
};

}  // namespace corvell
