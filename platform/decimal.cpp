#include "decimal.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace corvell {

namespace {

constexpr __int128 power10(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Every mantissa stays below this in magnitude, so negating or halving-and-adding
// one never leaves the 128 bits.
constexpr __int128 kLimit = power10(Decimal::kMaxDigits);

bool inRange(__int128 m) { return m < kLimit && m > -kLimit; }

// a * b, or nullopt when the product needs more than kMaxDigits digits.
std::optional<__int128> times(__int128 a, __int128 b)
{
    __int128 r = 0;
    if (__builtin_mul_overflow(a, b, &r) || !inRange(r))
        return std::nullopt;
    return r;
}

std::optional<__int128> plus(__int128 a, __int128 b)
{
    __int128 r = 0;
    if (__builtin_add_overflow(a, b, &r) || !inRange(r))
        return std::nullopt;
    return r;
}

// m * 10^by (by >= 0), or nullopt when that needs too many digits.
std::optional<__int128> scaledUp(__int128 m, int by)
{
    if (m == 0)
        return __int128(0);
    if (by > Decimal::kMaxDigits)
        return std::nullopt;
    return times(m, power10(by));
}

long long clamped(__int128 m)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    return m > kMax ? kMax : m < kMin ? kMin : static_cast<long long>(m);
}

}  // namespace

__int128 Decimal::pow10(int n) { return power10(n); }

Decimal Decimal::overflow(bool negative)
{
    Decimal d(negative ? -1 : 1, 0);
    d.overflow_ = true;
    return d;
}

Decimal Decimal::fromInt(long long value) { return Decimal(value, 0); }

Decimal Decimal::fromUnits(long long units, int scale) { return Decimal(units, scale); }

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e18)
        return std::nullopt;
    // The shortest text that reads back as the same double is what the user
    // typed or what a REAL field holds; rounding that text keeps 2.675 at 2.68.
    return parse(QString::number(value, 'f', QLocale::FloatingPointShortest));
}

std::optional<Decimal> Decimal::fromDouble(double value, int scale)
{
    if (scale < 0 || scale > kMaxScale)
        return std::nullopt;
    if (auto shortest = fromDouble(value))
        return shortest->rounded(scale);
    return std::nullopt;
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    __int128 mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool sawDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        sawDigit = true;
        if (digits >= 36 || (point && scale >= kMaxScale)) {
            // Beyond what any field holds: further fraction digits are dropped.
            if (point)
                continue;
            return std::nullopt;
        }
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        if (mantissa != 0 || point)
            ++digits;
        if (point)
            ++scale;
    }
    if (!sawDigit)
        return std::nullopt;  // "-" or "." alone
    return Decimal(negative ? -mantissa : mantissa, scale);
}

Decimal Decimal::withScale(int scale) const
{
    if (overflow_)
        return *this;
    const std::optional<__int128> m = scaledUp(mantissa_, scale - scale_);
    return m ? Decimal(*m, scale) : overflow(isNegative());
}

Decimal Decimal::operator-() const
{
    Decimal d(-mantissa_, scale_);
    d.overflow_ = overflow_;
    return d;
}

