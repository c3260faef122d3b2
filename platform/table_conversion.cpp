/*
 * Carries a record file's table in the embedded database over to a declared layout. readTableShape
 * lists the table's columns, holdsColumnsOf and holdsFoldsOf compare them with what the declared
 * layout creates, and sourceFromBook or sourceFromTable decides which stored column feeds each
 * column of the layout the records are read with. convertTable builds a planCarry plan, reads
 * every row, fills each declared record with carryRecord and inserts it into a fresh table. Only
 * when no text was cut does it drop the old table, rename the new one and create the indexes. Each
 * step returns the first failing Status and leaves the rollback to the caller's transaction.
 */
#include "table_conversion.h"

#include "platform/record_buffer.h"
#include "platform/sql_text.h"
#include "platform/sqlite_statement.h"

#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace corvell {

namespace {

using sql::quotedName;
using sqlite::Statement;

constexpr int kLossesNamed = 10;  // records a failure text names; `losses` holds them all

bool isInteger(FieldType t)
{
    // These are the integer-valued types; carryRecord reads such a value back after assigning it,
    // so a value the new type could not keep is caught.
    return t == FieldType::Byte || t == FieldType::Short || t == FieldType::Long || t == FieldType::Date;
}

// The column type a table of ours gives a field (as sql::createTable does).
QString columnType(FieldType t)
{
    return isText(t) ? QStringLiteral("TEXT") : t == FieldType::Real ? QStringLiteral("REAL") : QStringLiteral("INTEGER");
}

// Gives the (upper-case name, type) pairs a table of `layout` is created with: one per field
// column and a TEXT one per memo. The hidden and fold columns are not among them, so
// holdsColumnsOf leaves them out of the shape before comparing.
QSet<std::pair<QString, QString>> columnsOf(const RecordLayout& layout)
{
    QSet<std::pair<QString, QString>> out;
    for (int c = 0; c < layout.columnCount(); ++c)
        out.insert({layout.column(c).sqlName.toUpper(), columnType(layout.field(layout.column(c).field).type)});
    for (int m = 0; m < layout.memoCount(); ++m)
        out.insert({layout.memoSqlName(m).toUpper(), QStringLiteral("TEXT")});
    return out;
}

// True when `candidate` names `name`: a bare candidate ("Notes") matches the
// bare part of the name, a full one ("Inv:Notes") the whole name.
bool names(const QString& candidate, const QString& name)
{
    // For example, the candidate "Notes" matches a field "Inv:Notes" by its bare part, while
    // "Inv:Total" matches only a whole name such as "INV:TOTAL"; both comparisons ignore case.
    return candidate.contains(u':') ? candidate.compare(name, Qt::CaseInsensitive) == 0
                                    : candidate.compare(bareName(name), Qt::CaseInsensitive) == 0;
}

QString alternateOf(const AlternateNames& alternates, const QString& name)
{
    // Alternates are keyed by the upper-case current name. A name without an entry yields an empty
    // string, which the callers take as "no alternate".
    return alternates.value(name.toUpper());
}

// The source field a declared field takes its value from; -1 for a new field.
int sourceField(const RecordLayout& source, const QString& name, const AlternateNames& alternates)
{
    // The field's own name wins. Only when the source has no field of that name is the alternate
    // tried, and the first matching field in field order is taken.
    if (const int f = source.fieldIndex(name); f >= 0)
        return f;
    const QString alternate = alternateOf(alternates, name);
    if (alternate.isEmpty())
        return -1;
    for (int f = 0; f < source.fieldCount(); ++f)
        if (names(alternate, source.field(f).name))
            return f;
    return -1;
}

int sourceMemo(const RecordLayout& source, const QString& name, const AlternateNames& alternates)
{
    // The memo lookup follows the same order: the memo's own name first, then the first source
    // memo its alternate names.
    if (const int m = source.memoIndex(name); m >= 0)
        return m;
    const QString alternate = alternateOf(alternates, name);
    if (alternate.isEmpty())
        return -1;
    for (int m = 0; m < source.memoCount(); ++m)
        if (names(alternate, source.decl().memos[m].name))
            return m;
    return -1;
}

// The column name a layout would give the field `name` (element `element` of `count`):
// how a table built under the alternate name called it.
QString columnNameFor(const QString& name, int element, int count)
{
    // For example, the alternate "Inv:Total" with count 3 and element 1 gives "TOTAL_2", and with
    // count 1 just "TOTAL". The result is upper case, like the names in TableShape.
    const QString base = bareName(name).toUpper();
    return count > 1 ? QStringLiteral("%1_%2").arg(base).arg(element + 1) : base;
}

QString shown(const QVariant& v)
{
    // A Decimal is turned into text by its own toString and any other value by QVariant's, for use
    // in the failure text.
    return v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString() : v.toString();
}

QString withoutTrailingBlanks(QString s)
{
    // Only trailing spaces are removed, so the padding a stored text carries does not count as
    // text the new field would cut. Leading blanks and other whitespace are kept.
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    s.truncate(end);
    return s;
}


}  // namespace

