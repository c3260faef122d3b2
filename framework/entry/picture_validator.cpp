/*
 * Decides, keystroke by keystroke, whether an entry's text can still become a value under the
 * picture. possible() rejects by characters, repeat counts and width for each picture kind;
 * validate() then runs the real parse to tell a finished value (Acceptable) from one still being
 * typed (Intermediate). needed() tells which pictures get the validator at all.
 */
#include "framework/entry/picture_validator.h"

#include "framework/core/picture_parse.h"

namespace corvell {

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Characters from `allowed` only, and `once` characters at most once each.
bool onlyThese(QStringView input, QStringView allowed, QStringView once)
{
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        // Digits and blanks pass whatever `allowed` says.
        if (isAsciiDigit(c) || c == u' ')
            continue;
        if (!allowed.contains(c))
            return false;
        // Searching from i + 1 finds a later copy, so "1.2.3" fails at its first '.'.
        if (once.contains(c) && input.indexOf(c, i + 1) >= 0)
            return false;
    }
    return true;
}

bool possibleDate(QStringView input)
{
    if (!onlyThese(input, u"/", u""))
        return false;
    // Example: "12/31/2024" passes; "123/1" fails on its first part; a fourth part fails before
    // `longest` would be indexed past its three entries.
    const QList<QStringView> parts = input.split(u'/');
    const qsizetype longest[] = {2, 2, 4};
    if (parts.size() > 3)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Blanks around a part do not count toward its length.
        if (parts[i].trimmed().size() > longest[i])
            return false;
    }
    return true;
}

}  // namespace

PictureValidator::PictureValidator(const Picture& picture, Holds holds, QObject* parent)
    : QValidator(parent), picture_(picture), holds_(holds)
{
}

bool PictureValidator::needed(const Picture& picture, Holds holds)
{
    switch (picture.kind) {
    case Picture::Kind::Numeric:
    case Picture::Kind::Date:
        return true;
    case Picture::Kind::String:
        return holds == Holds::Number;
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        return false;
    }
    return false;
}

bool PictureValidator::possible(QStringView input) const
{
    switch (picture_.kind) {
    case Picture::Kind::Numeric: {
        // The width bounds the whole text, signs, commas and currency sign included.
        if (input.size() > picture_.width)
            return false;
        // Every numeric picture shows a minus on a negative value, so it reads one.
        QString allowed = QStringLiteral(".-");
        if (picture_.grouping)
            allowed += u',';
        if (picture_.currency)
            allowed += u'$';
        // '.', '-' and '$' may appear once each; a grouping comma any number of times.
        return onlyThese(input, allowed, u".-$");
    }
    case Picture::Kind::Date:
        return possibleDate(input);
    case Picture::Kind::String:
        // A string picture over text takes anything; over a number, only digits, blanks and one
        // each of '.', '-' and '+', within the width.
        return holds_ == Holds::Text || (input.size() <= picture_.width && onlyThese(input, u".-+", u".-+"));
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        return true;
    }
    return true;
}

QValidator::State PictureValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    if (!possible(input))
        return Invalid;
    // Intermediate lets the user go on typing; the final reading happens on commit.
    return parse(input, picture_, holds_).ok() ? Acceptable : Intermediate;
}

}  // namespace corvell
