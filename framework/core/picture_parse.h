// Reading typed text back into a field's value under its picture: what an entry
// stores when the user leaves it or the window is saved. Text that does not fit
// the picture is rejected with the reason, never turned into another value.
// Pure functions: any context or thread may call them.
#pragma once

#include "framework/core/picture.h"
#include "framework/core/picture_format.h"

#include <QString>
#include <QStringView>

namespace corvell {

enum class ParseError {
    None,
    NotANumber,        // a character the picture does not write, or commas out of their places
    TooWide,           // the number does not fit the picture's width (it would show as '#')
    TooLong,           // more characters than a string picture's width, or more digits than a template holds
    NotADate,          // not month/day/year separated by "/"
    NoSuchDate,        // no such day, or before 1 January 1801 or after the year 9999
    Incomplete,        // a template's digit position left blank
    NotThePattern,     // neither digits alone nor the template's layout
    TooManyDecimals,   // more decimal places than the picture holds (it would be rounded)
};

struct ParseResult {
    PictureValue value;                    // the value to store; meaningful only when ok()
    ParseError error = ParseError::None;   // why the text was rejected

    [[nodiscard]] bool ok() const { return error == ParseError::None; }
};

// The value to store for `text` typed under `picture` into a field that holds `holds`.
// - Numeric: blanks around the text, the "$" of a currency picture, the minus
//   (every numeric picture shows one on a negative value), grouping commas in
//   their places and one decimal point are accepted; empty stores zero. Digits
//   past the picture's decimals are refused unless they are zeros (2.5 is no
//   whole number: rounding it would store another quantity than the one typed);
//   the number must fit the width.
// - String: a Text field keeps the text as typed (at most the width); a Number
//   field reads it as a plain number.
// - Date: month/day/year with "/", year in two or four digits; empty stores zero.
//   A two-digit year is read in the hundred years from 80 years before the year
//   of `today` to 19 years after it (typed in 2025: 45 is 1945, 44 is 2044).
// - Pattern and key-in: the digits alone or the text in the template's layout;
//   a blank '<' is allowed only before the first digit; no digits stores empty.
//   A Number field keeps the digits as the number; a Text field keeps the digits
//   alone under a pattern, the text as displayed (literals included) under a key-in.
// A Number field receives a Decimal (a date's day number), a Text field a
// QString (a number or day number as its plain decimal text).
// `today` is the day number the year window is centred on; 0 means today.
[[nodiscard]] ParseResult parse(QStringView text, const Picture& picture, Holds holds, long long today = 0);
// As above, for the field kind the picture usually shows (Picture::naturalHolds()).
[[nodiscard]] ParseResult parse(QStringView text, const Picture& picture);

// The year a two-digit year `yy` (0 to 99) means when typed in `currentYear`.
[[nodiscard]] int expandTwoDigitYear(int yy, int currentYear);

// A short sentence for the user or a test failure: "Not a date: type month/day/year".
[[nodiscard]] QString describe(ParseError error);
// The sentence for `error` on `typed` under `picture`, as a refusal shows it:
// "2.5 is no whole number: type the quantity in whole units".
[[nodiscard]] QString describeRefusal(ParseError error, const Picture& picture, QStringView typed);

}  // namespace corvell
