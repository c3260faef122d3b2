// SQL text for record files' tables: the schema (a column per field element,
// the hidden bookkeeping columns, an index per key) and every statement the
// embedded engine runs on a table. Names come from the declarations and are
// always quoted; values are always bound (?n), never spliced in. Internal to
// platform/.
//
// Hidden columns: "_id" (the record's identity, its position in the file),
// "_ver" (bumped by every write, for change detection) and, for each text
// column that a case-insensitive key compares, "_FOLD_<column>" holding
// foldCase() of the value. The index of such a key is built on the fold
// column instead of the value, so the database needs no collation of ours and
// stays readable and checkable by any SQLite tool. A case-sensitive key that
// lists locate on (KeyDecl::located) keeps its own index and gains a second
// one over the fold of its located component, which a locator seeks.
#pragma once

#include "platform/record_buffer.h"
#include "platform/storage_connection.h"

#include <QStringList>
#include <vector>

namespace corvell::sql {

// `name` as an SQL identifier: in double quotes, inner quotes doubled.
QString quotedName(const QString& name);

// The fold column of the column `sqlName`.
QString foldColumn(const QString& sqlName);
// True for the name (any letter case) of a fold column.
bool isFoldColumn(const QString& name);
// The layout columns that have a fold column (compared by a case-insensitive
// key, or located on by a located key), in column order.
std::vector<int> foldedColumns(const RecordLayout& layout);
// The text a fold column holds for `cell`.
QVariant foldedValue(const QVariant& cell);
// The function our connections register (never used in a schema) that folds a
// value in a query, for sorts on text columns without a fold column.
inline constexpr auto kFoldFunction = "corvell_fold";

// One term of a key order.
struct Term {
    QString expr;         // the quoted column compared ("_id" for the identity)
    int column = -1;      // its layout column; -1 for the identity
    bool folded = false;  // compares the fold column: bind foldedValue() of the value
};
// The terms of `key` (-1: file order), the identity last.
std::vector<Term> keyTerms(const RecordLayout& layout, int key);
// The value to bind against `term` for the cell `cell`.
QVariant termValue(const Term& term, const QVariant& cell);

// --- schema ---
// One row when the table ?1 exists.
QString tableExists();
// The SQL of each index of the table ?1 that a CREATE INDEX made.
QString indexesOf();
QString indexName(const RecordLayout& layout, int key);
// CREATE TABLE with every column of the layout, hidden ones included, named `table`.
QString createTable(const RecordLayout& layout, const QString& table);
QString createIndex(const RecordLayout& layout, int key);
// The table's CREATE TABLE, then every CREATE INDEX of indexes().
QStringList schema(const RecordLayout& layout);
// Every index a table of `layout` has: one per key, then one per located key
// (createLocateIndex). `key` is the key each serves.
struct IndexSql {
    int key = 0;
    QString sql;
};
std::vector<IndexSql> indexes(const RecordLayout& layout);
// Every column a table of `layout` has, hidden ones included, quoted, in table order.
QStringList allColumns(const RecordLayout& layout);

// --- writing records ---
// Where each bound value of a write comes from.
struct Slot {
    enum class Kind { Cell, Fold, Memo };
    Kind kind = Kind::Cell;
    int index = 0;  // layout column (Cell, Fold) or memo
};
struct Write {
    QString sql;
    std::vector<Slot> binds;  // bound as ?1, ?2, ... in this order
};
QVariant slotValue(const Slot& slot, const RecordBuffer& record);
// The binds of insertRecord() and updateRecord(), without their SQL.
std::vector<Slot> insertSlots(const RecordLayout& layout);
std::vector<Slot> updateSlots(const RecordLayout& layout, const std::vector<bool>& written);
// INSERT of a whole record into `table` with version 1; with `identity`, "_id"
// and "_ver" come first as ?1 and ?2 and the binds follow from ?3.
Write insertRecord(const RecordLayout& layout, const QString& table, bool identity);
// UPDATE of the columns and memos flagged in `written` (columns, then memos)
// with their fold columns, bumping the version; ?n and ?n+1 after the binds
// are the identity and the version read.
Write updateRecord(const RecordLayout& layout, const std::vector<bool>& written);
QString deleteRecord(const RecordLayout& layout);  // ?1 identity, ?2 version read

// --- set writes: the records whose first `leading` terms of `key` equal bound values ---
// Those terms' comparisons, bound from ?first on.
QString keyRange(const RecordLayout& layout, int key, size_t leading, int first);
// The identities of those records, their values bound from ?first on.
QString idsInRange(const RecordLayout& layout, int key, size_t leading, int first);
// UPDATE of `columns` with their fold columns in every record of the range
// (?1..?leading), bumping each version; the binds follow from ?leading+1.
Write updateRange(const RecordLayout& layout, int key, size_t leading, const std::vector<int>& columns);
// DELETE of every record of the range (?1..?leading).
QString deleteRange(const RecordLayout& layout, int key, size_t leading);

// --- reading records ---
// _id, _ver, every column, every memo: what readRow() expects.
QString selectList(const RecordLayout& layout);
QString selectRow(const RecordLayout& layout);  // ?1 identity
QString orderBy(const std::vector<Term>& terms, Direction direction);
// The first record whose key components equal ?1..?n.
QString fetchByKey(const RecordLayout& layout, int key);
// _id, _ver and the layout columns `columns` (in that order): a list's narrow row.
QString selectColumns(const RecordLayout& layout, const std::vector<int>& columns);
// The page queries below select what selectList() does, or only selectColumns()
// of `columns` when given.
// The first ?1 records of the key order from its start (or end, going backward).
QString edgePage(const RecordLayout& layout, int key, Direction direction, const std::vector<int>* columns = nullptr);
// Page query j of a key order: the first j terms equal to ?1..?j, term j past
// (or at, when inclusive) ?j+1; the limit is ?terms+1.
QString page(const RecordLayout& layout, int key, size_t j, Direction direction, bool inclusive,
             const std::vector<int>* columns = nullptr);
// Every page query of a key, for plan checks.
QStringList pageQueries(const RecordLayout& layout, int key, const std::vector<int>* columns = nullptr);
// The largest number of component `component` among the records whose
// leading components equal ?1..?component.
QString maxNumber(const RecordLayout& layout, int key, int component);
// One row when another record (identity not ?n+1) has the key value ?1..?n.
QString clash(const RecordLayout& layout, int key);
QString count(const RecordLayout& layout);
// Every identity in the order of `terms`, ties by identity.
QString sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms);
// _id, _ver and the layout columns `columns` (in that order) of the first ?1
// records in the order of sortedIds(): the first screen of a header sort.
QString sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms, const std::vector<int>& columns);

// --- locating without regard to case on a case-sensitive key ---
// The component of `key` that has a fold column and an index to seek it: the
// first text component of a located case-sensitive key; -1 for any other key.
int locatedComponent(const RecordLayout& layout, int key);
QString locateIndexName(const RecordLayout& layout, int key);
// requires: locatedComponent(layout, key) >= 0
QString createLocateIndex(const RecordLayout& layout, int key);
// The first record (what readRow() expects) whose components before the
// located one equal ?1..?c and whose located component, folded, is at or past
// ?c+1 (a folded text); among equal folds the first in the key's order.
// requires: locatedComponent(layout, key) >= 0
QString locate(const RecordLayout& layout, int key);

// --- sums ---
// The function our connections register (never used in a schema) that gives
// a REAL money amount as its cents, rounded as amounts are stored.
inline constexpr auto kCentsFunction = "corvell_cents";
// One row: the number of records whose first `leading` terms of `key` equal
// ?1..?leading, then the sum of each of `fields` over them (a REAL field in
// cents); NULL sums when there is none.
QString sum(const RecordLayout& layout, int key, size_t leading, const std::vector<int>& fields);

}  // namespace corvell::sql
