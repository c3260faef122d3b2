/*
 * Turns a record file's declaration into compact JSON and back, and keeps it with a layout version
 * in one row per table of a bookkeeping table in an SQLite database. Both JSON directions go
 * through kTypeNames, which pairs each FieldType with its stored name. sameShape compares two
 * declarations field by field and memo by memo. readStoredLayout first checks that the book
 * exists, then reads and parses the table's row. writeStoredLayout creates the book when missing
 * and replaces the row inside the caller's open transaction.
 */
#include "layout_book.h"

#include "platform/sql_text.h"
#include "platform/sqlite_statement.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace corvell {

namespace {

using sql::quotedName;
using sqlite::Statement;

// Both directions search this one table, so a type is written and read under the same name; names
// are matched exactly, case included.
constexpr std::array<std::pair<FieldType, const char*>, 9> kTypeNames{{
    {FieldType::Byte, "BYTE"},
    {FieldType::Short, "SHORT"},
    {FieldType::Long, "LONG"},
    {FieldType::Real, "REAL"},
    {FieldType::Decimal, "DECIMAL"},
    {FieldType::String, "STRING"},
    {FieldType::CString, "CSTRING"},
    {FieldType::Date, "DATE"},
    {FieldType::Group, "GROUP"},
}};

QString typeName(FieldType type)
{
    for (const auto& [t, name] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    // A type missing from the table is written as an empty name, which typeFromName rejects, so
    // such a layout reads back as none.
    return {};
}

std::optional<FieldType> typeFromName(const QString& name)
{
    for (const auto& [t, n] : kTypeNames)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

QString bookName() { return quotedName(QString::fromLatin1(kLayoutBookTable)); }

}  // namespace

QString layoutToJson(const FileDecl& decl)
{
    QJsonArray fields;
    for (const FieldDecl& f : decl.fields)
        fields.append(QJsonObject{{"name", f.name},
                                  {"type", typeName(f.type)},
                                  {"size", f.size},
                                  {"places", f.places},
                                  {"count", f.count},
                                  {"members", f.members}});
    QJsonArray memos;
    for (const MemoDecl& m : decl.memos)
        memos.append(QJsonObject{{"name", m.name}, {"max", m.maxChars}});
    const QJsonObject root{{"label", decl.label}, {"prefix", decl.prefix}, {"fields", fields}, {"memos", memos}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

std::optional<FileDecl> layoutFromJson(const QString& json, const QString& table)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Text that is not JSON, or JSON whose top level is not an object, gives nullopt.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    FileDecl decl;
    decl.label = root.value("label").toString();
    decl.prefix = root.value("prefix").toString();
    decl.diskName = table;
    for (const QJsonValue& v : root.value("fields").toArray()) {
        const QJsonObject o = v.toObject();
        const std::optional<FieldType> type = typeFromName(o.value("type").toString());
        const QString name = o.value("name").toString();
        // One field with an unknown type or no name rejects the whole layout rather than dropping
        // that field, so a partial declaration is never returned.
        if (!type || name.isEmpty())
            return std::nullopt;
        FieldDecl f;
        f.name = name;
        f.type = *type;
        // A missing size, places or members reads as 0 and a missing count as 1, so
        // `{"name":"A:X","type":"LONG"}` gives a single LONG field.
        f.size = o.value("size").toInt();
        f.places = o.value("places").toInt();
        f.count = o.value("count").toInt(1);
        f.members = o.value("members").toInt();
        decl.fields.append(f);
    }
    for (const QJsonValue& v : root.value("memos").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("name").toString().isEmpty())
            return std::nullopt;
        // A memo without "max" gets 1000 characters.
        decl.memos.append({o.value("name").toString(), o.value("max").toInt(1000)});
    }
    return decl;
}

bool sameShape(const FileDecl& a, const FileDecl& b)
{
    // The counts are compared first, so the index loops below never run past either list.
    if (a.fields.size() != b.fields.size() || a.memos.size() != b.memos.size())
        return false;
    for (qsizetype i = 0; i < a.fields.size(); ++i) {
        const FieldDecl& x = a.fields[i];
        const FieldDecl& y = b.fields[i];
        // Names compare without regard to case, as the book's table_name key does; every other
        // attribute must match exactly.
        if (x.name.compare(y.name, Qt::CaseInsensitive) != 0 || x.type != y.type || x.size != y.size
            || x.places != y.places || x.count != y.count || x.members != y.members)
            return false;
    }
    for (qsizetype i = 0; i < a.memos.size(); ++i)
        if (a.memos[i].name.compare(b.memos[i].name, Qt::CaseInsensitive) != 0
            || a.memos[i].maxChars != b.memos[i].maxChars)
            return false;
    return true;
}

Status readStoredLayout(const sqlite::Database& db, const QString& table, std::optional<StoredLayout>* stored)
{
    // Cleared first, so every early return, good or failing, leaves no earlier layout behind.
    stored->reset();
    {
        Statement exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"));
        if (!exists.status().ok())
            return exists.status();
        exists.bind(1, QString::fromLatin1(kLayoutBookTable));
        const int rc = exists.step();
        // No book table yet counts as no row: a good status with nothing stored.
        if (rc == SQLITE_DONE)
            return Status::good();
        if (rc != SQLITE_ROW)
            return exists.failure();
    }
    Statement row(db, QStringLiteral("SELECT version, layout FROM %1 WHERE table_name=?1").arg(bookName()));
    if (!row.status().ok())
        return row.status();
    row.bind(1, table);
    const int rc = row.step();
    if (rc == SQLITE_DONE)
        return Status::good();
    if (rc != SQLITE_ROW)
        return row.failure();
    // A row whose JSON does not parse leaves *stored empty and still returns a good status.
    if (std::optional<FileDecl> decl = layoutFromJson(row.text(1), table))
        *stored = StoredLayout{int(row.integer(0)), std::move(*decl)};
    return Status::good();
}

Status writeStoredLayout(const sqlite::Database& db, const QString& table, int version, const FileDecl& decl)
{
    Statement create(
        db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_name TEXT PRIMARY KEY COLLATE NOCASE, "
                           "label TEXT NOT NULL, version INTEGER NOT NULL, layout TEXT NOT NULL, "
                           "written TEXT NOT NULL)")
                .arg(bookName()));
    // The create runs only when its statement prepared; otherwise the prepare failure is returned.
    if (Status s = create.status().ok() ? create.run() : create.status(); !s.ok())
        return s;
    // INSERT OR REPLACE swaps out any row with the same table name, case ignored through the
    // primary key's collation, so a table keeps at most one row.
    Statement write(db, QStringLiteral("INSERT OR REPLACE INTO %1 (table_name, label, version, layout, written) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5)")
                            .arg(bookName()));
    if (!write.status().ok())
        return write.status();
    write.bind(1, table);
    write.bind(2, decl.label);
    write.bind(3, version);
    write.bind(4, layoutToJson(decl));
    // UTC, so rows written on machines with different local time zones compare in order.
    write.bind(5, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return write.run();
}

}  // namespace corvell
