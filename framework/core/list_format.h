// List formats: the one string a list control is given that describes its
// columns ("58C(1)|MI~Date~C(0)@d2@47C(1)|M~Invoice #~C(0)@s12@..."), read into
// one ColumnSpec per column, which the browse lays out and whose picture formats
// every cell. Widths and offsets are dialog units; columnPixels() converts them
// through the font's average character width. Plain data: any context may use it.
#pragma once

#include "framework/core/picture.h"

#include <QString>
#include <Qt>
#include <QStringView>

#include <vector>

namespace corvell {

enum class ColumnAlignment {
    Left,     // "L(n)": n from the left edge
    Right,    // "R(n)": n from the right edge
    Center,   // "C(n)": n from the centre
    Decimal,  // "D(n)": the decimal point n from the right edge
};

struct ColumnSpec {
    int width = 0;                                    // dialog units
    ColumnAlignment alignment = ColumnAlignment::Left;  // of the cells' text
    int offset = 0;                                   // dialog units, from the edge `alignment` names
    bool separator = false;                           // "|": a line at the column's right edge
    bool resizable = false;                           // "M": the user may drag the header's right edge
    bool icon = false;                                // "I": an icon from the row's next field before the text
    QString header;                                   // "~text~"; empty when the column has none
    // Header alignment: given right after the header, or else that of the cells
    // (a decimal-aligned column's header is right-aligned).
    ColumnAlignment headerAlignment = ColumnAlignment::Left;
    int headerOffset = 0;                             // dialog units
    Picture picture;                                  // "@picture@": formats the column's cells

    bool operator==(const ColumnSpec&) const = default;
};

struct ListFormat {
    std::vector<ColumnSpec> columns;  // in display order; each takes the next field of the row
    QString error;                    // why the text was refused; empty when it was read
    qsizetype errorAt = -1;           // index in the text where reading stopped

    [[nodiscard]] bool ok() const { return error.isEmpty(); }

    // Reads a list format. A "?" in front of a column's width is accepted and
    // has no effect. Letters are read in either case.
    [[nodiscard]] static ListFormat parse(QStringView text);
};

// Dialog units to pixels: a dialog unit is a quarter of the average character width.
[[nodiscard]] int dialogUnitsToPixels(int dialogUnits, qreal averageCharWidth);

// A column laid out for a font: what the browse's view and delegate need.
struct ColumnPixels {
    int width = 0;         // column width
    int offset = 0;        // cell text offset from the edge the alignment names
    int headerOffset = 0;  // header text offset
};

[[nodiscard]] ColumnPixels columnPixels(const ColumnSpec& column, qreal averageCharWidth);

// The Qt alignment that draws text as `alignment` asks (decimal alignment draws
// right-aligned: the offset then places the point, since every cell of a
// numeric picture has the same decimals).
[[nodiscard]] Qt::Alignment qtAlignment(ColumnAlignment alignment);

}  // namespace corvell
