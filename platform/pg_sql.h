// SQL text for record files' tables on the database server: what differs from
// the embedded engine's (sql_text.h), whose names, hidden columns, fold
// columns and terms it shares. Text columns compare byte by byte (COLLATE
// "C", the order UTF-8 text has in the embedded engine) and case is folded by
// our own fold into the fold columns, never by a server collation, so both
// engines order alike. Parameters are $1, $2, ...; values are always bound.
// Internal to platform/.
//
// An index of a key that is not unique ends with the identity, which breaks
// ties in every ordered read, so that a page seeks and walks the index without
// a sort. A unique key's values order its records on their own.
#pragma once

#include "platform/sql_text.h"

#include <QStringList>
#include <vector>

namespace corvell::pgsql {

// `sql` with the embedded engine's ?n placeholders written as $n (outside quotes).
QString dollars(const QString& sql);

// --- schema ---
// One row when the table $1 exists in the current schema.
QString tableExists();
// CREATE TABLE of every column of the layout, hidden ones included, named `table`.
QString createTable(const RecordLayout& layout, const QString& table);
QString createIndex(const RecordLayout& layout, int key);
// The table's CREATE TABLE, then every index, in sql::indexes() order.
QStringList schema(const RecordLayout& layout);
// What an index of a table looks like, as checkKeys compares it.
struct IndexShape {
    QString name;         // the index's name (sql::indexName or sql::locateIndexName)
    bool unique = false;
    QStringList columns;  // column names, unquoted, in index order
    bool operator==(const IndexShape& o) const
    {
        return name == o.name && unique == o.unique && columns == o.columns;
    }
};
// Every index a table of `layout` should have.
std::vector<IndexShape> indexShapes(const RecordLayout& layout);
// Each index of the table $1: name, unique (t/f), its columns joined by a unit separator (0x1f).
QString indexesOf();
// Sets the identity generator of `layout`'s table past its largest identity
// (after records were written with their identities given, as a copy does).
QString resyncIdentity(const RecordLayout& layout);

// --- records ---
// INSERT of a whole record, version 1, returning its identity; binds as sql::insertSlots.
QString insertRecord(const RecordLayout& layout);
// The terms that order `key` (-1: file order): its terms, without the identity
// when the key is unique (its values already order every record).
std::vector<sql::Term> orderTerms(const RecordLayout& layout, int key);
QString fetchByKey(const RecordLayout& layout, int key);
// The page queries as sql::edgePage() and sql::page() bind them, except that
// page j's limit is $j+2, right after its values.
QString edgePage(const RecordLayout& layout, int key, Direction direction, const std::vector<int>* columns = nullptr);
QString page(const RecordLayout& layout, int key, size_t j, Direction direction, bool inclusive,
             const std::vector<int>* columns = nullptr);
// Every page query of a key, for plan checks.
QStringList pageQueries(const RecordLayout& layout, int key, const std::vector<int>* columns = nullptr);
QString maxNumber(const RecordLayout& layout, int key, int component);
// The locator on a located key's fold index, as sql::locate() binds it.
QString locate(const RecordLayout& layout, int key);
// Every identity in the order of `terms` (ties by identity), when every
// case-insensitive text term has a fold column; empty otherwise (the caller
// sorts those itself).
QString sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms);
// One row: the count of the records of the range ($1..$leading), then per
// field its total in units (a DECIMAL's units, a REAL's cents, an integer's
// ones) as text, then one flag per REAL field: true when a value cannot be
// counted as cents (not a number, infinite, or 10^16 and beyond).
QString sum(const RecordLayout& layout, int key, size_t leading, const std::vector<int>& fields);

// --- locks ---
// The advisory lock classes (two-number form: class, object = fileLockKey()):
// a file's shared or exclusive use, its creation, and its numbering (held
// from the largest number's read to the commit of the numbered record).
inline constexpr int kFileLockClass = 0x43760001;
inline constexpr int kCreateLockClass = 0x43760003;
inline constexpr int kNumberingLockClass = 0x43760004;
int fileLockKey(const QString& table);

}  // namespace corvell::pgsql
