/*
 * Turns typed text into the value to store, the reverse of the formatting in picture_format. parse
 * dispatches on the picture kind to one reader per kind. Each reader answers a ParseResult
 * carrying either the value or the first ParseError found. numberFor stores a number as a Decimal
 * or as its plain text, depending on the field's Holds. The numeric reader checks width by
 * formatting the candidate and looking for the '#' fill, so entry keeps the display's limits;
 * describe and describeRefusal turn an error into the user's sentence.
 */
#include "framework/core/picture_parse.h"

#include "platform/day_date.h"

#include <QDate>

#include <algorithm>

namespace corvell {

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool allDigits(QStringView s) { return std::all_of(s.begin(), s.end(), isAsciiDigit); }

// The value is an empty QString with no meaning; callers test ok() first.
ParseResult rejected(ParseError error) { return ParseResult{QString(), error}; }

ParseResult numberFor(const Decimal& number, Holds holds)
{
    if (holds == Holds::Number)
        return ParseResult{number};
    return ParseResult{plainText(number)};
}

// The typed number, before rounding: signs and "$" in front, commas in their places.
ParseResult readNumeric(QStringView t, const Picture& p)
{
    qsizetype i = 0;
    bool minus = false;
    bool currency = false;
    // One minus and, only when the picture has a currency sign, one "$", in either order: "-$12"
    // and "$-12" both read as -12.
    for (; i < t.size(); ++i) {
        if (t[i] == u'$' && p.currency && !currency)
            currency = true;
        else if (t[i] == u'-' && !minus)
            minus = true;
        else
            break;
    }
    QString plain;
    plain.reserve(t.size() + 1);
    // plain gathers what Decimal::parse reads: sign, digits and point, without "$" and commas.
    if (minus)
        plain += u'-';
    int digits = 0;
    int group = 0;           // digits since the last comma
    bool grouped = false;    // a comma was seen
    // Commas count only when the picture groups; the first group needs 1 to 3 digits and later
    // ones exactly 3, so "1234,567" fails on 4 digits and ",567" on none.
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            plain += c;
            ++digits;
            ++group;
        } else if (c == u',' && p.grouping) {
            // "1,234" or "12,345,678": never "12,34", which may mean 12.34.
            if (group == 0 || group > 3 || (grouped && group != 3))
                return rejected(ParseError::NotANumber);
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    // The last group needs three digits too: "12,34" passes the comma test but fails here.
    if (grouped && group != 3)
        return rejected(ParseError::NotANumber);
    // The point may end the text: "12." reads as 12.
    if (i < t.size() && t[i] == u'.') {
        plain += u'.';
        for (++i; i < t.size() && isAsciiDigit(t[i]); ++i) {
            plain += t[i];
            ++digits;
        }
    }
    // A trailing sign or any other character is refused, as is a text with no digit, such as "-"
    // alone.
    if (i != t.size() || digits == 0)
        return rejected(ParseError::NotANumber);
    const auto number = Decimal::parse(plain);
    if (!number)
        return rejected(ParseError::TooWide);  // more digits than any field holds
    return ParseResult{*number};
}

ParseResult parseNumeric(QStringView text, const Picture& p, Holds holds)
{
    const QStringView t = text.trimmed();
    Decimal number;
    if (!t.isEmpty()) {
        ParseResult typed = readNumeric(t, p);
        if (!typed.ok())
            return typed;
        number = std::get<Decimal>(typed.value);
    }
    // Rounding must not change the value: under "@n8", 2.00 passes as 2, while 2.5 is refused
    // rather than stored as 3.
    const Decimal shown = number.rounded(p.decimals);
    // An overflowed rounding is left to the width test, which reports TooWide.
    if (!shown.overflowed() && shown != number)
        return rejected(ParseError::TooManyDecimals);
    number = shown;
    // -1234.5 under "@n$-8.2" formats as "$-1,234.50", 10 characters, so it shows '#' and is
    // refused.
    if (number.overflowed() || format(number, p).startsWith(u'#'))
        return rejected(ParseError::TooWide);
    return numberFor(number, holds);
}

ParseResult parseString(QStringView text, const Picture& p, Holds holds)
{
    // A Text field keeps the text untrimmed, and its length is checked as typed.
    if (holds == Holds::Text) {
        if (text.size() > p.width)
            return rejected(ParseError::TooLong);
        return ParseResult{text.toString()};
    }
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return ParseResult{Decimal()};
    const auto number = Decimal::parse(t);
    if (!number)
        return rejected(ParseError::NotANumber);
    // The width limit applies to the plain text the display would show.
    if (plainText(*number).size() > p.width)
        return rejected(ParseError::TooWide);
    return ParseResult{*number};
}

ParseResult parseDate(QStringView text, Holds holds, long long today)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return numberFor(Decimal(), holds);
    const QList<QStringView> parts = t.split(u'/');
    if (parts.size() != 3)
        return rejected(ParseError::NotADate);
    for (QStringView part : parts) {
        if (part.isEmpty() || !allDigits(part))
            return rejected(ParseError::NotADate);
    }
    const QStringView yearText = parts[2];
    // Month and day take one or two digits, the year one, two or four, so "3/7/025" is refused.
    if (parts[0].size() > 2 || parts[1].size() > 2 || yearText.size() == 3 || yearText.size() > 4)
        return rejected(ParseError::NotADate);
    int year = yearText.toInt();
    if (yearText.size() <= 2) {
        // The reference is today when given, else the current day number; if that gives no valid
        // date, the system clock's year is used.
        const QDate reference = daydate::toDate(today != 0 ? today : daydate::today());
        year = expandTwoDigitYear(year, reference.isValid() ? reference.year() : QDate::currentDate().year());
    }
    // Month and day ranges are left to daydate::fromYmd; its 0 result becomes NoSuchDate.
    const long long day = daydate::fromYmd(year, parts[0].toInt(), parts[1].toInt());
    if (day == 0)
        return rejected(ParseError::NoSuchDate);
    return numberFor(Decimal::fromInt(day), holds);
}

