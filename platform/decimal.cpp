#include "decimal.h"

#include <QLocale>
#include <cmath>

namespace corvell {

__int128 Decimal::pow10(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

Decimal Decimal::fromInt(long long value) { return Decimal(value, 0); }

Decimal Decimal::fromUnits(long long units, int scale) { return Decimal(units, scale); }

std::optional<Decimal> Decimal::fromDouble(double value, int scale)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e18 || scale < 0 || scale > kMaxScale)
        return std::nullopt;
    // The shortest text that reads back as the same double is what the user
    // typed or what a REAL field holds; rounding that text keeps 2.675 at 2.68.
    if (auto shortest = parse(QString::number(value, 'f', QLocale::FloatingPointShortest)))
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
    return Decimal(mantissa_ * pow10(scale - scale_), scale);
}

Decimal Decimal::operator-() const { return Decimal(-mantissa_, scale_); }

Decimal Decimal::operator+(const Decimal& other) const
{
    const int s = std::max(scale_, other.scale_);
    return Decimal(withScale(s).mantissa_ + other.withScale(s).mantissa_, s);
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator*(const Decimal& other) const
{
    Decimal product(mantissa_ * other.mantissa_, scale_ + other.scale_);
    return product.scale_ > kMaxScale ? product.rounded(kMaxScale) : product;
}

std::optional<Decimal> Decimal::divided(const Decimal& divisor, int scale) const
{
    if (divisor.mantissa_ == 0)
        return std::nullopt;
    // this / divisor = (m1 / 10^s1) / (m2 / 10^s2); compute one extra digit and round it.
    const int shift = scale + 1 + divisor.scale_ - scale_;
    __int128 numerator = mantissa_;
    __int128 denominator = divisor.mantissa_;
    if (shift >= 0)
        numerator *= pow10(shift);
    else
        denominator *= pow10(-shift);
    __int128 q = numerator / denominator;  // truncated, one digit too many
    const bool negative = q < 0;
    if (negative)
        q = -q;
    q = (q + 5) / 10;
    return Decimal(negative ? -q : q, scale);
}

Decimal Decimal::rounded(int places) const
{
    if (places >= scale_)
        return withScale(places);
    const __int128 divisor = pow10(scale_ - places);
    __int128 m = mantissa_ < 0 ? -mantissa_ : mantissa_;
    m = (m + divisor / 2) / divisor;  // half away from zero
    return Decimal(mantissa_ < 0 ? -m : m, places);
}

bool Decimal::fits(int digits, int places) const
{
    const Decimal r = rounded(places);
    const __int128 m = r.mantissa_ < 0 ? -r.mantissa_ : r.mantissa_;
    return m < pow10(digits);
}

long long Decimal::unitsAt(int places) const
{
    return static_cast<long long>(rounded(places).mantissa_);
}

double Decimal::toDouble() const
{
    // Through text, so that 0.1 becomes the double nearest to 0.1.
    return toString().toDouble();
}

long long Decimal::toLongLong() const
{
    return static_cast<long long>(mantissa_ / pow10(scale_));
}

QString Decimal::toString() const
{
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
    const int s = std::max(scale_, other.scale_);
    const __int128 a = withScale(s).mantissa_;
    const __int128 b = other.withScale(s).mantissa_;
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace corvell
