// Picture: a display picture token ("@n$-12.2", "@s30", "@d2", "@p(<<<)###-####pb")
// read once into its parts, so that formatting a list cell scans no text. Window
// and report definitions carry these tokens; format() and parse() take the result.
// Plain value type: any context may use it.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvell {

// What the field behind a picture keeps: parse() returns a value of this kind.
enum class Holds {
    Number,  // integer, REAL or DECIMAL field (dates are day numbers)
    Text,    // STRING or CSTRING field
};

struct Picture {
    enum class Kind {
        Numeric,  // @n
        String,   // @s
        Date,     // @d1, @d2
        Pattern,  // @p...p: the field keeps the digits alone
        KeyIn,    // @k...k: the field keeps the text as displayed, literals included
    };

    Kind kind = Kind::String;
    // Characters the picture shows: the width for numeric and string pictures,
    // 8 (@d1) or 10 (@d2) for dates, the template's length for patterns.
    int width = 0;

    // Numeric pictures only.
    bool currency = false;       // "$": a "$" stands before the digits
    bool minus = false;          // "-": the picture asks for a minus on negative values
    bool currencyFirst = true;   // "$" before "-" (as in "@n$-12.2"); false for "@n-$12.2"
    bool grouping = true;        // false with "_": no "," between groups of three digits
    int decimals = 0;            // digits after the decimal point
    // Numeric "B" and the pattern's trailing "b": zero (or empty) shows an empty field.
    bool blankWhenZero = false;

    // Date pictures only: 1 shows mm/dd/yy, 2 shows mm/dd/yyyy.
    int dateStyle = 0;

    // Pattern and key-in pictures only: the template between the letters.
    // '#' is a digit, '<' a digit shown blank while it would be a leading zero,
    // anything else a literal shown unchanged.
    QString pattern;
    int digitPositions = 0;      // number of '#' and '<' in the template

    // Reads a picture with or without its leading "@" (entry pictures in window
    // definitions come without it); kind letters and a pattern's closing letter
    // in either case. nullopt when the token is not a picture of the four kinds.
    [[nodiscard]] static std::optional<Picture> parse(QStringView text);

    // The token in its canonical spelling ("@n$-12.2", "@p(<<<)###-####pb").
    [[nodiscard]] QString toString() const;

    // What a field shown with this picture usually keeps: Number for numeric
    // and date pictures, Text for the others.
    [[nodiscard]] Holds naturalHolds() const;

    [[nodiscard]] bool isPattern() const { return kind == Kind::Pattern || kind == Kind::KeyIn; }
    [[nodiscard]] static bool isDigitPosition(QChar c) { return c == u'#' || c == u'<'; }

    bool operator==(const Picture&) const = default;
};

}  // namespace corvell
