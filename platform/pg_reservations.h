// PgReservations: the server engine's booking of reserved records (see
// SqliteReservations for why). One row per booked record names the record and
// its owner, a token of the connection that added it; the owner holds a
// session-level advisory lock on its token for as long as its connection is
// open. The server drops the locks of a session that ends, closed or killed,
// so a booking whose lock nobody holds was left by a session that ended.
// One per PgConnection, used where its connection is used.
//
//   CREATE TABLE "_reservations" (
//     table_name text COLLATE "C" NOT NULL,  -- the record file's table, "Invoice.dat"
//     record     bigint NOT NULL,            -- the record's identity (_id)
//     owner      bigint NOT NULL,            -- the owning connection's token
//     version    bigint NOT NULL DEFAULT 1,  -- the record's version its owner last wrote
//     PRIMARY KEY (table_name, record))
//   CREATE SEQUENCE "_reservation_owners"    -- tokens
#pragma once

#include "platform/pg_session.h"

#include <QString>
#include <vector>

namespace corvell {

class PgReservations {
public:
    // The advisory lock class (high 32 bits of the one-number key) of owner tokens.
    static constexpr long long kOwnerClass = 0x43760002;

    explicit PgReservations(pg::Session& session) : session_(session) {}

    // When a booking's statement goes to the server: at once, or queued to go
    // with the session's next statement (pg::Session::defer), for a caller
    // whose next step fails with it anyway.
    enum class Send { Now, WithNext };

    // Makes the table and the token sequence when missing. requires: no transaction open.
    Status prepare();
    // Books record `id` of `table` for this connection, at the version the
    // record has now. requires: a write transaction is open.
    Status reserve(const QString& table, long long id, Send send = Send::Now);
    // Ends the booking of record `id`, whoever holds it (a save, a delete).
    Status end(const QString& table, long long id, Send send = Send::Now);
    // Ends the booking of record `id` unless this connection holds it; this
    // connection's own booking follows the rewrite that comes next (one version on).
    Status endOthers(const QString& table, long long id, Send send = Send::Now);
    // end() (or endOthers()) for every record of `table` that `records` selects:
    // SQL giving identities whose values `params` bind from $3 on.
    Status endSelected(const QString& table, const QString& records, bool othersOnly, const pg::Params& params);
    // The records of `table` booked by owners that are gone, ascending.
    Status abandoned(const QString& table, std::vector<long long>* ids);
    // Ends the booking of record `id` only when its owner is gone; `claimed`
    // only when the record is also unchanged since its owner last wrote it (or
    // gone). Identities come from a sequence here, so a booking never meets a
    // later record of its identity.
    Status claimAbandoned(const QString& table, long long id, bool* claimed);
    // Whether this connection holds the booking of record `id` (a connection
    // that never booked holds all of its reservations: only versions tell).
    Status holds(const QString& table, long long id, bool* held);
    // After the session connected again: holds this connection's token again,
    // so that its bookings are not taken for abandoned.
    Status resume();
    // This connection's token; 0 before its first booking.
    long long token() const { return token_; }

private:
    Status ownerToken(long long* token);
    Status run(Send send, const QByteArray& name, const QString& sql, const pg::Params& params);

    pg::Session& session_;
    long long token_ = 0;
};

}  // namespace corvell
