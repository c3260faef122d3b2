// The server engine's side of the table work under the file-upgrade service
// and the maintenance window: what a record file's table looks like on the
// server (its columns, in the words table_conversion.h uses, and its
// indexes), and the conversion of a table to a declared layout. A
// conversion copies every record into a new table field by field by name
// with the record buffer's own rules (as the embedded engine's conversion
// does: a number the new field cannot hold or text it would cut fails it),
// and keeps the old table on the server under a name of its own
// (kKeptTablePrefix) instead of dropping it. Internal to platform/.
#pragma once

#include "platform/pg_sql.h"
#include "platform/record_layout.h"
#include "platform/status.h"
#include "platform/storage_maintenance.h"
#include "platform/table_conversion.h"

#include <QList>
#include <QStringList>

namespace corvell::pg {

class Session;

// Old tables kept by conversions: "_before$" + table + "$" + yyyyMMddHHmmss.
inline constexpr auto kKeptTablePrefix = "_before$";

// The columns of `table` (its name compared without regard to case, as the
// embedded engine finds tables): upper-case names and "INTEGER", "REAL" or
// "TEXT" as the embedded engine names the types, in table order.
Status readTableShape(Session& session, const QString& table, TableShape* shape);

// One index of a table, as the server describes it.
using IndexInfo = pgsql::IndexShape;
// The table's own indexes, its primary key's aside, by name.
Status readIndexes(Session& session, const QString& table, QList<IndexInfo>* indexes);
// The indexes a table of `layout` has when its keys are as declared (pgsql::indexShapes()).
QList<IndexInfo> declaredIndexes(const RecordLayout& layout);
// True when `found` and `declared` hold the same indexes (any order).
bool sameIndexes(QList<IndexInfo> found, QList<IndexInfo> declared);

// Replaces `target`'s table by one of the declared layout holding every
// record of the old one (same _id and _ver), as convertTable() does for the
// embedded engine; the old table is kept, renamed to a kKeptTablePrefix name
// that `kept` (may be null) receives. requires: a transaction is open on
// `session`; on failure the caller rolls it back.
Status convertTable(Session& session, const RecordLayout& target, const AlternateNames& alternates,
                    const RecordSource& source, const QString& label, QList<TextLoss>* losses, QString* kept);

}  // namespace corvell::pg
