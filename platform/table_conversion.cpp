#include "table_conversion.h"

#include "platform/record_buffer.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_support.h"

#include <QSet>

namespace corvell {

namespace {

using sqlite::execSql;
using sqlite::quotedName;
using sqlite::Statement;

bool isInteger(FieldType t)
{
    return t == FieldType::Byte || t == FieldType::Short || t == FieldType::Long || t == FieldType::Date;
}

// The column type a table of ours gives a field (as SqliteConnection::schema does).
QString columnType(FieldType t)
{
    return isText(t) ? QStringLiteral("TEXT") : t == FieldType::Real ? QStringLiteral("REAL") : QStringLiteral("INTEGER");
}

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
    return candidate.contains(u':') ? candidate.compare(name, Qt::CaseInsensitive) == 0
                                    : candidate.compare(bareName(name), Qt::CaseInsensitive) == 0;
}

QString alternateOf(const AlternateNames& alternates, const QString& name)
{
    return alternates.value(name.toUpper());
}

// The source field a declared field takes its value from; -1 for a new field.
int sourceField(const RecordLayout& source, const QString& name, const AlternateNames& alternates)
{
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
    const QString base = bareName(name).toUpper();
    return count > 1 ? QStringLiteral("%1_%2").arg(base).arg(element + 1) : base;
}

QString shown(const QVariant& v)
{
    return v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString() : v.toString();
}

}  // namespace

bool TableShape::has(const QString& upperName) const
{
    for (const auto& [name, type] : columns)
        if (name == upperName)
            return true;
    return false;
}