Decimal Decimal::operator+(const Decimal& other) const
{
    if (overflow_)
        return *this;
    if (other.overflow_)
        return other;
    const int s = std::max(scale_, other.scale_);
    const Decimal a = withScale(s);
    const Decimal b = other.withScale(s);
    // At most one side is rescaled; when it overflows, it outweighs the other.
    if (a.overflow_)
        return a;
    if (b.overflow_)
        return b;
    const std::optional<__int128> sum = plus(a.mantissa_, b.mantissa_);
    return sum ? Decimal(*sum, s) : overflow(a.isNegative());  // only like signs overflow
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator*(const Decimal& other) const
{
    const bool negative = isNegative() != other.isNegative() && !isZero() && !other.isZero();
    if (overflow_ || other.overflow_)
        return overflow(negative);
    const std::optional<__int128> m = times(mantissa_, other.mantissa_);
    if (!m)
        return overflow(negative);
    Decimal product(*m, scale_ + other.scale_);
    return product.scale_ > kMaxScale ? product.rounded(kMaxScale) : product;
}

std::optional<Decimal> Decimal::divided(const Decimal& divisor, int scale) const
{
    if (divisor.mantissa_ == 0)
        return std::nullopt;
    const bool negative = isNegative() != divisor.isNegative() && !isZero();
    if (overflow_ || divisor.overflow_)
        return overflow(negative);
    // this / divisor = (m1 / 10^s1) / (m2 / 10^s2); compute one extra digit and round it.
    const int shift = scale + 1 + divisor.scale_ - scale_;
    __int128 numerator = mantissa_;
    __int128 denominator = divisor.mantissa_;
    if (shift >= 0) {
        const std::optional<__int128> n = scaledUp(numerator, shift);
        if (!n)
            return overflow(negative);
        numerator = *n;
    } else {
        const std::optional<__int128> d = scaledUp(denominator, -shift);
        if (!d)
            return Decimal(0, scale);  // the divisor outweighs any numerator: less than half a unit
        denominator = *d;
    }
    __int128 q = numerator / denominator;  // truncated, one digit too many
    if (q < 0)
        q = -q;
    q = (q + 5) / 10;
    return Decimal(negative ? -q : q, scale);
}

Decimal Decimal::rounded(int places) const
{
    if (overflow_)
        return *this;
    if (places >= scale_)
        return withScale(places);
    const __int128 divisor = pow10(scale_ - places);
    __int128 m = mantissa_ < 0 ? -mantissa_ : mantissa_;
    m = (m + divisor / 2) / divisor;  // half away from zero; below 1.5 * 10^38, so no wrap
    return Decimal(mantissa_ < 0 ? -m : m, places);
}

bool Decimal::fits(int digits, int places) const
{
    const Decimal r = rounded(places);
    if (r.overflow_)
        return false;
    if (digits >= kMaxDigits)
        return true;
    const __int128 m = r.mantissa_ < 0 ? -r.mantissa_ : r.mantissa_;
    return m < pow10(std::max(digits, 0));
}

long long Decimal::unitsAt(int places) const
{
    const Decimal r = rounded(places);
    return clamped(r.overflow_ ? (r.isNegative() ? -kLimit : kLimit) : r.mantissa_);
}

double Decimal::toDouble() const
{
    if (overflow_)
        return isNegative() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Through text, so that 0.1 becomes the double nearest to 0.1.
    return toString().toDouble();
}

long long Decimal::toLongLong() const
{
    if (overflow_)
        return clamped(isNegative() ? -kLimit : kLimit);
    return clamped(mantissa_ / pow10(scale_));
}

QString Decimal::toString() const
{
    if (overflow_)
        return QStringLiteral("#");
    __int128 m = mantissa_ < 0 ? -mantissa_ : mantissa_;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (scale_ > 0) {
        if (digits.size() <= scale_)
            digits.prepend(QString(scale_ - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale_, u'.');
    }
    if (mantissa_ < 0)
        digits.prepend(u'-');
    return digits;
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const
{
    // An overflowed value stands beyond every other on its side of zero.
    const auto rank = [](const Decimal& d) { return d.overflow_ ? (d.isNegative() ? -1 : 1) : 0; };
    if (overflow_ || other.overflow_)
        return rank(*this) <=> rank(other);
    const int s = std::max(scale_, other.scale_);
    const Decimal a = withScale(s);
    const Decimal b = other.withScale(s);
    // The side whose rescaling overflows is the larger in magnitude.
    if (a.overflow_)
        return a.isNegative() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (b.overflow_)
        return b.isNegative() ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.mantissa_ <=> b.mantissa_;
}

}  // namespace corvell
