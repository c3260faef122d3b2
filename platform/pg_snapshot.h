// A copy of the server engine's data as an embedded database file: every
// record file's table and the layout book, as one read-only snapshot of the
// server saw them (the last commit; a writer's own uncommitted work is not in
// it), written in the embedded engine's schema with the same identities,
// versions, fold columns and keys. Corvell and the repair utility can open
// it like any data directory's database. The file-upgrade service takes one
// before it converts a table on the server. Internal to platform/.
#pragma once

#include "platform/status.h"

#include <QString>

namespace corvell::pg {

// Copies the database that the connection string `server` names into a new
// SQLite file at `path`, reading it on a session of its own. The copy is
// written under `path` + ".partial" and renamed when complete. Tables kept
// by conversions and the bookings of reservations are left out.
// requires: nothing exists at `path`.
Status copyToSqlite(const QString& server, const QString& path);

}  // namespace corvell::pg
