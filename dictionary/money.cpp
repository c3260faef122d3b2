#include "dictionary/money.h"

#include "framework/core/message_table.h"

#include <cmath>

namespace corvell::money {

Decimal cents(const Decimal& amount)
{
    return amount.rounded(kPlaces);
}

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

QString Misfit::what() const
{
    return caption + u' ' + (amount.overflowed() ? QStringLiteral("(too large)") : amount.toString(kPlaces));
}

QString Misfit::range() const
{
    const QString largest = QString(digits - kPlaces, QLatin1Char('9')) + QStringLiteral(".99");
    return QStringLiteral("-%1 to %1").arg(largest);
}

QString Misfit::text() const
{
    return QStringLiteral("%1 does not fit: amounts run from %2.").arg(what(), range());
}


namespace {

Decimal largest(int digits, int places)
{
    // digits nines, `places` of them after the point
    long long units = 0;
    for (int i = 0; i < std::min(digits, 18); ++i)
        units = units * 10 + 9;
    return Decimal::fromUnits(units, places);
}

}  // namespace

int placesOf(const FieldDecl& field)
{
    switch (field.type) {
    case FieldType::Decimal: return field.places;
    case FieldType::Real: return kPlaces;
    default: return 0;
    }
}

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

Decimal amount(const RecordBuffer& record, int field)
{
    const FieldDecl& fd = record.layout().field(field);
    switch (fd.type) {
    case FieldType::Decimal: return record.decimal(field);
    case FieldType::Real: return Decimal::fromDouble(record.real(field), kPlaces).value_or(Decimal());
    default: return Decimal::fromInt(record.integer(field));
    }
}

Decimal amount(const RecordBuffer& record, QStringView field)
{
    const int f = record.layout().fieldIndex(field);
    Q_ASSERT_X(f >= 0, "money::amount", qPrintable(field.toString()));
    return f < 0 ? Decimal() : amount(record, f);
}

bool fits(const FieldDecl& field, const Decimal& value)
{
    if (value.overflowed())
        return false;
    switch (field.type) {
    case FieldType::Decimal:
    case FieldType::Real:
        return value.fits(digitsOf(field), placesOf(field));
    case FieldType::Byte:
        return !value.isNegative() && value.fits(3, 0) && value.rounded(0).toLongLong() <= 255;
    default:
        return value.fits(digitsOf(field), 0);
    }
}

QString rangeText(const FieldDecl& field)
{
    if (field.type == FieldType::Byte)
        return QStringLiteral("0 to 255");
    const Decimal top = largest(digitsOf(field), placesOf(field));
    return (-top).toString() + QStringLiteral(" to ") + top.toString();
}

Write& Write::set(QStringView field, const Decimal& value)
{
    const int f = record_.layout().fieldIndex(field);
    Q_ASSERT_X(f >= 0, "money::Write::set", qPrintable(field.toString()));
    values_.push_back({f, value});
    return *this;
}

bool Write::check(int* failed) const
{
    for (int i = 0; i < values_.size(); ++i) {
        if (values_[i].first < 0 || !fits(record_.layout().field(values_[i].first), values_[i].second)) {
            *failed = i;
            return false;
        }
    }
    return true;
}

bool Write::commit(QString* why)
{
    int failed = -1;
    if (!check(&failed)) {
        if (why) {
            const int f = values_[failed].first;
            *why = f < 0 ? QStringLiteral("no such field")
                         : QStringLiteral("%1 must be in range %2")
                               .arg(record_.layout().field(f).name, rangeText(record_.layout().field(f)));
        }
        return false;
    }
    const RecordBuffer before = record_;
    for (const auto& [f, value] : std::as_const(values_)) {
        const FieldDecl& fd = record_.layout().field(f);
        const Decimal r = value.rounded(placesOf(fd));
        QVariant v;
        switch (fd.type) {
        case FieldType::Decimal: v = QVariant::fromValue(r); break;
        case FieldType::Real: v = r.toDouble(); break;
        default: v = qlonglong(r.toLongLong()); break;
        }
        if (!record_.setValue(f, v, 0, why)) {
            record_ = before;  // all or none
            return false;
        }
    }
    return true;
}

bool Write::commit(MessageSink& sink)
{
    int failed = -1;
    if (!check(&failed)) {
        const int f = values_[failed].first;
        ErrorContext& ec = sink.errorContext();
        ec.field = f < 0 ? QString() : record_.layout().field(f).name;
        sink.raise(msg::OutOfRange, f < 0 ? QString() : rangeText(record_.layout().field(f)));
        return false;
    }
    QString why;
    if (!commit(&why)) {
        sink.raise(msg::OutOfRange, why);
        return false;
    }
    return true;
}

bool store(RecordBuffer& record, QStringView field, const Decimal& value, MessageSink& sink)
{
    return Write(record).set(field, value).commit(sink);
}

}  // namespace corvell::money
