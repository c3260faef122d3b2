#include "record_buffer.h"

#include <QLocale>
#include <cmath>

namespace corvell {

long long numberFromText(QStringView text)
{
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n;
    if (auto d = Decimal::parse(text))
        return d->toLongLong();
    return 0;
}

namespace {

std::optional<Decimal> toDecimal(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble(), Decimal::kMaxScale / 2);
    case QMetaType::QString:
        return Decimal::parse(v.toString());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Decimal::fromInt(v.toLongLong());
    default:
        if (v.canConvert<Decimal>() && v.userType() == qMetaTypeId<Decimal>())
            return v.value<Decimal>();
        return std::nullopt;
    }
}

long long toInteger(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toLongLong();
    switch (v.typeId()) {
    case QMetaType::QString:
        return numberFromText(v.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        return static_cast<long long>(std::trunc(v.toDouble()));
    default:
        return v.toLongLong();
    }
}

QString numberText(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

QString cutText(QString s, int max)
{
    if (max > 0 && s.size() > max)
        s.truncate(max);
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    s.truncate(end);
    return s;
}

}  // namespace

RecordBuffer::RecordBuffer(LayoutPtr layout) : layout_(std::move(layout))
{
    cells_.resize(layout_->columnCount());
    memos_.resize(layout_->memoCount());
    clear();
}

QVariant RecordBuffer::blank(const FieldDecl& field)
{
    switch (field.type) {
    case FieldType::Real:
        return 0.0;
    case FieldType::String:
    case FieldType::CString:
        return QString();
    default:
        return qlonglong(0);
    }
}

void RecordBuffer::clear()
{
    for (int c = 0; c < layout_->columnCount(); ++c)
        cells_[c] = blank(layout_->field(layout_->column(c).field));
    for (auto& m : memos_)
        m.clear();
}

QVariant RecordBuffer::value(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Group:
        return text(field);
    case FieldType::Decimal:
        return QVariant::fromValue(decimal(field, element));
    default:
        return cells_[layout_->columnOf(field, element)];
    }
}

QVariant RecordBuffer::value(QStringView name, int element) const
{
    const int f = layout_->fieldIndex(name);
    return f < 0 ? QVariant() : value(f, element);
}

long long RecordBuffer::integer(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Group:
    case FieldType::String:
    case FieldType::CString:
        return numberFromText(text(field, element));
    case FieldType::Decimal:
        return decimal(field, element).toLongLong();
    case FieldType::Real:
        return static_cast<long long>(std::trunc(real(field, element)));
    default:
        return cells_[layout_->columnOf(field, element)].toLongLong();
    }
}

double RecordBuffer::real(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Real:
        return cells_[layout_->columnOf(field, element)].toDouble();
    case FieldType::Decimal:
        return decimal(field, element).toDouble();
    case FieldType::Group:
    case FieldType::String:
    case FieldType::CString:
        return text(field, element).trimmed().toDouble();
    default:
        return double(integer(field, element));
    }
}

Decimal RecordBuffer::decimal(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Decimal:
        return Decimal::fromUnits(cells_[layout_->columnOf(field, element)].toLongLong(), fd.places);
    case FieldType::Real:
        return Decimal::fromDouble(real(field, element), Decimal::kMaxScale / 2).value_or(Decimal());
    case FieldType::Group:
    case FieldType::String:
    case FieldType::CString:
        return Decimal::parse(text(field, element)).value_or(Decimal());
    default:
        return Decimal::fromInt(integer(field, element));
    }
}

int RecordBuffer::width(int field) const
{
    const FieldDecl& fd = layout_->field(field);
    int one = 0;
    switch (fd.type) {
    case FieldType::Byte: one = 1; break;
    case FieldType::Short: one = 2; break;
    case FieldType::Long:
    case FieldType::Date: one = 4; break;
    case FieldType::Real: one = 8; break;
    case FieldType::Decimal: one = fd.size / 2 + 1; break;
    case FieldType::String:
    case FieldType::CString: one = fd.size; break;
    case FieldType::Group: {
        auto [first, last] = layout_->groupRange(field);
        for (int f = first; f < last; ++f)
            one += layout_->field(f).type == FieldType::Group ? 0 : width(f);
        return one;
    }
    }
    return one * std::max(1, fd.count);
}

QString RecordBuffer::text(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Group: {
        // A group reads as the text of its members side by side, each padded to its size.
        QString s;
        auto [first, last] = layout_->groupRange(field);
        for (int f = first; f < last; ++f) {
            if (layout_->field(f).type == FieldType::Group)
                continue;
            for (int e = 0; e < std::max(1, layout_->field(f).count); ++e)
                s += text(f, e).leftJustified(width(f) / std::max(1, layout_->field(f).count), u' ', true);
        }
        return cutText(s, 0);
    }
    case FieldType::String:
    case FieldType::CString:
        return cells_[layout_->columnOf(field, element)].toString();
    case FieldType::Decimal:
        return decimal(field, element).toString();
    case FieldType::Real:
        return QString::number(real(field, element), 'g', QLocale::FloatingPointShortest);
    default:
        return QString::number(integer(field, element));
    }
}

bool RecordBuffer::setValue(int field, const QVariant& value, int element)
{
    const FieldDecl& fd = layout_->field(field);
    if (fd.type == FieldType::Group) {
        const QString s = value.toString();
        auto [first, last] = layout_->groupRange(field);
        int at = 0;
        bool ok = true;
        for (int f = first; f < last; ++f) {
            if (layout_->field(f).type == FieldType::Group)
                continue;
            const int count = std::max(1, layout_->field(f).count);
            const int w = width(f) / count;
            for (int e = 0; e < count; ++e, at += w)
                ok = setValue(f, s.mid(at, w), e) && ok;
        }
        return ok;
    }
    QVariant& cell = cells_[layout_->columnOf(field, element)];
    switch (fd.type) {
    case FieldType::Byte:
        cell = qlonglong(static_cast<quint8>(toInteger(value)));
        return true;
    case FieldType::Short:
        cell = qlonglong(static_cast<qint16>(toInteger(value)));
        return true;
    case FieldType::Long:
    case FieldType::Date:
        cell = qlonglong(static_cast<qint32>(toInteger(value)));
        return true;
    case FieldType::Real:
        if (value.userType() == qMetaTypeId<Decimal>())
            cell = value.value<Decimal>().toDouble();
        else if (value.typeId() == QMetaType::QString)
            cell = value.toString().trimmed().toDouble();
        else
            cell = value.toDouble();
        return true;
    case FieldType::Decimal: {
        const std::optional<Decimal> d = value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()
                                             ? Decimal()
                                             : toDecimal(value);
        if (!d || !d->fits(fd.size, fd.places))
            return false;
        cell = qlonglong(d->unitsAt(fd.places));
        return true;
    }
    case FieldType::String:
        cell = cutText(value.typeId() == QMetaType::QString ? value.toString() : numberText(value), fd.size);
        return true;
    case FieldType::CString:
        cell = cutText(value.typeId() == QMetaType::QString ? value.toString() : numberText(value), fd.size - 1);
        return true;
    case FieldType::Group:
        break;
    }
    return true;
}

bool RecordBuffer::setValue(QStringView name, const QVariant& value, int element)
{
    const int f = layout_->fieldIndex(name);
    Q_ASSERT_X(f >= 0, "RecordBuffer::setValue", qPrintable(name.toString()));
    return f >= 0 && setValue(f, value, element);
}

void RecordBuffer::setMemo(int memo, const QString& text)
{
    memos_[memo] = text.left(layout_->decl().memos[memo].maxChars);
}

}  // namespace corvell
