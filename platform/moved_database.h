// The embedded database's note that its data was copied to a database server
// (corvell-admin copy-to-server): from then on the server holds the shop's
// data, and a workstation still set to the embedded database would write
// records (and numbers) nobody else sees. The embedded engine refuses to open
// a database with the note, saying where the data went. Used by the embedded
// engine and the copy.
#pragma once

#include "platform/status.h"

#include <QString>

namespace corvell {

namespace sqlite {
class Database;
}

// The note's table in Corvell.db; no record file's table can take a name without an extension.
inline constexpr auto kMovedTable = "_moved_to_server";

// Where the data of `db` went ("host:port/database"); empty when it stayed.
Status movedTo(const sqlite::Database& db, QString* where);
// Writes the note (to `where`, "host:port/database"); requires: a write transaction is open on `db`.
Status markMoved(sqlite::Database& db, const QString& where);
// The refusal to open data that went to `where`, saying how to follow it.
Status movedRefusal(const QString& where);

}  // namespace corvell
