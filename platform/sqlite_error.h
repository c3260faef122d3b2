// The one mapping from SQLite's result codes to the storage's Status kinds,
// used by every part of the platform that talks to SQLite (the engine, the
// file-upgrade service's work, the login library, database copies), so that
// one failure reads the same wherever it happens. Internal to platform/.
#pragma once

#include "platform/status.h"

struct sqlite3;

namespace corvell::sqlite {

// The Status of a failed call: `rc` is SQLite's (extended) result code and
// `text` its message. Busy and locked read as Busy; read-only and permission
// as ReadOnly; a unique or primary key constraint as DuplicateKey; a damaged
// database (corrupt) as DamagedKeys; a missing table as NoFile; an interrupt
// as Cancelled; anything else as Io. A good result code gives a good Status.
Status statusOf(int rc, const QString& text);

// The Status of the last failed call on `db` (its extended code and message).
Status lastFailure(sqlite3* db);

}  // namespace corvell::sqlite