Status readTableShape(sqlite3* db, const QString& table, TableShape* shape)
{
    *shape = TableShape{};
    {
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
    Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    if (!info.status().ok())
        return info.status();
    info.bind(1, table);
    int rc;
    while ((rc = info.step()) == SQLITE_ROW)
        shape->columns.append({info.text(0).toUpper(), info.text(1).toUpper()});
    return rc == SQLITE_DONE ? Status::good() : info.failure();
}

bool holdsColumnsOf(const TableShape& shape, const RecordLayout& layout)
{
    QSet<std::pair<QString, QString>> found;
    for (const auto& column : shape.columns)
        if (column.first != QLatin1String("_ID") && column.first != QLatin1String("_VER"))
            found.insert(column);
    return found == columnsOf(layout);
}

RecordSource sourceFromBook(LayoutPtr stored)
{
    RecordSource source;
    for (int c = 0; c < stored->columnCount(); ++c)
        source.columns << stored->column(c).sqlName;
    for (int m = 0; m < stored->memoCount(); ++m)
        source.memos << stored->memoSqlName(m);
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
        if (shape.has(column.sqlName.toUpper()))
            read = column.sqlName;
        else if (!alternate.isEmpty() && shape.has(columnNameFor(alternate, column.element, field.count)))
            read = columnNameFor(alternate, column.element, field.count);
        source.columns << read;
    }
    for (int m = 0; m < declared->memoCount(); ++m) {
        const QString alternate = alternateOf(alternates, declared->decl().memos[m].name);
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

Status convertTable(sqlite3* db, const RecordLayout& target, const AlternateNames& alternates,
                    const RecordSource& source, const QString& label)
{
    const RecordLayout& from = *source.layout;
    const QString table = target.tableName();
    // No record file's table starts with "_", so the new table's name is free.
    FileDecl fresh = target.decl();
    fresh.diskName = QStringLiteral("_new$") + table;
    fresh.keys.clear();  // the indexes are made after the copy, under the file's own name
    fresh.numberedKey.clear();
    const LayoutPtr freshLayout = RecordLayout::make(fresh);
    if (Status s = execSql(db, SqliteConnection::schema(*freshLayout).first()); !s.ok())
        return s;

    // Which stored field and memo each declared one comes from.
    std::vector<int> fieldFrom(size_t(target.fieldCount()), -1);
    for (int f = 0; f < target.fieldCount(); ++f)
        if (target.field(f).type != FieldType::Group)
            fieldFrom[size_t(f)] = sourceField(from, target.field(f).name, alternates);
    std::vector<int> memoFrom(size_t(target.memoCount()), -1);
    for (int m = 0; m < target.memoCount(); ++m)
        memoFrom[size_t(m)] = sourceMemo(from, target.decl().memos[m].name, alternates);

    {
        QStringList selected{QStringLiteral("_id"), QStringLiteral("_ver")};
        std::vector<int> readColumns, readMemos;
        for (int c = 0; c < from.columnCount(); ++c)
            if (!source.columns[c].isEmpty()) {
                selected << quotedName(source.columns[c]);
                readColumns.push_back(c);
            }
        for (int m = 0; m < from.memoCount(); ++m)
            if (!source.memos[m].isEmpty()) {
                selected << quotedName(source.memos[m]);
                readMemos.push_back(m);
            }
        Statement read(db, QStringLiteral("SELECT %1 FROM %2").arg(selected.join(u','), quotedName(table)));
        if (!read.status().ok())
            return read.status();

        QStringList targetColumns{QStringLiteral("_id"), QStringLiteral("_ver")};
        for (int c = 0; c < target.columnCount(); ++c)
            targetColumns << quotedName(target.column(c).sqlName);
        for (int m = 0; m < target.memoCount(); ++m)
            targetColumns << quotedName(target.memoSqlName(m));
        QStringList params;
        for (qsizetype i = 0; i < targetColumns.size(); ++i)
            params << QStringLiteral("?%1").arg(i + 1);
        Statement write(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quotedName(freshLayout->tableName()), targetColumns.join(u','), params.join(u',')));
        if (!write.status().ok())
            return write.status();

        RecordBuffer stored(source.layout);
        RecordBuffer record(target.shared_from_this());
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            const long long id = read.integer(0);
            int at = 2;
            for (int c : readColumns) {
                const FieldType t = from.field(from.column(c).field).type;
                stored.setCell(c, isText(t) ? QVariant(read.text(at)) : t == FieldType::Real ? QVariant(read.real(at))
                                                                                             : QVariant(qlonglong(read.integer(at))));
                ++at;
            }
            for (int m : readMemos)
                stored.setMemo(m, read.text(at++));

            record.clear();
            for (int f = 0; f < target.fieldCount(); ++f) {
                const int sf = fieldFrom[size_t(f)];
                if (sf < 0)
                    continue;
                const int elements = std::min(std::max(1, target.field(f).count), std::max(1, from.field(sf).count));
                for (int e = 0; e < elements; ++e) {
                    const QVariant value = stored.value(sf, e);
                    const bool held = record.setValue(f, value, e)
                                      && (!isInteger(target.field(f).type) || record.integer(f, e) == stored.integer(sf, e));
                    if (!held)
                        return Status::make(Status::Kind::Io, 0,
                                            QStringLiteral("%1: the value %2 of %3 in record %4 does not fit the field's new type")
                                                .arg(label, shown(value), target.field(f).name)
                                                .arg(id));
                }
            }
            for (int m = 0; m < target.memoCount(); ++m)
                if (memoFrom[size_t(m)] >= 0)
                    record.setMemo(m, stored.memo(memoFrom[size_t(m)]));

            write.bind(1, qlonglong(id));
            write.bind(2, qlonglong(read.integer(1)));
            int p = 3;
            for (int c = 0; c < target.columnCount(); ++c)
                write.bind(p++, record.cell(c));
            for (int m = 0; m < target.memoCount(); ++m)
                write.bind(p++, record.memo(m));
            if (write.step() != SQLITE_DONE)
                return write.failure();
            write.reset();
        }
        if (rc != SQLITE_DONE)
            return read.failure();
    }  // both statements end here: the old table cannot be dropped while one reads it

    if (Status s = execSql(db, QStringLiteral("DROP TABLE %1").arg(quotedName(table))); !s.ok())
        return s;
    if (Status s = execSql(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                                   .arg(quotedName(freshLayout->tableName()), quotedName(table)));
        !s.ok())
        return s;
    const QStringList schema = SqliteConnection::schema(target);
    for (qsizetype i = 1; i < schema.size(); ++i)
        if (Status s = execSql(db, schema[i]); !s.ok())
            return s;
    return Status::good();
}

}  // namespace corvell
