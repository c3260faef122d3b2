/*
 * Compiles a FileDecl into lookup tables: one column per element of each non-group field, each
 * with a table name unique within the file, an upper-case name map, and per key the columns of its
 * components with their case flags. The constructor fills fields before keys, so key components
 * resolve through fieldIndex(). After that every member only reads.
 */
#include "record_layout.h"

namespace corvell {

QString FileDecl::tableName() const
{
    const qsizetype slash = diskName.lastIndexOf(u'/');
    // The dot is looked for only after the last slash, so "data.d/Customer" gets ".dat" while
    // "Customer.dat" stays as it is.
    const bool hasExtension = diskName.indexOf(u'.', slash + 1) >= 0;
    return hasExtension ? diskName : diskName + QStringLiteral(".dat");
}

QString bareName(QStringView name)
{
    const qsizetype colon = name.indexOf(u':');
    // A name without a colon comes back whole.
    return (colon < 0 ? name : name.mid(colon + 1)).toString();
}

RecordLayout::RecordLayout(FileDecl decl) : decl_(std::move(decl))
{
    firstColumn_.assign(decl_.fields.size(), -1);
    QHash<QString, int> sqlNames;
    for (int f = 0; f < decl_.fields.size(); ++f) {
        const FieldDecl& fd = decl_.fields[f];
        fieldByName_.insert(fd.name.toUpper(), f);
        if (fd.type == FieldType::Group)
            continue;
        firstColumn_[f] = int(columns_.size());
        QString base = bareName(fd.name).toUpper();
        // Two prefixes may share a bare name; the column name must stay unique.
        if (sqlNames.contains(base))
            base = fd.name.toUpper().replace(u':', u'_');
        sqlNames.insert(base, f);
        // A field with count 3 named "CST:PH" gives PH_1, PH_2 and PH_3; a count below 1 still
        // gives one column.
        for (int e = 0; e < std::max(1, fd.count); ++e)
            columns_.push_back({f, e, fd.count > 1 ? QStringLiteral("%1_%2").arg(base).arg(e + 1) : base});
    }
    for (int k = 0; k < decl_.keys.size(); ++k) {
        const KeyDecl& kd = decl_.keys[k];
        KeyInfo info;
        for (const QString& component : kd.components) {
            const int f = fieldIndex(component);
            // Each component must name a non-group field; the key keeps only its element 0 column.
            Q_ASSERT_X(f >= 0 && firstColumn_[f] >= 0, "RecordLayout", qPrintable(component));
            info.columns.push_back(firstColumn_[f]);
            const FieldType t = decl_.fields[f].type;
            // NoCase applies only to text components; numbers compare as stored.
            info.nocase.push_back(kd.caseInsensitive && isText(t));
        }
        keys_.push_back(std::move(info));
        // Only the first key marked primary counts.
        if (kd.primary && primaryKey_ < 0)
            primaryKey_ = k;
        if (!decl_.numberedKey.isEmpty() && kd.name.compare(decl_.numberedKey, Qt::CaseInsensitive) == 0)
            numberedKey_ = k;
    }
}

std::shared_ptr<const RecordLayout> RecordLayout::make(FileDecl decl)
{
    return std::make_shared<const RecordLayout>(std::move(decl));
}

int RecordLayout::fieldIndex(QStringView name) const
{
    return fieldByName_.value(name.toString().toUpper(), -1);
}

int RecordLayout::columnOf(int field, int element) const
{
    const int first = firstColumn_[field];
    // The element is not checked against the field's count.
    return first < 0 ? -1 : first + element;
}

std::pair<int, int> RecordLayout::groupRange(int field) const
{
    // A group's members are the next `members` fields, nested groups counted among them.
    return {field + 1, std::min(fieldCount(), field + 1 + decl_.fields[field].members)};
}

int RecordLayout::memoIndex(QStringView name) const
{
    for (int m = 0; m < decl_.memos.size(); ++m)
        if (decl_.memos[m].name.compare(name, Qt::CaseInsensitive) == 0)
            return m;
    return -1;
}

QString RecordLayout::memoSqlName(int memo) const
{
    return QStringLiteral("MEMO_") + bareName(decl_.memos[memo].name).toUpper();
}

int RecordLayout::keyIndex(QStringView name) const
{
    for (int k = 0; k < decl_.keys.size(); ++k)
        if (decl_.keys[k].name.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

}  // namespace corvell
