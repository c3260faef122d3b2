#include "framework/browse/csv_text.h"

#include "framework/core/picture_format.h"

namespace corvell {

namespace {

// Wide enough for any stored number (18 digits, point, sign) and any text field.
constexpr int kWideNumber = 40;
constexpr int kWideText = 1 << 20;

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
    if (picture.kind == Picture::Kind::String && value.typeId() == QMetaType::QString && looksLikeFormula(text))
        text.prepend(u'\'');
    return text;
}

QString csvField(const QString& text)
{
    bool quote = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    for (QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

void appendCsvRecord(const QStringList& fields, QString* out)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            *out += u',';
        *out += csvField(fields[i]);
    }
    *out += QStringLiteral("\r\n");
}

}  // namespace corvell
