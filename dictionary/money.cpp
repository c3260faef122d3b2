/*
 * Puts the money rules into practice: converting between Decimal and REAL, checking that an amount
 * fits a field's digits and places, and writing several amounts to one record buffer all or none.
 * Write collects field, amount and caption in set(), then store() checks every value with
 * fits(FieldDecl, Decimal) before it converts any of them. It rounds each value to its field's
 * places, builds the value the field type needs, and puts the buffer back from a copy if any
 * setValue fails. The two commit overloads turn the returned Misfit into text, or into an
 * OutOfRange message through refuse().
 */
#include "dictionary/money.h"

#include "framework/core/message_table.h"

#include <cmath>

namespace corvell::money {

Decimal cents(const Decimal& amount)
{
    return amount.rounded(kPlaces);
}

// When fromDouble gives no value (the header names NaN and infinity), value_or gives zero with two
// places instead.
Decimal fromReal(double value)
{
    return Decimal::fromDouble(value, kPlaces).value_or(Decimal::fromUnits(0, kPlaces));
}

double toReal(const Decimal& amount)
{
    // Through the cents' text, so the double is the one nearest the decimal
    // value and not a product of two rounded doubles.
    return cents(amount).toString().toDouble();
}

bool fits(const Decimal& amount, int digits)
{
    return amount.fits(digits, kPlaces);
}

// An overflowed amount has no digits worth printing, so it is named "(too large)". Otherwise it is
// rounded and printed to the field's places: caption "Extended", 120000 and two places give
// "Extended 120000.00".
QString Misfit::what() const
{
    return caption + u' ' + (amount.overflowed() ? QStringLiteral("(too large)") : amount.rounded(places).toString(places));
}

QString Misfit::range() const
{
    // There are digits minus places nines before the point, and never fewer than one: digits 7 and
    // places 2 give 99999, and digits 2 and places 2 give 9, so the top is 9.99.
    QString largest = QString(std::max(1, digits - places), QLatin1Char('9'));
    if (places > 0)
        largest += u'.' + QString(places, QLatin1Char('9'));
    // Both bounds use %1, so the range is symmetric, for example "-99999.99 to 99999.99".
    return QStringLiteral("-%1 to %1").arg(largest);
}

QString Misfit::text() const
{
    return QStringLiteral("%1 does not fit: amounts run from %2.").arg(what(), range());
}

// The field label is set in the error context before the raise, so the message names the amount
// and not a field.
void refuse(MessageSink& sink, const Misfit& misfit)
{
    sink.errorContext().field = misfit.what();
    sink.raise(msg::OutOfRange, misfit.range());
}

namespace {

// Builds the largest value as whole units and then places the point; digits 9 and places 2 give
// 999999999 units, that is 9999999.99.
Decimal largest(int digits, int places)
{
    // digits nines, `places` of them after the point
    long long units = 0;
    // The loop stops at 18 nines, because 19 nines would overflow a long long.
    for (int i = 0; i < std::min(digits, 18); ++i)
        units = units * 10 + 9;
    return Decimal::fromUnits(units, places);
}

}  // namespace

// REAL fields keep two places like all money; integer types keep none.
int placesOf(const FieldDecl& field)
{
    switch (field.type) {
    case FieldType::Decimal: return field.places;
    case FieldType::Real: return kPlaces;
    default: return 0;
    }
}

// Byte 3 and Short 5 are the digit counts of those types; every other non-decimal type gets 10.
int digitsOf(const FieldDecl& field)
{
    switch (field.type) {
    case FieldType::Decimal: return field.size;
    case FieldType::Real: return kRealDigits;
    case FieldType::Byte: return 3;
    case FieldType::Short: return 5;
    default: return 10;
    }
}

// A REAL that fromDouble cannot convert reads as a default Decimal, and integer types are widened
// through fromInt.
Decimal amount(const RecordBuffer& record, int field)
{
    const FieldDecl& fd = record.layout().field(field);
    switch (fd.type) {
    case FieldType::Decimal: return record.decimal(field);
    case FieldType::Real: return Decimal::fromDouble(record.real(field), kPlaces).value_or(Decimal());
    default: return Decimal::fromInt(record.integer(field));
    }
}

// An unknown name stops debug builds at the assert; release builds read a default Decimal.
Decimal amount(const RecordBuffer& record, QStringView field)
{
    const int f = record.layout().fieldIndex(field);
    Q_ASSERT_X(f >= 0, "money::amount", qPrintable(field.toString()));
    return f < 0 ? Decimal() : amount(record, f);
}

// An overflowed value is refused before any digit check.
bool fits(const FieldDecl& field, const Decimal& value)
{
    if (value.overflowed())
        return false;
    switch (field.type) {
    case FieldType::Decimal:
    case FieldType::Real:
        return value.fits(digitsOf(field), placesOf(field));
    case FieldType::Byte:
        // Three digits allow up to 999, so a Byte also needs to be non-negative and at most 255
        // once rounded: 300 fits three digits but is refused here.
        return !value.isNegative() && value.fits(3, 0) && value.rounded(0).toLongLong() <= 255;
    default:
        return value.fits(digitsOf(field), 0);
    }
}

QString rangeText(const FieldDecl& field)
{
    // Byte is handled apart, because the nines rule would report 999 as its top.
    if (field.type == FieldType::Byte)
        return QStringLiteral("0 to 255");
    const Decimal top = largest(digitsOf(field), placesOf(field));
    return (-top).toString() + QStringLiteral(" to ") + top.toString();
}

// Nothing is checked here. A missing field is kept with index -1, and check() reports it later, so
// chained calls stay cheap.
Write& Write::set(QStringView field, const Decimal& value, const QString& caption)
{
    const int f = record_.layout().fieldIndex(field);
    Q_ASSERT_X(f >= 0, "money::Write::set", qPrintable(field.toString()));
    values_.push_back({f, value, caption.isEmpty() ? field.toString() : caption});
    return *this;
}

// Values are checked in the order they were set, and the first misfit is returned. An unknown
// field returns a Misfit with zero digits and places.
std::optional<Misfit> Write::check() const
{
    for (const Value& v : values_) {
        if (v.field < 0)
            return Misfit{v.caption, v.amount, 0, 0};
        const FieldDecl& fd = record_.layout().field(v.field);
        if (!fits(fd, v.amount))
            return Misfit{v.caption, v.amount, digitsOf(fd), placesOf(fd)};
    }
    return std::nullopt;
}

std::optional<Misfit> Write::store()
{
    // Every amount is checked before any is written, so a refusal here leaves the buffer
    // unchanged.
    if (auto refused = check())
        return refused;
    // This copy is kept only for setValue failures, which can happen after earlier fields are
    // already written.
    const RecordBuffer before = record_;
    for (const Value& value : std::as_const(values_)) {
        const FieldDecl& fd = record_.layout().field(value.field);
        // Rounding happens once, to the field's own places. A REAL gets the double of those cents,
        // and an integer gets the value rounded to zero places.
        const Decimal r = value.amount.rounded(placesOf(fd));
        QVariant v;
        switch (fd.type) {
        case FieldType::Decimal: v = QVariant::fromValue(r); break;
        case FieldType::Real: v = r.toDouble(); break;
        default: v = qlonglong(r.toLongLong()); break;
        }
        if (!record_.setValue(value.field, v)) {
            record_ = before;  // all or none
            return Misfit{value.caption, value.amount, digitsOf(fd), placesOf(fd)};
        }
    }
    return std::nullopt;
}

// On success, why is left as it was.
bool Write::commit(QString* why)
{
    const auto refused = store();
    if (refused && why)
        *why = refused->text();
    return !refused;
}

bool Write::commit(MessageSink& sink)
{
    const auto refused = store();
    if (refused)
        refuse(sink, *refused);
    return !refused;
}

// The caption defaults to the field name, so a refusal names the field itself.
bool store(RecordBuffer& record, QStringView field, const Decimal& value, MessageSink& sink)
{
    return Write(record).set(field, value).commit(sink);
}

}  // namespace corvell::money
