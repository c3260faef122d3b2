/*
 * Decides whether a salvaged record can be trusted. The constructor turns the file's declared
 * layout into per-column rules, matching each declared column and memo to the table's columns by
 * name in any letter case, and pairs each "_FOLD_" column with the column it folds. doubt() then
 * tries its checks in a fixed order: text that is not UTF-8 anywhere, each rule, each fold pair,
 * and each key added through addKey(). It stops at the first failure and returns its reason, so a
 * record is only asked of its keys when everything before has passed.
 */
#include "record_check.h"

#include "platform/case_fold.h"
#include "platform/record_layout.h"

#include <QStringDecoder>
#include <limits>

namespace corvell::datafix {

namespace {

const QString kFoldPrefix = QStringLiteral("_FOLD_");

// The index of the column whose name matches in any letter case; -1 when none, and callers then
// make no rule or fold for it.
int columnNamed(const QStringList& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The text of a stored value; nullopt when it is not UTF-8.
std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

// Counts UTF-16 units but skips low surrogates, so a character outside the basic plane counts
// once: "a😀" is three units and two characters.
qsizetype characters(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate())
            ++n;
    return n;
}

// 10 to the power `digits`; the caller caps digits at 18, which keeps the result inside a long
// long.
long long tenTo(int digits)
{
    long long v = 1;
    for (int i = 0; i < digits; ++i)
        v *= 10;
    return v;
}

// Why `v` does not fit the rule; empty when it does.
QString misfit(const StoredValue& v, FieldType type, int size, bool memo)
{
    using K = StoredValue::Kind;
    if (memo || isText(type)) {
        if (v.kind != K::Text)
            return QStringLiteral("is not text");
        const std::optional<QString> text = utf8(v.bytes);
        if (!text)
            return QStringLiteral("is not UTF-8 text");
        // A CString keeps one place for its terminator, so a size of 10 allows 9 characters; a
        // size of 0 skips the length check.
        const qsizetype most = type == FieldType::CString && !memo ? size - 1 : size;
        if (size > 0 && characters(*text) > most)
            return QStringLiteral("is longer than %1 characters").arg(most);
        return {};
    }
    // An integer passes for a real because the file stores a real with no fraction as an integer.
    if (type == FieldType::Real)
        return v.kind == K::Real || v.kind == K::Integer ? QString() : QStringLiteral("is not a number");
    if (v.kind != K::Integer)
        return QStringLiteral("is not a whole number");
    // Types without a case below keep the int range. A decimal of size 5 gets -99999 to 99999.
    long long low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    switch (type) {
    case FieldType::Byte: low = 0, high = 255; break;
    case FieldType::Short: low = -32768, high = 32767; break;
    case FieldType::Decimal: high = tenTo(std::min(size, 18)) - 1, low = -high; break;
    default: break;
    }
    if (v.integer < low || v.integer > high)
        return QStringLiteral("holds %1, outside %2 to %3").arg(v.integer).arg(low).arg(high);
    return {};
}

}  // namespace

RecordCheck::RecordCheck(const QStringList& columns, const std::optional<FileDecl>& layout) : columns_(columns)
{
    if (layout) {
        const LayoutPtr compiled = RecordLayout::make(*layout);
        for (int c = 0; c < compiled->columnCount(); ++c) {
            const FieldDecl& f = compiled->field(compiled->column(c).field);
            if (const int at = columnNamed(columns, compiled->column(c).sqlName); at >= 0)
                rules_.push_back({at, f.name, f.type, f.size, false});
        }
        for (int m = 0; m < compiled->memoCount(); ++m)
            if (const int at = columnNamed(columns, compiled->memoSqlName(m)); at >= 0)
                rules_.push_back({at, layout->memos[size_t(m)].name, FieldType::String,
                                  layout->memos[size_t(m)].maxChars, true});
    }
    // A column "_FOLD_Name" pairs with "Name"; it is skipped when no such column exists.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].startsWith(kFoldPrefix, Qt::CaseInsensitive))
            if (const int of = columnNamed(columns, columns[i].mid(kFoldPrefix.size())); of >= 0)
                folds_.push_back({i, of});
}

void RecordCheck::addKey(const QString& name, KeyProbe holds) { keys_.push_back({name, std::move(holds)}); }

QString RecordCheck::doubt(const PageRecord& record) const
{
    for (const StoredValue& v : record.values)
        if (v.kind == StoredValue::Kind::Text && !utf8(v.bytes))
            return QStringLiteral("it holds text that is not UTF-8");
    for (const Rule& rule : rules_)
        if (const QString why = misfit(record.values[size_t(rule.column)], rule.type, rule.size, rule.memo); !why.isEmpty())
            return QStringLiteral("%1 %2").arg(rule.field, why);
    // Both columns must hold text, and the folded one must equal foldCase of its field's text.
    for (const auto& [folded, of] : folds_) {
        const StoredValue& f = record.values[size_t(folded)];
        const StoredValue& v = record.values[size_t(of)];
        if (f.kind != StoredValue::Kind::Text || v.kind != StoredValue::Kind::Text ||
            foldCase(QString::fromUtf8(v.bytes)) != QString::fromUtf8(f.bytes))
            return QStringLiteral("its key column %1 does not match %2").arg(columns_[folded], columns_[of]);
    }
    // A probe that cannot tell (nullopt) never counts against the record; only a definite false
    // does.
    for (const Key& key : keys_)
        if (const std::optional<bool> holds = key.holds(record); holds && !*holds)
            return QStringLiteral("the key %1 does not hold it").arg(key.name);
    return {};
}

}  // namespace corvell::datafix
