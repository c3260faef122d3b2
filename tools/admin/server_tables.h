// What corvell-admin asks of the server database about its tables, on one
// session (and so inside the copy's transaction): which tables exist, a
// table's columns, a record file's table made as the server engine makes it,
// and a table's identity numbering set past the rows copied into it.
// Every function returns the server's reason on failure, empty on success.
#pragma once

#include "platform/pg_session.h"
#include "platform/record_layout.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvell::admin {

struct ServerColumn {
    QString name;  // as the server spells it
    QString type;  // the server's type name: "bigint", "text", "bytea", ...
};

// The tables of the session's current schema.
QString serverTables(pg::Session& server, QStringList* tables);
// The columns of `table` in the current schema, in table order.
QString serverColumns(pg::Session& server, const QString& table, QList<ServerColumn>* columns);
// Creates the table of `layout` with its keys and fold columns, as the server engine would.
QString createRecordTable(pg::Session& server, const RecordLayout& layout);
// When `table`'s record identity is numbered by a sequence, sets it so that
// the next record gets an identity past every one in the table.
QString setIdentityPastRows(pg::Session& server, const QString& table);

}  // namespace corvell::admin
