// Raw SQL on a test's storage connection, whichever engine it is: for tests
// that set a database up or damage it by hand. Tests only.
#pragma once

#include "platform/pg_connection.h"
#include "platform/sqlite_connection.h"

namespace corvell::test {

// True when `c` is the server engine.
inline bool onServer(StorageConnection& c) { return dynamic_cast<PgConnection*>(&c) != nullptr; }

// Runs `embedded` on the embedded engine, `server` (the same when empty) on the server.
inline Status execRaw(StorageConnection& c, const QString& embedded, const QString& server = {})
{
    if (auto* s = dynamic_cast<SqliteConnection*>(&c))
        return s->exec(embedded);
    if (auto* p = dynamic_cast<PgConnection*>(&c)) {
        const Status st = p->session().exec(server.isEmpty() ? embedded : server);
        p->forgetStatements();
        return st;
    }
    return Status::make(Status::Kind::Io, 0, QStringLiteral("no raw SQL on this connection"));
}

}  // namespace corvell::test
