// Formatting values for display: the text that an entry, a list cell or a report
// field shows for a value under its picture. Numbers are exact Decimals (a REAL
// passes as a double and is rounded once, from its shortest text); texts are
// QStrings. Pure functions: any context or thread may call them.
#pragma once

#include "framework/core/picture.h"
#include "platform/decimal.h"

#include <QString>
#include <QVariant>

#include <variant>

namespace corvell {

// A field's value as the pictures engine sees it: a number (dates are day
// numbers) or a text (STRING fields, and the few texts that hold numbers or dates).
using PictureValue = std::variant<Decimal, QString>;

// The display text of a value under a picture.
// - Numeric: rounded half away from zero to the decimals, grouped unless "_",
//   "$" and "-" in picture order just before the first digit, right-aligned in
//   the width. A negative value always shows its minus, even when the picture
//   has no "-" (a minus never goes missing). Too wide for the width, or a text
//   that is not a number: the width filled with '#'.
// - String: the text cut to the width; a number shows its plain decimal text
//   (trailing fraction zeros dropped), or '#' across the width when that text is
//   longer than the width, since a cut number would read as another number.
// - Date: mm/dd/yy or mm/dd/yyyy; day number zero (or an empty text) shows
//   empty; a day number that is no date shows '#' across the width.
// - Pattern and key-in: the digits placed in the template from the right; a
//   text that is neither digits nor empty is already in its shown form (a
//   keyed-in text keeps its literals) and shows unchanged; more digits than the
//   template holds shows '#' across it.
[[nodiscard]] QString format(const PictureValue& value, const Picture& picture);
// A REAL field's value.
[[nodiscard]] QString format(double value, const Picture& picture);
// A value from an item model's role: integers, floating point (as a REAL),
// Decimal, QDate (as its day number) and texts. A variant with no value shows empty.
[[nodiscard]] QString formatVariant(const QVariant& value, const Picture& picture);

// The plain decimal text of a number: no grouping, no trailing fraction zeros ("12.5", "-3", "0").
[[nodiscard]] QString plainText(const Decimal& number);

}  // namespace corvell