// Digits typed into a template's positions; `matched` is false when the text
// is not in the template's layout at all.
struct LayoutRead {
    // The text has the template's length and its literals in place.
    bool matched = false;
    // A digit position was left blank, other than a '<' before the first digit.
    bool incomplete = false;
    // The typed digits in order, without the literals.
    QString digits;
};

LayoutRead readLayout(QStringView s, const Picture& p)
{
    LayoutRead read;
    if (s.size() != p.pattern.size())
        return read;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = p.pattern[i];
        const QChar x = s[i];
        if (!Picture::isDigitPosition(c)) {
            if (x != c)
                return read;
        } else if (isAsciiDigit(x)) {
            read.digits += x;
        } else if (x == u' ') {
            // A '<' before the first digit is a leading zero shown blank.
            if (c != u'<' || !read.digits.isEmpty())
                read.incomplete = true;
        } else {
            // A letter or other character in a digit position means the text is not in the layout.
            return read;
        }
    }
    read.matched = true;
    return read;
}

// Blanks and the template's literals only: what an untouched template leaves.
bool onlyLiterals(QStringView t, const Picture& p)
{
    // Also true for an empty text, which the caller then stores as no digits.
    return std::all_of(t.begin(), t.end(), [&p](QChar c) {
        return c == u' ' || (!Picture::isDigitPosition(c) && p.pattern.contains(c));
    });
}

