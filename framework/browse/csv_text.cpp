/*
 * Turns list cells into RFC 4180 text. csvPicture widens and plainens a column's picture. The cell
 * functions format a value under that picture, trim numbers, and put an apostrophe before text
 * that would read as a formula. appendCsvField decides whether a field needs quotes, and
 * appendCsvRecord joins fields, as for the header row.
 */
#include "framework/browse/csv_text.h"

#include "framework/core/picture_format.h"

namespace corvell {

namespace {

// Wide enough for any stored number (18 digits, point, sign) and any text field.
constexpr int kWideNumber = 40;
constexpr int kWideText = 1 << 20;

// Besides the visible formula starters, a leading tab or carriage return also counts.
bool looksLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

}  // namespace

Picture csvPicture(const Picture& shown)
{
    Picture p = shown;
    switch (p.kind) {
    case Picture::Kind::Numeric:
        p.currency = false;
        p.grouping = false;
        // Numbers get a width no stored number fills and lose currency and grouping, so the
        // formatted text is only sign, digits and point, plus padding that the cell functions
        // trim.
        p.width = kWideNumber;
        break;
    case Picture::Kind::String:
        p.width = kWideText;
        break;
    case Picture::Kind::Date:
    case Picture::Kind::Pattern:
    case Picture::Kind::KeyIn:
        break;
    }
    return p;
}

QString csvCell(const QVariant& value, const Picture& picture)
{
    QString text = formatVariant(value, picture);
    if (picture.kind == Picture::Kind::Numeric)
        return text.trimmed();
    // The apostrophe is added only when the value really is a QString; a number shown under a
    // string picture, such as -5, is written as it is.
    if (picture.kind == Picture::Kind::String && value.typeId() == QMetaType::QString && looksLikeFormula(text))
        text.prepend(u'\'');
    return text;
}

void appendCsvCell(const QVariant& value, const Picture& picture, QString* out)
{
    appendCsvFormatted(formatVariant(value, picture), picture, value.typeId() == QMetaType::QString, out);
}

void appendCsvFormatted(const QString& formatted, const Picture& picture, bool text, QString* out)
{
    if (picture.kind == Picture::Kind::Numeric) {
        appendCsvField(QStringView(formatted).trimmed(), out);  // digits, point and sign: never quoted
        return;
    }
    if (picture.kind == Picture::Kind::String && text && looksLikeFormula(formatted)) {
        // The apostrophe is added before quoting, so a formula-like text that also holds a comma
        // comes out as "'=a,b".
        appendCsvField(QString(u'\'' + formatted), out);
        return;
    }
    appendCsvField(formatted, out);
}

QString csvField(const QString& text)
{
    QString out;
    appendCsvField(text, &out);
    return out;
}

void appendCsvField(QStringView text, QString* out)
{
    // Leading or trailing blanks force quotes. Otherwise the scan stops at the first comma, quote
    // or line break. For example, a"b is written as "a""b".
    bool quote = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    for (qsizetype i = 0; i < text.size() && !quote; ++i) {
        const char16_t c = text[i].unicode();
        quote = c == u',' || c == u'"' || c == u'\n' || c == u'\r';
    }
    if (!quote) {
        out->append(text);
        return;
    }
    out->append(u'"');
    for (QChar c : text) {
        if (c == u'"')
            out->append(u'"');
        out->append(c);
    }
    out->append(u'"');
}

void appendCsvRecord(const QStringList& fields, QString* out)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            *out += u',';
        appendCsvField(fields[i], out);
    }
    *out += QStringLiteral("\r\n");
}

}  // namespace corvell
