// A report's layout as data: its page and fonts and its bands (page form, page
// header, the break's group header and footer, detail, page footer), each band
// a list of fixed texts, lines and value fields placed in thousandths of an
// inch from the band's top-left corner. A report declares its layout once as a
// constant; the page builder reads it. Plain data: any context may read it.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvell {

// A font of the layout. The family is asked for by name; where it is missing
// the nearest installed sans-serif stands in.
struct ReportFont {
    QString family = QStringLiteral("Arial");
    double points = 10;          // size in points (1/72 inch)
    bool bold = false;
    bool operator==(const ReportFont&) const = default;
};

struct ReportItem {
    enum class Kind {
        Text,    // `text` as it stands
        Value,   // the value of `source` shown through `picture`
        Line,    // a rule from (x, y): `width` long across, or `height` long down
        PageNumber,  // `text` with %1 the page's number and %2 the number of pages ("Page %1 of %2");
                     // only in the page's own bands (page form, header, footer)
    };
    enum class Align {
        Auto,    // numbers to the right of their box, everything else to the left
        Left,
        Right,   // the text ends at x + width
    };

    Kind kind = Kind::Text;
    int x = 0;                   // thousandths of an inch from the band's left edge
    int y = 0;                   // thousandths of an inch from the band's top edge (the text's top)
    QString text;                // Text: the text
    QString source;              // Value: a field ("COM:NAME") or a report-local value ("CUSTOMERNAME")
    QString picture;             // Value: the display picture ("@n$10.2")
    int width = 0;               // the box in thousandths; 0: from the picture (Value), none (Text)
    int height = 0;              // Line: length down (0 for a rule across)
    Align align = Align::Auto;
    std::optional<ReportFont> font;    // empty: the layout's font
};

struct ReportBand {
    int height = 0;              // thousandths of an inch taken on the page; 0 when the band is unused
    QList<ReportItem> items;
    bool empty() const { return items.isEmpty(); }
};

struct ReportLayout {
    int pageWidth = 8500;        // the sheet, thousandths of an inch (US Letter by default)
    int pageHeight = 11000;
    int marginLeft = 500;        // bands start here, and their x is counted from here
    int marginTop = 500;
    int marginRight = 500;
    int marginBottom = 500;
    ReportFont font;             // every item's font unless the item names another
    int lineWidth = 10;          // pen width of rules, thousandths of an inch

    ReportBand pageForm;         // drawn first on every page, at the top of the printable area
    ReportBand pageHeader;       // at the top of every page
    QString breakOn;             // the break's field or local value; empty: no break
    ReportBand groupHeader;      // before the first detail of each group
    // Under the page header of every further page a group runs onto: the column
    // titles its group header printed on the group's first page.
    ReportBand continuedHeader;
    ReportBand detail;           // once per processed record
    ReportBand groupFooter;      // after the last detail of each group
    ReportBand pageFooter;       // at the foot of every page

    int printableHeight() const { return pageHeight - marginTop - marginBottom; }
};

// Short makers for layout tables.
inline ReportItem reportText(int x, int y, const QString& text, std::optional<ReportFont> font = {})
{
    ReportItem i;
    i.kind = ReportItem::Kind::Text;
    i.x = x;
    i.y = y;
    i.text = text;
    i.font = std::move(font);
    return i;
}

// A text that ends at `right` (labels to the left of a value).
inline ReportItem reportLabel(int right, int y, const QString& text, std::optional<ReportFont> font = {})
{
    ReportItem i = reportText(right, y, text, std::move(font));
    i.x = right;
    i.width = 0;
    i.align = ReportItem::Align::Right;
    return i;
}

// "Page %1 of %2" ending at `right`: the page's number and the number of pages.
inline ReportItem reportPageNumber(int right, int y, const QString& text, std::optional<ReportFont> font = {})
{
    ReportItem i = reportLabel(right, y, text, std::move(font));
    i.kind = ReportItem::Kind::PageNumber;
    return i;
}

inline ReportItem reportValue(int x, int y, const QString& source, const QString& picture, int width = 0)
{
    ReportItem i;
    i.kind = ReportItem::Kind::Value;
    i.x = x;
    i.y = y;
    i.source = source;
    i.picture = picture;
    i.width = width;
    return i;
}

inline ReportItem reportRule(int x, int y, int length)
{
    ReportItem i;
    i.kind = ReportItem::Kind::Line;
    i.x = x;
    i.y = y;
    i.width = length;
    return i;
}

}  // namespace corvell
