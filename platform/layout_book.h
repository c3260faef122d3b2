// The layout book: the file-upgrade service's bookkeeping table in the
// database. One row per record file's table gives the layout version the
// table holds and the fields and memos it was built from, so that a later
// declaration can be converted from it by field name. Rows are written only
// by the upgrade service, inside its own transactions; the repair utility's
// example file carries a book of its own with the file's row.
//
//   CREATE TABLE "_layout_versions" (
//     table_name TEXT PRIMARY KEY COLLATE NOCASE,  -- the record file's table, "InvItem.dat"
//     label      TEXT NOT NULL,                    -- the declaration that wrote the row, "InvItem"
//     version    INTEGER NOT NULL,                 -- the layout version the table holds
//     layout     TEXT NOT NULL,                    -- JSON, see layoutToJson()
//     written    TEXT NOT NULL)                    -- UTC time of the write, ISO 8601
//
// Its name has no extension, so no record file's table can take it.
#pragma once

#include "platform/record_decl.h"
#include "platform/status.h"
#include "platform/storage_maintenance.h"

#include <optional>

namespace corvell {

namespace sqlite {
class Database;
}

inline constexpr auto kLayoutBookTable = "_layout_versions";

// The layout as the book keeps it:
//   {"label":"InvItem","prefix":"ITM",
//    "fields":[{"name":"ITM:ROW","type":"LONG","size":0,"places":0,"count":1,"members":0}, ...],
//    "memos":[{"name":"ITM:NOTES","max":1000}, ...]}
// Types are BYTE, SHORT, LONG, REAL, DECIMAL, STRING, CSTRING, DATE, GROUP.
QString layoutToJson(const FileDecl& decl);
// nullopt when the text is not such a layout. The result's disk name is `table`.
std::optional<FileDecl> layoutFromJson(const QString& json, const QString& table);

// True when both declare the same fields (name, type, size, places, count,
// members, in order) and the same memos (name, size): nothing to convert.
bool sameShape(const FileDecl& a, const FileDecl& b);

// The row of `table`; nullopt (with a good status) when there is none or the
// book itself does not exist yet. A row whose layout cannot be read counts as none.
Status readStoredLayout(const sqlite::Database& db, const QString& table, std::optional<StoredLayout>* stored);

// Writes (or replaces) the row of `table`, creating the book when missing.
// requires: a write transaction is open on `db`.
Status writeStoredLayout(const sqlite::Database& db, const QString& table, int version, const FileDecl& decl);

}  // namespace corvell
