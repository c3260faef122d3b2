/*
 * Holds one record of a layout as QVariant cells, one per column, plus memo texts, and converts
 * between what callers pass and what each field stores. Setters turn any value into the field's
 * stored form (integers cut toward zero within range, REAL doubles, DECIMAL units, cut text) or
 * refuse with a reason. Getters convert a stored cell to any other kind. A narrow row made by
 * unread() carries only the columns of a CellMap, and its texts may sit as raw UTF-8 spans in
 * stored_ until storedCell decodes one or decodeStored decodes the rest. widen rebuilds a full
 * row, and clear resets every column to its blank.
 */
#include "record_buffer.h"

#include <cstring>

#include <QLocale>
#include <cmath>
#include <limits>

namespace corvell {

// Whole integer text is taken as it is; anything else goes through Decimal with its fraction cut
// toward zero, so "12.9" gives 12 and "-3.7" gives -3. Text that is not a number, or that lies
// 2^63 or more from zero, gives 0.
long long numberFromText(QStringView text)
{
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n;
    // A fraction is cut toward zero; anything strictly within 2^63 of zero lands in a long long.
    const std::optional<Decimal> d = Decimal::parse(text);
    const Decimal beyond = Decimal::fromInt(std::numeric_limits<long long>::max()) + Decimal::fromInt(1);
    if (!d || *d >= beyond || *d <= -beyond)
        return 0;
    return d->toLongLong();
}

namespace {

bool isDecimal(const QVariant& v) { return v.userType() == qMetaTypeId<Decimal>(); }

bool isFloating(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

// A QByteArray counts as text and is later read through toString.
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

// A number of any kind (not text that spells one).
bool isNumber(const QVariant& v)
{
    // Kinds not listed here, Bool among them, are numbers only if they hold a Decimal. setValue
    // uses this to refuse a number too long for a text field rather than cut it.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return isDecimal(v);
    }
}

// Names used in refusal messages, with sizes where the field has them, such as DECIMAL(7,2) or
// STRING(30).
QString typeName(const FieldDecl& fd)
{
    switch (fd.type) {
    case FieldType::Byte: return QStringLiteral("BYTE");
    case FieldType::Short: return QStringLiteral("SHORT");
    case FieldType::Long: return QStringLiteral("LONG");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Real: return QStringLiteral("REAL");
    case FieldType::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(fd.size).arg(fd.places);
    case FieldType::String: return QStringLiteral("STRING(%1)").arg(fd.size);
    case FieldType::CString: return QStringLiteral("CSTRING(%1)").arg(fd.size);
    case FieldType::Group: return QStringLiteral("GROUP");
    }
    // Unreached while the switch covers every FieldType.
    return {};
}

// Sets *why (when asked for) and returns the empty result of a refusal.
template <typename T>
std::optional<T> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

// The shortest text that reads back as the same double, so 0.1 shows as "0.1" and not as its full
// binary expansion.
QString shownDouble(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// Why a double is no number at all, or empty when it is a finite one.
QString notFinite(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN is not a number");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-infinity is not a number") : QStringLiteral("infinity is not a number");
    return {};
}

// Text of the plain decimal form (sign, digits, one point) that Decimal::parse
// refuses only for holding more digits than any field.
bool looksPlainNumber(QStringView t)
{
    if (t.startsWith(u'-') || t.startsWith(u'+'))
        t = t.mid(1);
    bool point = false;
    bool digit = false;
    for (QChar c : t) {
        if (c == u'.' && !point)
            point = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            return false;
    }
    return digit;
}

// The value as an exact number: numbers as they are, a double by its shortest
// text, text in plain decimal form. Blank text is zero.
std::optional<Decimal> exactNumber(const QVariant& v, QString* why)
{
    if (isDecimal(v)) {
        const Decimal d = v.value<Decimal>();
        if (d.overflowed())
            return refuse<Decimal>(why, QStringLiteral("the number overflowed"));
        return d;
    }
    if (isFloating(v)) {
        const double d = v.toDouble();
        if (const QString reason = notFinite(d); !reason.isEmpty())
            return refuse<Decimal>(why, reason);
        // Exactly its shortest text, as typed text would give it: the field
        // rounds (or an integer field cuts) once, from that.
        if (auto n = Decimal::fromDouble(d))
            return n;
        return refuse<Decimal>(why, QStringLiteral("%1 is too large").arg(shownDouble(d)));
    }
    if (isText(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return Decimal();
        if (auto n = Decimal::parse(t))
            return n;
        if (looksPlainNumber(t))
            return refuse<Decimal>(why, QStringLiteral("%1 has more digits than any field holds").arg(t));
        return refuse<Decimal>(why, QStringLiteral("\"%1\" is not a number").arg(t));
    }
    // Values above 2^63-1, up to 2^64-1, cannot go through the signed fromInt, so they are carried
    // through their decimal text instead.
    if (v.typeId() == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        return u <= qulonglong(std::numeric_limits<long long>::max()) ? Decimal::fromInt(qlonglong(u))
                                                                       : *Decimal::parse(QString::number(u));
    }
    // Other kinds (int, short and whatever else QVariant converts) are read as a long long. A
    // value that does not convert is refused, and the message names its type.
    bool ok = false;
    const long long n = v.toLongLong(&ok);
    if (!ok)
        return refuse<Decimal>(why, QStringLiteral("a %1 is not a number").arg(QString::fromLatin1(v.typeName())));
    return Decimal::fromInt(n);
}

// The integer an integer field stores: the number cut toward zero, within the field's range.
std::optional<long long> integerFor(const FieldDecl& fd, const QVariant& v, QString* why)
{
    if (!v.isValid())
        return 0;  // a null value clears the field
    const std::optional<Decimal> d = exactNumber(v, why);
    if (!d)
        return std::nullopt;
    long long low = std::numeric_limits<qint32>::min();
    long long high = std::numeric_limits<qint32>::max();
    if (fd.type == FieldType::Byte) {
        low = 0;
        high = 255;
    } else if (fd.type == FieldType::Short) {
        low = std::numeric_limits<qint16>::min();
        high = std::numeric_limits<qint16>::max();
    }
    // Cut toward zero, anything strictly between low - 1 and high + 1 lands in the range.
    if (*d <= Decimal::fromInt(low - 1) || *d >= Decimal::fromInt(high + 1))
        return refuse<long long>(why, QStringLiteral("%1 does not fit a %2 field (%3 to %4)")
                                          .arg(d->toString(), typeName(fd))
                                          .arg(low)
                                          .arg(high));
    return d->toLongLong();
}

std::optional<double> realFor(const QVariant& v, QString* why)
{
    if (!v.isValid())
        return 0.0;
    double d = 0;
    if (isDecimal(v)) {
        const Decimal n = v.value<Decimal>();
        if (n.overflowed())
            return refuse<double>(why, QStringLiteral("the number overflowed"));
        d = n.toDouble();
    } else if (isText(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        d = t.toDouble(&ok);
        // An exponent beyond a double reads as infinity, not ok; "inf" and "nan" read
        // as ok and are refused below.
        if (!ok)
            return refuse<double>(why, std::isinf(d) ? QStringLiteral("%1 is too large for a REAL field").arg(t)
                                                     : QStringLiteral("\"%1\" is not a number").arg(t));
    } else {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok)
            return refuse<double>(why, QStringLiteral("a %1 is not a number").arg(QString::fromLatin1(v.typeName())));
    }
    // Also catches NaN and infinity arriving from a double or a Decimal, which the text branch did
    // not see.
    if (const QString reason = notFinite(d); !reason.isEmpty())
        return refuse<double>(why, reason);
    return d;
}

// The units of 10^-places a DECIMAL(d,p) field stores.
std::optional<long long> unitsFor(const FieldDecl& fd, const QVariant& v, QString* why)
{
    if (!v.isValid())
        return refuse<long long>(why, QStringLiteral("no value for a %1 field").arg(typeName(fd)));
    const std::optional<Decimal> d = exactNumber(v, why);
    if (!d)
        return std::nullopt;
    // The storage counts units in 64 bits: at most 18 digits whatever the field declares.
    if (!d->fits(std::min(fd.size, 18), fd.places))
        return refuse<long long>(why, QStringLiteral("%1 does not fit a %2 field").arg(d->toString(), typeName(fd)));
    // Counts in units of the last place: 12.34 at 2 places gives 1234.
    return d->unitsAt(fd.places);
}

// The text of a number as a text field stores it.
std::optional<QString> textFor(const QVariant& v, QString* why)
{
    if (isDecimal(v)) {
        const Decimal d = v.value<Decimal>();
        if (d.overflowed())
            return refuse<QString>(why, QStringLiteral("the number overflowed"));
        return d.toString();
    }
    if (isFloating(v)) {
        const double d = v.toDouble();
        if (const QString reason = notFinite(d); !reason.isEmpty())
            return refuse<QString>(why, reason);
        return shownDouble(d);
    }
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

// A full row: memos are sized here, and clear() fills every column with its blank.
RecordBuffer::RecordBuffer(LayoutPtr layout) : layout_(std::move(layout))
{
    cells_.resize(layout_->columnCount());
    memos_.resize(layout_->memoCount());
    clear();
}

// Cells are left invalid (unread), sized to the cell map or to every column. setStoredTexts
// accepts only cells still in this state.
RecordBuffer::RecordBuffer(LayoutPtr layout, Unread, CellMapPtr cellMap)
    : layout_(std::move(layout)), cellMap_(std::move(cellMap))
{
    cells_.resize(size_t(cellMap_ ? cellMap_->cells : layout_->columnCount()));
}

RecordBuffer RecordBuffer::unread(LayoutPtr layout, CellMapPtr cellMap)
{
    return RecordBuffer(std::move(layout), Unread{}, std::move(cellMap));
}

// at[column] is the column's cell index, or -1 when the row does not carry it. A repeated column
// gets one cell: columns {4, 1, 4} give at[4] = 0, at[1] = 1 and cells = 2.
RecordBuffer::CellMapPtr RecordBuffer::cellMapFor(const RecordLayout& layout, const std::vector<int>& columns)
{
    auto cellMap = std::make_shared<CellMap>();
    cellMap->at.assign(size_t(layout.columnCount()), -1);
    for (int c : columns)
        if (cellMap->at[size_t(c)] < 0)
            cellMap->at[size_t(c)] = cellMap->cells++;
#ifndef NDEBUG
    cellMap->told = std::vector<std::atomic<bool>>(size_t(layout.columnCount()));
#endif
    return cellMap;
}

#ifndef NDEBUG
// The first call claims the buffer for its thread by swapping null for the thread's id. A later
// call from any other thread aborts.
void RecordBuffer::checkThread() const
{
    const Qt::HANDLE current = QThread::currentThreadId();
    Qt::HANDLE owner = nullptr;
    if (!owner_.thread.compare_exchange_strong(owner, current) && owner != current)
        qFatal("RecordBuffer of %s used on a second thread", qPrintable(layout_->decl().label));
}

// told lives in the shared CellMap, so each column warns once for all buffers that share the map.
void RecordBuffer::warnUncarried(int column) const
{
    if (cellMap_->told[size_t(column)].exchange(true))
        return;
    qWarning("RecordBuffer of %s: %s (column %d) read from a row that does not carry it; it reads blank",
             qPrintable(layout_->decl().label), qPrintable(layout_->field(layout_->column(column).field).name),
             column);
}
#endif

// texts pairs a column with its UTF-8 bytes. The call refuses when texts are already stored or a
// target cell already holds a value, because a set cell must win over stored bytes. stored_ starts
// with one offset and one length per cell, where zeros mean blank, followed by the bytes. With two
// cells and 4-byte ints, "abc" for cell 1 gives a 16-byte header, spans[2] = 16 and spans[3] = 3.
bool RecordBuffer::setStoredTexts(const std::vector<StoredText>& texts)
{
    checkThread();
    if (!stored_.isEmpty())
        return false;
    for (const StoredText& t : texts) {
        const int cell = cellMap_ ? cellMap_->at[size_t(t.first)] : t.first;
        if (cell >= 0 && cells_[size_t(cell)].isValid())
            return false;
    }
    if (texts.empty())
        return true;
    const qsizetype header = qsizetype(cells_.size()) * 2 * qsizetype(sizeof(int));
    qsizetype size = header;
    for (const StoredText& t : texts)
        size += t.second.size();
    stored_ = QByteArray(size, Qt::Uninitialized);
    char* out = stored_.data();
    std::memset(out, 0, size_t(header));
    int* spans = reinterpret_cast<int*>(out);
    qsizetype at = header;
    for (const auto& [column, text] : texts) {
        const int cell = cellMap_ ? cellMap_->at[size_t(column)] : column;
        if (cell < 0 || text.isEmpty())
            continue;
        spans[2 * cell] = int(at);
        spans[2 * cell + 1] = int(text.size());
        std::memcpy(out + at, text.data(), size_t(text.size()));
        at += text.size();
    }
    return true;
}

// at is a cell index, not a column. The decoded text is written into that cell, and a zero length
// reads as the column's blank.
const QVariant& RecordBuffer::storedCell(int column, int at) const
{
    const int* spans = reinterpret_cast<const int*>(stored_.constData());
    const int length = spans[2 * at + 1];
    if (length == 0)
        return blankCell(column);
    QVariant& v = cells_[size_t(at)];
    v = QString::fromUtf8(stored_.constData() + spans[2 * at], length);
    return v;
}

// Only cells still invalid take their stored text; cells set since then keep their values. stored_
// is emptied afterwards, so setStoredTexts may run again.
void RecordBuffer::decodeStored() const
{
    const int* spans = reinterpret_cast<const int*>(stored_.constData());
    for (size_t at = 0; at < cells_.size(); ++at)
        if (!cells_[at].isValid() && spans[2 * at + 1] > 0)
            cells_[at] = QString::fromUtf8(stored_.constData() + spans[2 * at], spans[2 * at + 1]);
    stored_.clear();
}

// Needs a cell map. Stored texts are decoded first because their spans are indexed by cell, and
// moving cells to column slots would break that indexing. Uncarried columns end up invalid, not
// blank.
void RecordBuffer::widen()
{
    if (!stored_.isEmpty())
        decodeStored();
    std::vector<QVariant> full(size_t(layout_->columnCount()));
    for (size_t c = 0; c < full.size(); ++c)
        if (const int at = cellMap_->at[c]; at >= 0)
            full[c] = std::move(cells_[size_t(at)]);
    cells_ = std::move(full);
    cellMap_.reset();
}

// Shared statics, so callers may keep the reference. Every non-text, non-REAL kind, DECIMAL units
// included, is integer 0.
const QVariant& RecordBuffer::blankCell(int column) const
{
    static const QVariant text{QString()};
    static const QVariant real{0.0};
    static const QVariant integer{qlonglong(0)};
    switch (layout_->field(layout_->column(column).field).type) {
    case FieldType::Real: return real;
    case FieldType::String:
    case FieldType::CString: return text;
    default: return integer;
    }
}

// Only column counts are compared, not the layouts themselves. Memos are compared before any cell.
bool RecordBuffer::operator==(const RecordBuffer& other) const
{
    if (layout_->columnCount() != other.layout_->columnCount())
        return false;
    for (int m = 0; m < layout_->memoCount(); ++m)
        if (memo(m) != other.memo(m))
            return false;
    // A narrow row's columns without a cell equal blanks: no warning for them here.
    const auto read = [](const RecordBuffer& r, int c) -> const QVariant& {
        return r.cellMap_ && r.cellMap_->at[size_t(c)] < 0 ? r.blankCell(c) : r.cell(c);
    };
    for (int c = 0; c < layout_->columnCount(); ++c)
        if (read(*this, c) != read(other, c))
            return false;
    return true;
}

// The same blanks as blankCell, by value for a field declaration.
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

// Drops the cell map and any stored texts, so a narrow row becomes a full one. memos_ stays empty
// on a buffer made by unread(), and setMemo grows it when needed.
void RecordBuffer::clear()
{
    checkThread();
    cellMap_.reset();
    stored_.clear();
    cells_.resize(size_t(layout_->columnCount()));
    for (int c = 0; c < layout_->columnCount(); ++c)
        cells_[c] = blank(layout_->field(layout_->column(c).field));
    for (auto& m : memos_)
        m.clear();
}

// A group gives its joined text and a DECIMAL gives a Decimal. Other fields give the raw cell of
// the element's column: qlonglong, double or QString.
QVariant RecordBuffer::value(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Group:
        return text(field);
    case FieldType::Decimal:
        return QVariant::fromValue(decimal(field, element));
    default:
        return cell(layout_->columnOf(field, element));
    }
}

// An unknown name gives an invalid QVariant.
QVariant RecordBuffer::value(QStringView name, int element) const
{
    const int f = layout_->fieldIndex(name);
    return f < 0 ? QVariant() : value(f, element);
}

// Text goes through numberFromText, so "12.9" gives 12.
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
    {
        // A REAL may hold more than a long long: the nearest one, never a wrapped value.
        const double d = std::trunc(real(field, element));
        // 2^63 is exact in a double. 1e19 gives the largest long long, and -2^63 itself still
        // converts.
        constexpr double kBeyond = 9223372036854775808.0;  // 2^63
        if (std::isnan(d))
            return 0;
        return d >= kBeyond ? std::numeric_limits<long long>::max()
               : d < -kBeyond ? std::numeric_limits<long long>::min()
                              : static_cast<long long>(d);
    }
    default:
        return cell(layout_->columnOf(field, element)).toLongLong();
    }
}

double RecordBuffer::real(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Real:
        return cell(layout_->columnOf(field, element)).toDouble();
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

// DECIMAL units 1234 at 2 places give 12.34. A REAL too large for a Decimal, or text that does not
// parse, gives Decimal().
Decimal RecordBuffer::decimal(int field, int element) const
{
    const FieldDecl& fd = layout_->field(field);
    switch (fd.type) {
    case FieldType::Decimal:
        return Decimal::fromUnits(cell(layout_->columnOf(field, element)).toLongLong(), fd.places);
    case FieldType::Real:
        return Decimal::fromDouble(real(field, element)).value_or(Decimal());
    case FieldType::Group:
    case FieldType::String:
    case FieldType::CString:
        return Decimal::parse(text(field, element)).value_or(Decimal());
    default:
        return Decimal::fromInt(integer(field, element));
    }
}

// Bytes of one field: a DECIMAL(7,2) takes 7 / 2 + 1 = 4, and a Long takes 4 per element. A group
// adds up its non-group members and returns before its own count is applied.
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

// Each element is padded or cut to its width: a STRING(5) "ab" gives "ab   " and a Long 123 gives
// "123 ". Trailing spaces of the whole text are then dropped.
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
        return cell(layout_->columnOf(field, element)).toString();
    case FieldType::Decimal:
        return decimal(field, element).toString();
    case FieldType::Real:
        return QString::number(real(field, element), 'g', QLocale::FloatingPointShortest);
    default:
        return QString::number(integer(field, element));
    }
}

