// PgLoginStore: the login library's user list on the database server, for a
// data directory whose data is there: the same users, Argon2id hashes,
// rights, access names, sessions and counted tries as the embedded list
// (login_store.h), in tables of the server database, so that every
// workstation shares one list. The tables are made on first use and belong
// to the role that made them, with every right of anyone else revoked, so
// only the roles the server grants may read them. A session holds an
// advisory lock on its handle while it is open; the server drops it with a
// workstation that dies, so a session whose lock nobody holds is stale.
//
//   "_login_users"        (id bigint identity, name, hash, supervisor)  -- name unique regardless of ASCII case
//   "_login_rights"       (user_id, procedure, mask)
//   "_login_access_names" (procedure, names)
//   "_login_sessions"     (handle bigint identity, user_id, started)
//   "_login_attempts"     (name, failures, last_failure)
//   "_login_conversions"  (name)  -- one-time changes of the stored rights already made
#pragma once

#include "platform/login_store.h"

namespace corvell {

namespace pg {
class Session;
}

class PgLoginStore {
public:
    // The advisory lock class (high 32 bits of the one-number key) of login sessions.
    static constexpr long long kSessionClass = 0x43760005;
    static constexpr auto kUsersTable = "_login_users";

    // Makes the list's tables where they are missing, inside the session's
    // transaction when one is open (the copy of a shop to the server).
    static Status createTables(pg::Session& session);
    // Records, in the session's transaction, that the named tasks were given;
    // when `alreadyGiven` is false they are given first to every user with
    // "Access" (a list copied from a workstation whose list never had them).
    static Status recordTasksGiven(pg::Session& session, bool alreadyGiven);

    // Connects to the server named by `server` and opens the list there,
    // making its tables when missing; fails when they cannot be read.
    static std::unique_ptr<LoginStore> open(const QString& server, Status* status, LoginStore::HashCost cost,
                                            LoginClock clock);
};

}  // namespace corvell
