// Table conversion for the embedded engine's side of the file-upgrade
// service: what a record file's table looks like in the database, and the
// copy of its records into a new table built from the declared layout, field
// by field by name. Values are assigned by the record buffer's own rules (a
// BYTE into a LONG keeps its value, decimals are rescaled); a number that the
// new field cannot hold fails the conversion instead of being wrapped or
// dropped, and so does text (or a memo) that the new field would cut: the
// conversion then names every record that would lose text. Internal to
// platform/.
#pragma once

#include "platform/record_layout.h"
#include "platform/status.h"
#include "platform/storage_maintenance.h"

#include <QList>
#include <QStringList>
#include <vector>

namespace corvell {

class RecordBuffer;

namespace sqlite {
class Database;
}

// The columns of one table as the database has them.
struct TableShape {
    bool exists = false;
    // Each column's upper-case name and declared type ("TEXT", "INTEGER", "REAL"),
    // in table order, the hidden columns included.
    QList<std::pair<QString, QString>> columns;

    bool has(const QString& upperName) const;
    // A table of ours holds the hidden record identity and version columns.
    bool isRecordTable() const { return has(QStringLiteral("_ID")) && has(QStringLiteral("_VER")); }
};
Status readTableShape(const sqlite::Database& db, const QString& table, TableShape* shape);

// True when the table holds exactly the field and memo columns a table of
// `layout` is created with (names and types, in any order); hidden columns aside.
bool holdsColumnsOf(const TableShape& shape, const RecordLayout& layout);
// True when it also holds exactly the fold columns of `layout`'s case-insensitive keys.
bool holdsFoldsOf(const TableShape& shape, const RecordLayout& layout);

// Where the stored records are read from.
struct RecordSource {
    LayoutPtr layout;     // the layout the stored records are read with
    QStringList columns;  // per column of `layout`: the table column read into it; empty: left blank
    QStringList memos;    // per memo of `layout`: likewise
};
// From the layout book's record of the table: every column read by its own name.
RecordSource sourceFromBook(LayoutPtr stored);
// Without a record of the table's layout: the declared layout, each column read
// from the table column of its own name, else of its alternate name, when the
// table has one. Such a column is taken to hold its declared field's type.
RecordSource sourceFromTable(LayoutPtr declared, const AlternateNames& alternates, const TableShape& shape);

// Replaces `target`'s table by one with the declared schema holding every
// record of the old one (same _id and _ver), each declared field taken from the
// source field of its own name or, failing that, of its alternate name, a new
// field blank; then drops the old table, renames the new one and creates the
// declared indexes. `label` names the file in failure texts. Text that a field
// or memo would cut fails the conversion after every record has been read,
// with each such record in `losses`.
// requires: a write transaction is open on `db`; on failure the caller rolls it back.
// How the records of a stored layout are carried into a declared one: each
// declared field and memo from the stored one of its own name or its alternate
// name (-1: a new one, left blank), and what is read of the stored table.
struct CarryPlan {
    std::vector<int> fieldFrom;    // per declared field
    std::vector<int> memoFrom;     // per declared memo
    QStringList selected;          // "_id", "_ver", then each stored column and memo read (quoted)
    std::vector<int> readColumns;  // the stored layout's columns read, in that order
    std::vector<int> readMemos;    // then its memos read
};
CarryPlan planCarry(const RecordLayout& target, const RecordSource& source, const AlternateNames& alternates);

// Fills `record` (cleared first) from `stored`, record `id`, by `plan`. A value
// a declared field cannot hold fails, naming `label`; text that a field or memo
// would cut is added to `cut`.
Status carryRecord(const RecordLayout& target, const RecordLayout& from, const CarryPlan& plan,
                   const RecordBuffer& stored, long long id, const QString& label, RecordBuffer* record,
                   QList<TextLoss>* cut);

// A conversion refused because it would cut text, naming the first records.
Status lossFailure(const QString& label, const QList<TextLoss>& losses);

Status convertTable(const sqlite::Database& db, const RecordLayout& target, const AlternateNames& alternates,
                    const RecordSource& source, const QString& label, QList<TextLoss>* losses);

}  // namespace corvell
