// What corvell-admin asks of the server database about its tables, on one
// session (and so inside the copy's transaction): which tables exist and a
// table's columns. Each returns the server's reason on failure, empty on success.
#pragma once

#include "platform/pg_session.h"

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

}  // namespace corvell::admin
