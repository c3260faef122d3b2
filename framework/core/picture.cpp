/*
 * Turns a picture token into a Picture and writes it back in canonical spelling. Picture::parse
 * trims the text, drops one leading '@', and picks a reader by the first letter in either case.
 * Numeric, string and date pictures have their own readers, while pattern and key-in share one
 * template reader. Each reader must consume its whole body or it answers nullopt. toString
 * rebuilds the token from the parsed fields, and naturalHolds maps the kind to the field kind a
 * picture usually shows.
 */
#include "framework/core/picture.h"

#include "platform/decimal.h"

namespace corvell {

namespace {

// Widths beyond this are typing errors in a definition, not fields.
constexpr int kMaxWidth = 9999;

// Reads an unsigned decimal number at `i`, advancing past it; nullopt when no digit is there.
std::optional<int> readNumber(QStringView text, qsizetype& i)
{
    const qsizetype start = i;
    int value = 0;
    // Only ASCII digits count: QChar::isDigit also accepts other scripts' digits, whose code minus
    // '0' is not their value.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked after each digit, so the value never grows past five digits and cannot overflow
        // int; "12.2" stops at '.' with value 12 and i at 2.
        if (value > kMaxWidth)
            return std::nullopt;
        ++i;
    }
    if (i == start)
        return std::nullopt;
    return value;
}

std::optional<Picture> parseNumeric(QStringView body)
{
    Picture p;
    p.kind = Picture::Kind::Numeric;
    qsizetype i = 0;
    bool sawUnderscore = false;
    // Each of '$', '-' and '_' is taken once, in any order; a repeated one ends the prefix and
    // then fails as a missing width, so "$$12" is refused.
    for (; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'$' && !p.currency) {
            p.currency = true;
            // Records the order of the signs: "$-" gives true, "-$" gives false; toString and the
            // formatter place the signs by it.
            p.currencyFirst = !p.minus;
        } else if (c == u'-' && !p.minus) {
            p.minus = true;
        } else if (c == u'_' && !sawUnderscore) {
            sawUnderscore = true;
        } else {
            break;
        }
    }
    p.grouping = !sawUnderscore;
    const auto width = readNumber(body, i);
    if (!width || *width == 0)
        return std::nullopt;
    p.width = *width;
    if (i < body.size() && body[i] == u'.') {
        ++i;
        const auto decimals = readNumber(body, i);
        // A '.' must be followed by digits, so "@n12." is refused, as are more decimals than
        // Decimal::kMaxScale.
        if (!decimals || *decimals > Decimal::kMaxScale)
            return std::nullopt;
        p.decimals = *decimals;
    }
    if (i < body.size() && (body[i] == u'B' || body[i] == u'b')) {
        p.blankWhenZero = true;
        ++i;
    }
    // Any leftover character, such as a second 'B', means the token is no picture.
    if (i != body.size())
        return std::nullopt;
    return p;
}

std::optional<Picture> parseString(QStringView body)
{
    qsizetype i = 0;
    const auto width = readNumber(body, i);
    // Digits and nothing else: "@s30x" and "@s0" are refused.
    if (!width || *width == 0 || i != body.size())
        return std::nullopt;
    Picture p;
    p.kind = Picture::Kind::String;
    p.width = *width;
    return p;
}

std::optional<Picture> parseDate(QStringView body)
{
    if (body != u"1" && body != u"2")
        return std::nullopt;
    Picture p;
    p.kind = Picture::Kind::Date;
    p.dateStyle = body[0].unicode() - u'0';
    p.width = p.dateStyle == 1 ? 8 : 10;
    return p;
}

// body is what follows the opening letter: template, closing letter, optional "b".
std::optional<Picture> parsePattern(QStringView body, QChar letter, Picture::Kind kind)
{
    // letter arrives lower case, so the closing letter matches in either case.
    auto closes = [letter](QChar c) { return c.toLower() == letter; };
    Picture p;
    p.kind = kind;
    // A final 'b' is the blank flag only when the closing letter stands just before it;
    // "(<<<)###-####pb" sets the flag, then its 'p' is chopped, leaving width 13 and 10 digit
    // positions.
    if (!body.isEmpty() && body.back().toLower() == u'b' && body.size() >= 2 && closes(body[body.size() - 2])) {
        p.blankWhenZero = true;
        body.chop(1);
    }
    if (body.isEmpty() || !closes(body.back()))
        return std::nullopt;
    body.chop(1);
    if (body.isEmpty() || body.size() > kMaxWidth)
        return std::nullopt;
    p.pattern = body.toString();
    for (QChar c : body)
        p.digitPositions += Picture::isDigitPosition(c) ? 1 : 0;
    // A template with no '#' or '<' has nowhere to place digits.
    if (p.digitPositions == 0)
        return std::nullopt;
    p.width = int(body.size());
    return p;
}

}  // namespace

std::optional<Picture> Picture::parse(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(u'@'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    const QChar letter = text[0].toLower();
    const QStringView body = text.mid(1);
    if (letter == u'n')
        return parseNumeric(body);
    if (letter == u's')
        return parseString(body);
    if (letter == u'd')
        return parseDate(body);
    if (letter == u'p')
        return parsePattern(body, letter, Kind::Pattern);
    if (letter == u'k')
        return parsePattern(body, letter, Kind::KeyIn);
    return std::nullopt;
}

QString Picture::toString() const
{
    switch (kind) {
    case Kind::Numeric: {
        QString s = QStringLiteral("@n");
        if (currency && currencyFirst)
            s += u'$';
        if (minus)
            s += u'-';
        if (currency && !currencyFirst)
            s += u'$';
        if (!grouping)
            s += u'_';
        s += QString::number(width);
        // Zero decimals write nothing, so "@n12.0" comes back as "@n12".
        if (decimals > 0)
            s += u'.' + QString::number(decimals);
        if (blankWhenZero)
            s += u'B';
        return s;
    }
    case Kind::String:
        return QStringLiteral("@s") + QString::number(width);
    case Kind::Date:
        return QStringLiteral("@d") + QString::number(dateStyle);
    case Kind::Pattern:
    case Kind::KeyIn: {
        const QChar letter = kind == Kind::Pattern ? u'p' : u'k';
        return u'@' + letter + pattern + letter + (blankWhenZero ? QStringLiteral("b") : QString());
    }
    }
    return {};
}

Holds Picture::naturalHolds() const
{
    return kind == Kind::Numeric || kind == Kind::Date ? Holds::Number : Holds::Text;
}

}  // namespace corvell