ParseResult parsePattern(QStringView text, const Picture& p, Holds holds)
{
    const QStringView t = text.trimmed();
    QString digits;
    // The untrimmed text is tried first, because a template starting with '<' shows leading blanks
    // that trimming would remove; the trimmed try covers a layout typed with blanks around it.
    LayoutRead read = readLayout(text, p);
    if (!read.matched)
        read = readLayout(t, p);
    if (read.matched) {
        // A wholly blank template stores no digits; digits with a gap, as "(800)555-12 4", are
        // Incomplete.
        if (read.incomplete && !read.digits.isEmpty())
            return rejected(ParseError::Incomplete);
        digits = read.digits;
    } else if (allDigits(t)) {
        if (t.size() > p.digitPositions)
            return rejected(ParseError::TooLong);
        digits = t.toString();
    } else if (!onlyLiterals(t, p)) {
        return rejected(ParseError::NotThePattern);
    }

    if (holds == Holds::Number) {
        // At most 18 digits, so toLongLong cannot overflow; no digits stores 0.
        if (digits.size() > 18)
            return rejected(ParseError::TooLong);
        return ParseResult{Decimal::fromInt(digits.isEmpty() ? 0 : digits.toLongLong())};
    }
    // A pattern's Text field keeps the digits alone, and no digits stores empty; a key-in stores
    // the laid-out text, so "8005551234" under "@k(###)###-####k" stores "(800)555-1234".
    if (p.kind == Picture::Kind::Pattern || digits.isEmpty())
        return ParseResult{digits};
    return ParseResult{format(PictureValue(digits), p)};  // a key-in keeps what it shows
}

}  // namespace

int expandTwoDigitYear(int yy, int currentYear)
{
    // The year is first placed in the current century; with 2099 and yy 10 that is 2010, more than
    // 80 years back, so it becomes 2110.
    int year = currentYear - currentYear % 100 + yy;
    if (year > currentYear + 19)
        year -= 100;
    else if (year < currentYear - 80)
        year += 100;
    return year;
}

ParseResult parse(QStringView text, const Picture& picture, Holds holds, long long today)
{
    switch (picture.kind) {
    case Picture::Kind::Numeric:
        return parseNumeric(text, picture, holds);
    case Picture::Kind::String:
        return parseString(text, picture, holds);
    case Picture::Kind::Date:
        return parseDate(text, holds, today);
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        return parsePattern(text, picture, holds);
    }
    // Reached only for a kind value outside the enumerators.
    return rejected(ParseError::NotThePattern);
}

ParseResult parse(QStringView text, const Picture& picture)
{
    return parse(text, picture, picture.naturalHolds());
}

QString describe(ParseError error)
{
    switch (error) {
    case ParseError::None:
        return {};
    case ParseError::NotANumber:
        return QStringLiteral("Not a number this field can show");
    case ParseError::TooWide:
        return QStringLiteral("The number is too large for this field");
    case ParseError::TooLong:
        return QStringLiteral("Too many characters for this field");
    case ParseError::NotADate:
        return QStringLiteral("Not a date: type month/day/year");
    case ParseError::NoSuchDate:
        return QStringLiteral("There is no such date");
    case ParseError::Incomplete:
        return QStringLiteral("Fill every digit of the field");
    case ParseError::NotThePattern:
        return QStringLiteral("Type the digits of the field");
    case ParseError::TooManyDecimals:
        return QStringLiteral("More decimal places than this field holds");
    }
    return {};
}

QString describeRefusal(ParseError error, const Picture& picture, QStringView typed)
{
    const QString shown = typed.trimmed().toString();
    // The decimals sentence names the typed value and, for a picture with decimals, how many it
    // allows.
    if (error == ParseError::TooManyDecimals) {
        if (picture.decimals == 0)
            return QStringLiteral("%1 is no whole number: this field holds whole units only").arg(shown);
        return QStringLiteral("%1 has more decimal places than this field holds: type at most %2")
            .arg(shown)
            .arg(picture.decimals);
    }
    // Other errors put the trimmed typed text first: "12,34: Not a number this field can show"; a
    // blank entry gets the sentence alone.
    return shown.isEmpty() ? describe(error) : QStringLiteral("%1: %2").arg(shown, describe(error));
}

}  // namespace corvell
