// The text of a list written out as CSV (RFC 4180): each field quoted only
// when it must be, fields separated by commas, records ended by CR LF. A cell
// is the text the list shows, except that amounts lose their currency sign and
// thousands separators (a plain number with a dot reads into any spreadsheet)
// and nothing is cut to the column's width. Pure functions: any context.
#pragma once

#include "framework/core/picture.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvell {

// The picture a column's cells are written with: a numeric picture without
// "$" and grouping, and every picture wide enough that no text is cut or
// filled with '#'. Dates and patterns stay as the list shows them.
[[nodiscard]] Picture csvPicture(const Picture& shown);

// The text of one cell: `value` under `picture` (one made by csvPicture) with
// its padding taken off. A text column's cell that a spreadsheet would take
// for a formula ("=", "+", "-", "@" first) is written after an apostrophe, so
// a name typed into a record never runs as one when the file is opened.
[[nodiscard]] QString csvCell(const QVariant& value, const Picture& picture);
// The same cell quoted as csvField() quotes it, appended to `out`.
void appendCsvCell(const QVariant& value, const Picture& picture, QString* out);
// The same for a cell already formatted under `picture`; `text`: the value was a text.
void appendCsvFormatted(const QString& formatted, const Picture& picture, bool text, QString* out);

// One field, quoted when it holds a comma, a double quote, a line break or
// leading or trailing blanks; quotes inside are doubled.
[[nodiscard]] QString csvField(const QString& text);
// The same, appended to `out`.
void appendCsvField(QStringView text, QString* out);

// One record: its fields quoted as needed, joined by commas, ended by CR LF.
void appendCsvRecord(const QStringList& fields, QString* out);

}  // namespace corvell
