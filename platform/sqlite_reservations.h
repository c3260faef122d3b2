// SqliteReservations: the embedded engine's booking of reserved records, so
// that a record numbering added for a form that never saved or cancelled it
// (its program was killed) can be told from one whose form is still open.
// One row per booked record names the record, its owner (a token of the
// connection that added it) and the record's version its owner last wrote. The owner holds the token's byte of a lock file in
// the data directory (SessionLocks) for as long as its connection is open; the
// kernel lets go of it when the process dies, so a booking whose byte nobody
// holds was left by a session that ended. One per SqliteConnection, used
// where its connection is used.
//
//   CREATE TABLE "_reservations" (
//     table_name TEXT NOT NULL COLLATE NOCASE,  -- the record file's table, "Invoice.dat"
//     record     INTEGER NOT NULL,              -- the record's identity (_id)
//     owner      INTEGER NOT NULL,              -- the owning connection's token
//     version    INTEGER NOT NULL DEFAULT 1,    -- the record's version its owner last wrote
//     PRIMARY KEY (table_name, record)) WITHOUT ROWID
//
// The first booking makes the table; a database without it has no bookings.
// A table made before bookings kept versions gains the column when first
// seen; its older bookings count as made at the version an add writes (1).
// Its name has no extension, so no record file's table can take it.
#pragma once

#include "platform/status.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvell {

namespace sqlite {
class Database;
class Statement;
}  // namespace sqlite
class SessionLocks;

inline constexpr auto kReservationTable = "_reservations";
// The lock file whose bytes the owners hold, in the data directory.
inline constexpr auto kReservationLockName = "Corvell.reservations.lck";

class SqliteReservations {
public:
    SqliteReservations(sqlite::Database& db, QString dataDir);
    ~SqliteReservations();
    SqliteReservations(const SqliteReservations&) = delete;
    SqliteReservations& operator=(const SqliteReservations&) = delete;

    // Books record `id` of `table` for this connection, at the version the
    // record has now. Where the data directory takes no lock file the record
    // is not booked: without a lock nobody could tell its owner alive, and an
    // unbooked record is never released.
    // requires: a write transaction is open.
    Status reserve(const QString& table, long long id);
    // This connection rewrote record `id`, now at `version`: its own booking
    // of it (the only one left after endOthers()) follows.
    Status rewritten(const QString& table, long long id, long long version);
    // Ends the booking of record `id`, whoever holds it (a save, a delete).
    Status end(const QString& table, long long id);
    // end() for a record just added in the write transaction numbered
    // `transaction`: once that transaction has found no booking table, no
    // other connection can make one before it ends, so bulk adds look once.
    Status endLeftover(const QString& table, long long id, long long transaction);
    // Ends the booking of record `id` unless this connection holds it: the
    // record is being rewritten here, so it is no longer another's reservation.
    Status endOthers(const QString& table, long long id);
    // end() (or, with `othersOnly`, endOthers()) for every record of `table`
    // that `records` selects: SQL giving identities, whose values `bind` sets
    // from ?3 on. For set writes, which change many records in one statement
    // and bump each one's version once: with `othersOnly` this connection's own
    // bookings of them follow that bump.
    Status endSelected(const QString& table, const QString& records, bool othersOnly,
                       const std::function<void(sqlite::Statement&)>& bind);
    // The records of `table` booked by owners that are gone, ascending.
    Status abandoned(const QString& table, std::vector<long long>* ids);
    // Ends the booking of record `id` only when its owner is gone; `claimed`
    // only when the record is also unchanged since its owner last wrote it (or
    // gone). A booking over a record written since by a write that did not end
    // it is no reservation of that record any more: it ends, unclaimed.
    // requires: a write transaction is open.
    Status claimAbandoned(const QString& table, long long id, bool* claimed);
    // Whether this connection holds the booking of record `id`. A connection
    // that could not book (no lock file) holds all of its reservations.
    Status holds(const QString& table, long long id, bool* held);

    // Ends, on `db`, the bookings of `table` whose record is no longer in it:
    // for a tool that rebuilds a table and drops records it cannot keep, in the
    // transaction that drops them. Good, doing nothing, without a booking table.
    static Status endOrphans(sqlite::Database& db, const QString& table);

private:
    // The prepared statement of `sql`; nullptr, with a good `status`, while the table does not exist.
    sqlite::Statement* statement(const QString& sql, Status* status);
    // Runs `sql`: `bind` sets its values, `row` (may be empty) takes each row.
    // Good, doing nothing, while the table does not exist.
    Status run(const QString& sql, const std::function<void(sqlite::Statement&)>& bind,
               const std::function<void(const sqlite::Statement&)>& row = {});
    Status tableExists(bool* exists);
    Status createTable();
    // Adds the version column to a table made without it.
    Status addVersion();
    // The lock file, opened on first need.
    Status openLocks();
    // This connection's token, holding its byte from the first booking on; 0 when no lock file can be had.
    Status ownerToken(long long* token);

    sqlite::Database& db_;
    QString dataDir_;
    std::unique_ptr<SessionLocks> locks_;
    long long token_ = 0;
    bool tableKnown_ = false;  // the table was seen; it is never dropped
    long long absentIn_ = 0;   // the write transaction that found no table; 0: none
    std::unique_ptr<sqlite::Statement> exists_;
    std::map<QString, std::unique_ptr<sqlite::Statement>> statements_;  // by SQL
};

}  // namespace corvell
