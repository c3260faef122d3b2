#include "framework/browse/locator_value.h"

#include <cmath>
#include <limits>

namespace corvell {

Decimal locatorNumber(const QString& text)
{
    // Grouping commas and a currency sign are what the lists show; they are typed too.
    QString plain = text.trimmed();
    plain.remove(u',');
    plain.remove(u'$');
    return Decimal::parse(plain).value_or(Decimal());
}

QVariant locatorCell(const RecordLayout& layout, int column, const QString& text)
{
    const FieldDecl& field = layout.field(layout.column(column).field);
    switch (field.type) {
    case FieldType::String:
    case FieldType::CString:
    case FieldType::Group:
        return text;
    case FieldType::Real:
        return locatorNumber(text).toDouble();
    default:
        break;
    }
    const int places = field.type == FieldType::Decimal ? field.places : 0;
    const Decimal number = locatorNumber(text);
    // Beyond what any stored value can be: the far end of the order.
    if (!number.fits(18, places))
        return qlonglong(number.isNegative() ? std::numeric_limits<qlonglong>::min()
                                             : std::numeric_limits<qlonglong>::max());
    return qlonglong(number.unitsAt(places));
}

}  // namespace corvell