// Makes an Io failure with code 0 that names at most kLossesNamed records as "record id (field)".
// With 13 losses the text names 10 and ends with " and 3 more".
Status lossFailure(const QString& label, const QList<TextLoss>& losses)
{
    QStringList named;
    for (qsizetype i = 0; i < losses.size() && i < kLossesNamed; ++i)
        named << QStringLiteral("record %1 (%2)").arg(QString::number(losses[i].id), losses[i].field);
    QString text = QStringLiteral("%1: the new layout would cut the text of %2 record(s): %3")
                       .arg(label, QString::number(losses.size()), named.join(QStringLiteral(", ")));
    if (losses.size() > kLossesNamed)
        text += QStringLiteral(" and %1 more").arg(losses.size() - kLossesNamed);
    return Status::make(Status::Kind::Io, 0, text);
}

CarryPlan planCarry(const RecordLayout& target, const RecordSource& source, const AlternateNames& alternates)
{
    const RecordLayout& from = *source.layout;
    CarryPlan plan;
    // Every declared field starts at -1 (new, left blank). A group field stays at -1 and is never
    // assigned directly.
    plan.fieldFrom.assign(size_t(target.fieldCount()), -1);
    for (int f = 0; f < target.fieldCount(); ++f)
        if (target.field(f).type != FieldType::Group)
            plan.fieldFrom[size_t(f)] = sourceField(from, target.field(f).name, alternates);
    plan.memoFrom.assign(size_t(target.memoCount()), -1);
    for (int m = 0; m < target.memoCount(); ++m)
        plan.memoFrom[size_t(m)] = sourceMemo(from, target.decl().memos[m].name, alternates);
    // The order of `selected` fixes the read positions convertTable uses: _id at 0, _ver at 1,
    // then readColumns, then readMemos. A source column or memo with an empty name is neither
    // selected nor read.
    plan.selected = {QStringLiteral("_id"), QStringLiteral("_ver")};
    for (int c = 0; c < from.columnCount(); ++c)
        if (!source.columns[c].isEmpty()) {
            plan.selected << quotedName(source.columns[c]);
            plan.readColumns.push_back(c);
        }
    for (int m = 0; m < from.memoCount(); ++m)
        if (!source.memos[m].isEmpty()) {
            plan.selected << quotedName(source.memos[m]);
            plan.readMemos.push_back(m);
        }
    return plan;
}

Status carryRecord(const RecordLayout& target, const RecordLayout& from, const CarryPlan& plan,
                   const RecordBuffer& stored, long long id, const QString& label, RecordBuffer* record,
                   QList<TextLoss>* cut)
{
    // The record is cleared because convertTable reuses one buffer for every row; a field with no
    // source stays blank.
    record->clear();
    for (int f = 0; f < target.fieldCount(); ++f) {
        const int sf = plan.fieldFrom[size_t(f)];
        if (sf < 0)
            continue;
        const FieldType type = target.field(f).type;
        // Only the elements both fields have are carried, and a count below 1 counts as one
        // element. For example, a 5-element stored array going into a 3-element declared one
        // carries elements 0 to 2.
        const int elements = std::min(std::max(1, target.field(f).count), std::max(1, from.field(sf).count));
        for (int e = 0; e < elements; ++e) {
            const QVariant value = stored.value(sf, e);
            // A value fails when setValue refuses it or, for an integer type, when it reads back
            // differently from the stored integer. So a stored 300 that a smaller field cannot
            // give back as 300 is refused.
            const bool held = record->setValue(f, value, e)
                              && (!isInteger(type) || record->integer(f, e) == stored.integer(sf, e));
            if (!held)
                return Status::make(Status::Kind::Io, 0,
                                    QStringLiteral("%1: the value %2 of %3 in record %4 does not fit the field's new type")
                                        .arg(label, shown(value), target.field(f).name)
                                        .arg(id));
            // Text the new size would cut is refused, as a number that does not fit is.
            if (isText(type)) {
                // The new text is compared with the stored text less its trailing blanks, so only
                // lost characters count, and that text is what the loss records.
                const QString whole = withoutTrailingBlanks(stored.text(sf, e));
                if (record->text(f, e) != whole)
                    cut->append({id, target.field(f).name, whole});
            }
        }
    }
    for (int m = 0; m < target.memoCount(); ++m) {
        if (plan.memoFrom[size_t(m)] < 0)
            continue;
        // A memo is assigned whole and compared afterwards. One the new layout cannot hold in full
        // becomes a loss, not a failure, so the remaining records are still read.
        const QString whole = stored.memo(plan.memoFrom[size_t(m)]);
        record->setMemo(m, whole);
        if (record->memo(m) != whole)
            cut->append({id, target.decl().memos[m].name, whole});
    }
    return Status::good();
}

