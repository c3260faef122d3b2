/*
 * Produces the display text of a value under a Picture. The public entry points sort the value
 * into a Decimal or a text: format(double) rounds a REAL through Decimal::fromDouble, and
 * formatVariant maps QVariant types. formatNumberAs or formatTextAs then dispatch on the picture
 * kind to the numeric, date, string and template writers. Numbers are written right to left into
 * fixed char16_t buffers, sized for the 18-digit bound that withinShownDigits checks. A value that
 * cannot be shown comes out as '#' across the width.
 */
#include "framework/core/picture_format.h"

#include "platform/day_date.h"

#include <QDate>

#include <algorithm>
#include <optional>

namespace corvell {

namespace {

QString overflow(const Picture& p) { return QString(p.width, u'#'); }

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

// Whether a value already at `scale` places has at most 18 digits. Compared
// with a bound at the same scale, which costs far less than Decimal::fits.
bool withinShownDigits(const Decimal& value, int scale)
{
    // Eighteen nines always fit a long long, so unitsAt and toLongLong stay in range after this
    // check.
    constexpr long long kLargest = 999'999'999'999'999'999LL;
    return value <= Decimal::fromUnits(kLargest, scale) && value >= Decimal::fromUnits(-kLargest, scale);
}

// The value as a long long when it is a whole number of at most 18 digits.
std::optional<long long> wholeNumber(const Decimal& d)
{
    // A value at scale 2 such as 5.00 is still whole; 5.50 is not and gets nullopt.
    if (d.scale() != 0 && d.rounded(0) != d)
        return std::nullopt;
    if (!withinShownDigits(d, 0))
        return std::nullopt;
    return d.toLongLong();
}

// The decimal digits of n >= 0, written so that they end at `end`; returns their start.
char16_t* writeDigits(char16_t* end, unsigned long long n)
{
    // The do/while writes "0" for n = 0 rather than nothing.
    do {
        *--end = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

QString formatNumber(const Decimal& value, const Picture& p)
{
    // Rounding comes first, so the digit bound and the zero test see the value as shown: 0.004
    // under two decimals becomes zero and shows blank with "B".
    const Decimal r = value.rounded(p.decimals);
    if (!withinShownDigits(r, p.decimals))
        return overflow(p);
    const long long units = r.unitsAt(p.decimals);
    if (units == 0 && p.blankWhenZero)
        return {};
    const bool negative = units < 0;
    // Negating through unsigned gives the right magnitude for every long long, the most negative
    // included.
    unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);

    // Written right to left: 18 digits, 18 decimals, 6 commas, point, sign and "$" fit.
    char16_t buffer[64];
    char16_t* const end = buffer + std::size(buffer);
    char16_t* pos = end;
    // Fraction digits are written first from the right; the integer loop below is a do/while, so
    // 0.5 still shows its leading "0".
    for (int i = 0; i < p.decimals; ++i) {
        *--pos = char16_t(u'0' + m % 10);
        m /= 10;
    }
    if (p.decimals > 0)
        *--pos = u'.';
    int written = 0;
    do {
        // A comma goes before every fourth, seventh and further digit counted from the point:
        // 1234567 becomes 1,234,567.
        if (p.grouping && written > 0 && written % 3 == 0)
            *--pos = u',';
        *--pos = char16_t(u'0' + m % 10);
        m /= 10;
        ++written;
    } while (m != 0);
    // Whatever the picture writes last stands nearest the digits.
    if (p.currencyFirst) {
        // With "$" first the minus is written first and so ends nearest the digits: -1234.5 under
        // "@n$-12.2" gives "$-1,234.50", 10 characters, after 2 blanks.
        if (negative)
            *--pos = u'-';
        if (p.currency)
            *--pos = u'$';
    } else {
        if (p.currency)
            *--pos = u'$';
        if (negative)
            *--pos = u'-';
    }
    const qsizetype length = end - pos;
    // Sign and "$" count toward the width; a text that does not fit shows '#' instead of being
    // cut.
    if (length > p.width)
        return overflow(p);
    QString out(p.width, u' ');
    // QString stores UTF-16, so the buffer's units copy straight into its data, right-aligned.
    std::copy(pos, end, reinterpret_cast<char16_t*>(out.data()) + (p.width - length));
    return out;
}

// Writes the last two decimal digits of n, zero-padded: 7 gives "07", 2025 gives "25".
void writeTwo(char16_t*& out, int n)
{
    *out++ = char16_t(u'0' + n / 10 % 10);
    *out++ = char16_t(u'0' + n % 10);
}

QString formatDate(const Decimal& day, const Picture& p)
{
    if (day.isZero())
        return {};
    const auto n = wholeNumber(day);
    // A fraction of a day or a negative day number is no date.
    if (!n || *n < 0)
        return overflow(p);
    const QDate date = daydate::toDate(*n);
    int year = 0, month = 0, dom = 0;
    date.getDate(&year, &month, &dom);
    // A year past 9999 needs more than the four digits @d2 writes.
    if (!date.isValid() || year > 9999)
        return overflow(p);
    char16_t buffer[10];
    char16_t* out = buffer;
    writeTwo(out, month);
    *out++ = u'/';
    writeTwo(out, dom);
    *out++ = u'/';
    // For 7 March 2025, @d1 writes "03/07/25"; @d2 writes the century 20 first, "03/07/2025".
    if (p.dateStyle == 2)
        writeTwo(out, year / 100);
    writeTwo(out, year % 100);
    return QString(reinterpret_cast<const QChar*>(buffer), out - buffer);
}

// The digits placed in the template from the right; `digits` holds ASCII digits only.
QString layoutPattern(QStringView digits, const Picture& p)
{
    if (digits.size() > p.digitPositions)
        return overflow(p);
    // all_of is also true for no digits, so an empty value shows blank under a "b" picture.
    if (p.blankWhenZero && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0'; }))
        return {};
    QString out(p.pattern.size(), Qt::Uninitialized);
    const qsizetype lead = p.digitPositions - digits.size();
    qsizetype k = 0;
    bool significant = false;
    for (qsizetype i = 0; i < p.pattern.size(); ++i) {
        const QChar c = p.pattern[i];
        if (!Picture::isDigitPosition(c)) {
            out[i] = c;
            continue;
        }
        // Positions before lead take a padding zero: "(<<<)###-####" with 5551234 has lead 3, the
        // three '<' get zeros shown blank, giving "(   )555-1234".
        const QChar d = k < lead ? QChar(u'0') : digits[k - lead];
        ++k;
        // After the first nonzero digit every '<' shows its digit, zeros included; a '#' always
        // shows its digit.
        significant = significant || d != u'0';
        out[i] = c == u'<' && !significant ? QChar(u' ') : d;
    }
    return out;
}

QString formatPatternNumber(const Decimal& number, const Picture& p)
{
    const auto n = wholeNumber(number);
    // Negative numbers and fractions have no digits to place in a template.
    if (!n || *n < 0)
        return overflow(p);
    char16_t buffer[20];
    char16_t* const end = buffer + std::size(buffer);
    const char16_t* start = writeDigits(end, static_cast<unsigned long long>(*n));
    return layoutPattern(QStringView(start, end), p);
}

QString formatPatternText(const QString& text, const Picture& p)
{
    const QStringView t = QStringView(text).trimmed();
    if (allDigits(t))  // also the empty text: no digits at all
        return layoutPattern(t, p);
    // Any other text, such as a key-in value stored with its literals, shows as stored, only
    // trimmed.
    return t.toString();
}

QString formatNumberAs(const Decimal& number, const Picture& p)
{
    switch (p.kind) {
    case Picture::Kind::Numeric:
        return formatNumber(number, p);
    case Picture::Kind::String: {
        QString text = plainText(number);
        return text.size() > p.width ? overflow(p) : text;
    }
    case Picture::Kind::Date:
        return formatDate(number, p);
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        return formatPatternNumber(number, p);
    }
    return {};
}

QString formatTextAs(const QString& text, const Picture& p)
{
    switch (p.kind) {
    case Picture::Kind::String:
        return text.size() > p.width ? text.left(p.width) : text;
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        return formatPatternText(text, p);
    case Picture::Kind::Numeric:
    case Picture::Kind::Date: {
        // A text field that holds a number or a day number as decimal text.
        const QStringView t = QStringView(text).trimmed();
        if (t.isEmpty())
            return formatNumberAs(Decimal(), p);
        const auto number = Decimal::parse(t);
        // Text that Decimal::parse cannot read shows '#'.
        return number ? formatNumberAs(*number, p) : overflow(p);
    }
    }
    return {};
}

}  // namespace

QString plainText(const Decimal& number)
{
    // Whole numbers within 18 digits take the quick path; they have no fraction zeros to strip.
    if (number.scale() == 0 && withinShownDigits(number, 0))
        return QString::number(number.toLongLong());
    QString text = number.toString();
    // Trailing fraction zeros, then a bare point, are dropped: 12.50 gives "12.5", 0.00 gives "0".
    if (number.scale() > 0) {
        qsizetype end = text.size();
        while (text[end - 1] == u'0')
            --end;
        if (text[end - 1] == u'.')
            --end;
        text.truncate(end);
    }
    return text;
}

QString format(const PictureValue& value, const Picture& picture)
{
    if (const auto* number = std::get_if<Decimal>(&value))
        return formatNumberAs(*number, picture);
    return formatTextAs(std::get<QString>(value), picture);
}

QString format(double value, const Picture& picture)
{
    // A REAL is rounded once, from the shortest text that reads back as it.
    const int scale = picture.kind == Picture::Kind::Numeric ? picture.decimals : Decimal::kMaxScale;
    // A numeric picture rounds straight to its decimals; other kinds keep up to kMaxScale places,
    // so a date or template later sees whether the value is whole.
    const auto number = Decimal::fromDouble(value, scale);
    return number ? formatNumberAs(*number, picture) : overflow(picture);
}

QString formatVariant(const QVariant& value, const Picture& picture)
{
    if (!value.isValid())
        return {};
    const QMetaType type = value.metaType();
    // Decimal is a custom metatype, so it is compared by type before the switch on built-in ids.
    if (type == QMetaType::fromType<Decimal>())
        return formatNumberAs(value.value<Decimal>(), picture);
    switch (type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return format(value.toDouble(), picture);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    // bool passes as 0 or 1 through toLongLong.
    case QMetaType::Bool:
        return formatNumberAs(Decimal::fromInt(value.toLongLong()), picture);
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // Unsigned values above the long long range cannot go through fromInt and show '#'.
        if (u > qulonglong(std::numeric_limits<long long>::max()))
            return overflow(picture);
        return formatNumberAs(Decimal::fromInt(static_cast<long long>(u)), picture);
    }
    case QMetaType::QDate:
        // A QDate becomes its day number: a date picture shows it as a date, a numeric picture as
        // the number.
        return formatNumberAs(Decimal::fromInt(daydate::fromDate(value.toDate())), picture);
    default:
        return formatTextAs(value.toString(), picture);
    }
}

}  // namespace corvell
