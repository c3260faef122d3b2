// Decimal: exact signed decimal numbers for money, rates and quantities.
// A value is a mantissa of at most 38 digits and a scale (digits after the
// point); arithmetic never goes through floating point. A result that needs
// more digits is not wrapped: it is an overflowed value, which every later
// operation carries on and which fits no field. Storing to a DECIMAL(d,p)
// field rounds once, half away from zero, and refuses a value that needs more
// than d digits. Plain value type: any context may use it.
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
    // Most digits a value holds at its scale. A result is overflowed when it,
    // or a step on the way, needs more: two operands brought to one scale, an
    // exact product before it is rounded to kMaxScale, a dividend widened to
    // the quotient's scale.
    static constexpr int kMaxDigits = 38;

    Decimal() = default;  // zero, scale 0
    static Decimal fromInt(long long value);
    // units counted in 10^-scale: fromUnits(1234, 2) is 12.34. requires: 0 <= scale <= kMaxScale
    static Decimal fromUnits(long long units, int scale);
    // The double as the shortest text that reads back as it (what was typed,
    // or what a REAL field holds), exactly: "123.214999999996" stays so, to be
    // rounded once where it is stored. Fraction digits beyond kMaxScale are
    // dropped. nullopt for NaN, infinity or a magnitude beyond 10^18.
    static std::optional<Decimal> fromDouble(double value);
    // fromDouble(value) rounded half away from zero to `scale` places.
    static std::optional<Decimal> fromDouble(double value, int scale);
    // Plain decimal text: optional sign, digits, optional point and digits;
    // surrounding blanks allowed. nullopt for anything else.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(const char* text) { return parse(QString::fromLatin1(text)); }

    int scale() const { return scale_; }
    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return mantissa_ < 0; }
    // True for the result of an operation that needed more than kMaxDigits
    // digits, and for anything computed from such a result. An overflowed
    // value keeps only its sign: it is neither zero nor within any bound, it
    // orders below (negative) or above every other value, fits no field,
    // prints as "#" and converts to an infinite double.
    bool overflowed() const { return overflow_; }

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    // Quotient rounded half away from zero to `scale` places; nullopt on division by zero.
    // requires: 0 <= scale <= kMaxScale
    std::optional<Decimal> divided(const Decimal& divisor, int scale) const;

    // This value rounded half away from zero to `places` digits after the point.
    // requires: 0 <= places <= kMaxScale
    Decimal rounded(int places) const;
    // True when the value, rounded to `places`, has at most `digits` digits in
    // all; never for an overflowed value. requires: 0 <= places <= kMaxScale
    bool fits(int digits, int places) const;
    // The value rounded to `places` and counted in units of 10^-places.
    // requires: fits(18, places); beyond it the nearest long long is returned.
    long long unitsAt(int places) const;

    double toDouble() const;
    // Truncated toward zero. requires: the whole part fits a long long; beyond
    // it (and for an overflowed value) the nearest long long is returned.
    long long toLongLong() const;
    // Plain text with exactly scale() decimals ("-12.50"); no grouping, no exponent.
    QString toString() const;
    // Plain text rounded to `places` decimals.
    QString toString(int places) const { return rounded(places).toString(); }

    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

private:
    // requires: |mantissa| < 10^kMaxDigits
    Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
    static Decimal overflow(bool negative);
    static __int128 pow10(int n);   // requires: 0 <= n <= kMaxDigits
    Decimal withScale(int scale) const;  // requires: scale >= scale_; overflowed when it needs too many digits

    __int128 mantissa_ = 0;  // an overflowed value keeps only its sign here: -1 or 1
    int scale_ = 0;
    bool overflow_ = false;
};

}  // namespace corvell