bool TableShape::has(const QString& upperName) const
{
    // This is a linear search, and the name must already be upper case, as readTableShape stores
    // it.
    for (const auto& [name, type] : columns)
        if (name == upperName)
            return true;
    return false;
}

Status readTableShape(const sqlite::Database& db, const QString& table, TableShape* shape)
{
    *shape = TableShape{};
    {
        // The name is matched ignoring case. When no such table exists, the shape stays reset,
        // with exists false and a good status.
        Statement exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
        if (!exists.status().ok())
            return exists.status();
        exists.bind(1, table);
        const int rc = exists.step();
        if (rc == SQLITE_DONE)
            return Status::good();
        if (rc != SQLITE_ROW)
            return exists.failure();
    }
    shape->exists = true;
    // The table name is passed as a bound value. Each column's name and declared type are
    // upper-cased, so a column declared "integer" reads as "INTEGER".
    Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    if (!info.status().ok())
        return info.status();
    info.bind(1, table);
    int rc;
    while ((rc = info.step()) == SQLITE_ROW)
        shape->columns.append({info.text(0).toUpper(), info.text(1).toUpper()});
    // If the loop stops on anything but SQLITE_DONE, the result is a failure, and the columns
    // appended so far stay in the shape.
    return rc == SQLITE_DONE ? Status::good() : info.failure();
}

bool holdsColumnsOf(const TableShape& shape, const RecordLayout& layout)
{
    QSet<std::pair<QString, QString>> found;
    for (const auto& column : shape.columns)
        if (column.first != QLatin1String("_ID") && column.first != QLatin1String("_VER") && !sql::isFoldColumn(column.first))
            found.insert(column);
    return found == columnsOf(layout);
}

bool holdsFoldsOf(const TableShape& shape, const RecordLayout& layout)
{
    QSet<QString> found, declared;
    for (const auto& column : shape.columns)
        if (sql::isFoldColumn(column.first))
            found.insert(column.first);
    // The declared side holds the fold column name of each column sql::foldedColumns returns,
    // upper-cased to match the shape.
    for (int c : sql::foldedColumns(layout))
        declared.insert(sql::foldColumn(layout.column(c).sqlName).toUpper());
    return found == declared;
}

RecordSource sourceFromBook(LayoutPtr stored)
{
    RecordSource source;
    // Every column and memo is read by the SQL name the booked layout gives it.
    for (int c = 0; c < stored->columnCount(); ++c)
        source.columns << stored->column(c).sqlName;
    for (int m = 0; m < stored->memoCount(); ++m)
        source.memos << stored->memoSqlName(m);
    // The layout is moved only after the loops, which still read it through `stored`.
    source.layout = std::move(stored);
    return source;
}