// A group's text is sliced by the same widths text() uses, so "abc1234" fills a STRING(3) with
// "abc" and a Long with 1234. The row is decoded and widened before the copy, so rollback restores
// a full row. A member's refusal reason is prefixed with its name.
bool RecordBuffer::setValue(int field, const QVariant& value, int element, QString* why)
{
    const FieldDecl& fd = layout_->field(field);
    if (fd.type == FieldType::Group) {
        // Each member takes its slice of the text; one refusal puts every member back.
        const QString s = value.toString();
        auto [first, last] = layout_->groupRange(field);
        if (!stored_.isEmpty())
            decodeStored();
        if (cellMap_)
            widen();
        const std::vector<QVariant> before = cells_;
        int at = 0;
        for (int f = first; f < last; ++f) {
            const FieldDecl& member = layout_->field(f);
            if (member.type == FieldType::Group)
                continue;
            const int count = std::max(1, member.count);
            const int w = width(f) / count;
            for (int e = 0; e < count; ++e, at += w) {
                QString reason;
                if (!setValue(f, s.mid(at, w), e, &reason)) {
                    cells_ = before;
                    if (why)
                        *why = member.name + QStringLiteral(": ") + reason;
                    return false;
                }
            }
        }
        return true;
    }
    // The new cell is made before the record is touched: `value` may be one of
    // its own cells (setValue(f, rec.cell(c))), which widening a narrow row frees.
    std::optional<QVariant> made;
    switch (fd.type) {
    case FieldType::Byte:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Date:
        if (const std::optional<long long> n = integerFor(fd, value, why))
            made = qlonglong(*n);
        break;
    case FieldType::Real:
        if (const std::optional<double> d = realFor(value, why))
            made = *d;
        break;
    case FieldType::Decimal:
        if (const std::optional<long long> units = unitsFor(fd, value, why))
            made = qlonglong(*units);
        break;
    case FieldType::String:
    case FieldType::CString: {
        const std::optional<QString> t = textFor(value, why);
        if (!t)
            break;
        // A CSTRING keeps one place for its terminator: a CSTRING(10) holds 9 characters. A size
        // of 0 or less means no cut.
        const int size = fd.type == FieldType::String ? fd.size : fd.size - 1;
        // Text is cut to the field; a number cut would be another number.
        if (isNumber(value) && size > 0 && t->size() > size) {
            if (why)
                *why = QStringLiteral("%1 does not fit a %2 field").arg(*t, typeName(fd));
            break;
        }
        made = cutText(*t, size);
        break;
    }
    case FieldType::Group:
        return true;
    }
    if (!made)
        return false;
    cellFor(layout_->columnOf(field, element)) = std::move(*made);
    return true;
}

// A debug build stops at an unknown name, and other builds refuse it with a reason.
bool RecordBuffer::setValue(QStringView name, const QVariant& value, int element, QString* why)
{
    const int f = layout_->fieldIndex(name);
    Q_ASSERT_X(f >= 0, "RecordBuffer::setValue", qPrintable(name.toString()));
    if (f < 0) {
        if (why)
            *why = QStringLiteral("no field %1").arg(name);
        return false;
    }
    return setValue(f, value, element, why);
}

// The text is cut to the memo's maxChars. memos_ is grown first when a buffer from unread() never
// sized it.
void RecordBuffer::setMemo(int memo, const QString& text)
{
    checkThread();
    if (memos_.size() < size_t(layout_->memoCount()))
        memos_.resize(layout_->memoCount());
    memos_[memo] = text.left(layout_->decl().memos[memo].maxChars);
}

}  // namespace corvell