RecordSource sourceFromTable(LayoutPtr declared, const AlternateNames& alternates, const TableShape& shape)
{
    RecordSource source;
    for (int c = 0; c < declared->columnCount(); ++c) {
        const ColumnInfo& column = declared->column(c);
        const FieldDecl& field = declared->field(column.field);
        const QString alternate = alternateOf(alternates, field.name);
        QString read;
        // A column is read by its declared name when the table has it. Otherwise it is read by the
        // name the alternate would have given the same element; failing both, it stays empty and
        // the field is left blank.
        if (shape.has(column.sqlName.toUpper()))
            read = column.sqlName;
        else if (!alternate.isEmpty() && shape.has(columnNameFor(alternate, column.element, field.count)))
            read = columnNameFor(alternate, column.element, field.count);
        source.columns << read;
    }
    for (int m = 0; m < declared->memoCount(); ++m) {
        const QString alternate = alternateOf(alternates, declared->decl().memos[m].name);
        // A memo stored under its alternate is looked for as MEMO_ plus the alternate's bare
        // upper-case name; for example, "Notes" gives "MEMO_NOTES". This name is used only when an
        // alternate exists.
        const QString byAlternate = QStringLiteral("MEMO_") + bareName(alternate).toUpper();
        if (shape.has(declared->memoSqlName(m).toUpper()))
            source.memos << declared->memoSqlName(m);
        else if (!alternate.isEmpty() && shape.has(byAlternate))
            source.memos << byAlternate;
        else
            source.memos << QString();
    }
    source.layout = std::move(declared);
    return source;
}

Status convertTable(const sqlite::Database& db, const RecordLayout& target, const AlternateNames& alternates,
                    const RecordSource& source, const QString& label, QList<TextLoss>* losses)
{
    const RecordLayout& from = *source.layout;
    const QString table = target.tableName();
    // No record file's table starts with "_", so the new table's name is free.
    const QString fresh = QStringLiteral("_new$") + table;
    // The indexes are made after the copy, under the file's own name.
    if (Status s = Statement(db, sql::createTable(target, fresh)).run(); !s.ok())
        return s;

    // The plan sets both the SELECT list and the read positions below, which start at 2 after _id
    // and _ver.
    const CarryPlan plan = planCarry(target, source, alternates);
    QList<TextLoss> cut;
    {
        // The old table is read in one pass. The insert is prepared once and reset after each row.
        Statement read(db, QStringLiteral("SELECT %1 FROM %2").arg(plan.selected.join(u','), quotedName(table)));
        if (!read.status().ok())
            return read.status();
        const sql::Write insert = sql::insertRecord(target, fresh, true);
        Statement write(db, insert.sql);
        if (!write.status().ok())
            return write.status();

        // Both buffers are reused for every row. Each read column and memo of `stored` is set
        // again on each row, while columns that are not read are never set here.
        RecordBuffer stored(source.layout);
        RecordBuffer record(target.shared_from_this());
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            const long long id = read.integer(0);
            int at = 2;
            for (int c : plan.readColumns) {
                const FieldType t = from.field(from.column(c).field).type;
                // Each cell is read with the accessor for its field's type in the source layout:
                // text, real, or integer for every other type.
                stored.setCell(c, isText(t) ? QVariant(read.text(at)) : t == FieldType::Real ? QVariant(read.real(at))
                                                                                             : QVariant(qlonglong(read.integer(at))));
                ++at;
            }
            for (int m : plan.readMemos)
                stored.setMemo(m, read.text(at++));

            // A value that does not fit stops the conversion at once. Cut text is only collected,
            // so the loop goes on and finds every such record.
            if (Status s = carryRecord(target, from, plan, stored, id, label, &record, &cut); !s.ok())
                return s;

            // Binds 1 and 2 carry the old _id and _ver unchanged, and the record's slots follow
            // from bind 3.
            write.bindInteger(1, id);
            write.bindInteger(2, read.integer(1));
            for (size_t i = 0; i < insert.binds.size(); ++i)
                write.bind(int(i) + 3, sql::slotValue(insert.binds[i], record));
            if (Status s = write.run(); !s.ok())
                return s;
            write.reset();
        }
        if (rc != SQLITE_DONE)
            return read.failure();
    }  // both statements end here: the old table cannot be dropped while one reads it
    // Cut text is reported only after every row has been read and before anything is dropped, so
    // the old table is still whole. When `losses` is null, only the failure text names the
    // records.
    if (!cut.isEmpty()) {
        if (losses)
            *losses = cut;
        return lossFailure(label, cut);
    }

    // If a step after the drop fails, only the caller's rollback brings the old table back.
    if (Status s = Statement(db, QStringLiteral("DROP TABLE %1").arg(quotedName(table))).run(); !s.ok())
        return s;
    if (Status s = Statement(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(fresh), quotedName(table))).run();
        !s.ok())
        return s;
    // The indexes come from sql::indexes(target), so the keys follow the declared layout.
    for (const sql::IndexSql& index : sql::indexes(target))
        if (Status s = Statement(db, index.sql).run(); !s.ok())
            return s;
    return Status::good();
}

}  // namespace corvell
