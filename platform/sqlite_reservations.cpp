/*
 * Keeps bookings in a shared _reservations table, one row per table and record, naming an owner
 * token and the record's version at booking time. A connection's token is a random number whose
 * byte it holds in a lock file through SessionLocks, so a booking whose owner's byte is free
 * counts as abandoned. Statements are prepared on demand and cached by their SQL text once the
 * table is known to exist. run() looks the table up again and retries once after a failure.
 * reserve creates the table on first use, while the other calls treat a missing table as no
 * bookings.
 */
#include "sqlite_reservations.h"

#include "platform/session_locks.h"
#include "platform/sql_text.h"
#include "platform/sqlite_statement.h"

#include <QDir>
#include <QRandomGenerator>
#include <sqlite3.h>

namespace corvell {

namespace {

using sqlite::Statement;

constexpr int kTokenTries = 8;  // a token another owner holds is drawn again

}  // namespace

SqliteReservations::SqliteReservations(sqlite::Database& db, QString dataDir)
    : db_(db), dataDir_(std::move(dataDir))
{
}

// Statements are finalized here, before the connection closes the database;
// closing the lock file lets go of this connection's byte.
SqliteReservations::~SqliteReservations() = default;

Status SqliteReservations::tableExists(bool* exists)
{
    // Once the table has been seen, the answer stays yes until reserve or run's retry clears
    // tableKnown_.
    if (tableKnown_) {
        *exists = true;
        return Status::good();
    }
    // Asked on every write until the table is seen: kept prepared.
    if (!exists_ || !exists_->ready())
        exists_ = std::make_unique<Statement>(db_, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"), true);
    Statement& q = *exists_;
    if (!q.ready())
        return q.status();
    int rc;
    {
        Statement::Use use(q);
        q.bind(1, QString::fromLatin1(kReservationTable));
        rc = q.step();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return q.failure();
    *exists = rc == SQLITE_ROW;
    // A table made by an older program gets its version column before anything else uses it.
    if (*exists)
        if (Status s = addVersion(); !s.ok())
            return s;
    tableKnown_ = *exists;
    return Status::good();
}

Status SqliteReservations::addVersion()
{
    const auto has = [&](bool* found) {
        Statement q(db_, QStringLiteral("SELECT 1 FROM pragma_table_info('_reservations') WHERE name='version'"));
        if (!q.ready())
            return q.status();
        const int rc = q.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return q.failure();
        *found = rc == SQLITE_ROW;
        return Status::good();
    };
    bool found = false;
    if (Status s = has(&found); !s.ok() || found)
        return s;
    // Existing rows take version 1 through the column default.
    const Status s = db_.exec(QStringLiteral("ALTER TABLE \"_reservations\" ADD COLUMN version INTEGER NOT NULL DEFAULT 1"));
    // Another connection may have added it first.
    if (!s.ok() && has(&found).ok() && found)
        return Status::good();
    return s;
}

Status SqliteReservations::createTable()
{
    // WITHOUT ROWID with (table_name, record) as the key allows one booking per record, and NOCASE
    // makes table names match without regard to case.
    const Status s = db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"_reservations\" (table_name TEXT NOT NULL COLLATE NOCASE,"
        " record INTEGER NOT NULL, owner INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1,"
        " PRIMARY KEY (table_name, record)) WITHOUT ROWID"));
    if (s.ok())
        return addVersion();  // an older program's table may have been there
    return s;
}

Statement* SqliteReservations::statement(const QString& sql, Status* status)
{
    *status = Status::good();
    // A cached statement is reused only while it is still ready. Otherwise it is prepared again
    // and replaces the cached one.
    if (const auto it = statements_.find(sql); it != statements_.end() && it->second->ready())
        return it->second.get();
    bool exists = false;
    // With no table, this returns nullptr with a good status, which run() reads as no bookings.
    if (*status = tableExists(&exists); !status->ok() || !exists)
        return nullptr;
    auto s = std::make_unique<Statement>(db_, sql, true);
    if (!s->ready()) {
        *status = s->status();
        return nullptr;
    }
    return (statements_[sql] = std::move(s)).get();
}

Status SqliteReservations::openLocks()
{
    // The lock file is opened once and kept for the life of this object.
    if (locks_)
        return Status::good();
    Status s;
    locks_ = SessionLocks::open(QDir(dataDir_).absoluteFilePath(QString::fromLatin1(kReservationLockName)), dataDir_, &s);
    return s;
}

Status SqliteReservations::ownerToken(long long* token)
{
    if (token_ == 0 && openLocks().ok()) {
        // Drawn at random, not counted: no shared counter to write, and a token is
        // never handed to two live owners, since the second cannot hold its byte.
        for (int i = 0; i < kTokenTries && token_ == 0; ++i) {
            // Shifting right by two makes the 64 random bits a non-negative 62-bit number. Zero is
            // skipped because zero means no token.
            const long long candidate = qint64(QRandomGenerator::system()->generate64() >> 2);
            // hold fails when a live owner already has this token's byte, and then another number
            // is drawn.
            if (candidate > 0 && locks_->hold(candidate).ok())
                token_ = candidate;
        }
    }
    *token = token_;
    return Status::good();
}

Status SqliteReservations::run(const QString& sql, const std::function<void(Statement&)>& bind,
                               const std::function<void(const Statement&)>& row)
{
    for (int attempt = 0;; ++attempt) {
        Status s;
        Statement* q = statement(sql, &s);
        if (!q && s.ok())
            return s;  // no table, no bookings
        if (q) {
            // Each attempt rebinds the statement and reads all of its rows.
            Statement::Use use(*q);
            bind(*q);
            int rc;
            while ((rc = q->step()) == SQLITE_ROW)
                if (row)
                    row(*q);
            if (rc == SQLITE_DONE)
                return Status::good();
            s = q->failure();
        }
        // Only the first attempt is retried.
        if (attempt > 0)
            return s;
        // The table may have gone with a rolled-back transaction that made it,
        // and with it what was prepared on it: look again, once.
        tableKnown_ = false;
        // Every cached statement is dropped, so the retry prepares afresh after finding the table
        // again.
        statements_.clear();
    }
}

namespace {
// The version of record ?2 of the table `table` now, as SQL.
QString versionOf(const QString& table)
{
    // Gives the record's current _ver, or NULL when the record is gone. ?2 is the record id in
    // every statement that embeds this.
    return QStringLiteral("(SELECT _ver FROM %1 WHERE _id=?2)").arg(sql::quotedName(table));
}
}  // namespace

Status SqliteReservations::reserve(const QString& table, long long id)
{
    long long token = 0;
    // With no token the record is not booked, and the status returned is good.
    if (Status s = ownerToken(&token); !s.ok() || token == 0)
        return s;
    // Looked for afresh: what this connection saw may have been rolled back since.
    tableKnown_ = false;
    absentIn_ = 0;  // made below, in this transaction
    bool exists = false;
    if (Status s = tableExists(&exists); !s.ok())
        return s;
    if (!exists)
        if (Status s = createTable(); !s.ok())
            return s;
    // INSERT OR REPLACE takes over any earlier booking of the record, whoever owned it. The
    // version is the record's _ver now, or 1 when the record has none.
    return run(QStringLiteral("INSERT OR REPLACE INTO \"_reservations\" (table_name, record, owner, version) "
                              "VALUES (?1, ?2, ?3, COALESCE(%1, 1))").arg(versionOf(table)),
               [&](Statement& q) {
                   q.bind(1, table);
                   q.bindInteger(2, id);
                   q.bindInteger(3, token);
               });
}

Status SqliteReservations::rewritten(const QString& table, long long id, long long version)
{
    if (token_ == 0)
        return Status::good();  // nothing booked by this connection
    // Only this owner's booking gets the new version, so a booking another owner has taken over is
    // left as it is.
    return run(QStringLiteral("UPDATE \"_reservations\" SET version=?4 WHERE table_name=?1 AND record=?2 AND owner=?3"),
               [&](Statement& q) {
                   q.bind(1, table);
                   q.bindInteger(2, id);
                   q.bindInteger(3, token_);
                   q.bindInteger(4, version);
               });
}

Status SqliteReservations::end(const QString& table, long long id)
{
    // Ends the booking whoever holds it.
    return run(QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1 AND record=?2"), [&](Statement& q) {
        q.bind(1, table);
        q.bindInteger(2, id);
    });
}

Status SqliteReservations::endLeftover(const QString& table, long long id, long long transaction)
{
    // Once the table was found absent in a given transaction, later calls in that transaction skip
    // the lookup. Transaction 0 never skips it.
    if (transaction != 0 && transaction == absentIn_)
        return Status::good();
    bool exists = false;
    if (Status s = tableExists(&exists); !s.ok())
        return s;
    if (!exists) {
        absentIn_ = transaction;
        return Status::good();
    }
    return end(table, id);
}

Status SqliteReservations::endOthers(const QString& table, long long id)
{
    // Leaves this connection's own booking in place.
    return run(QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1 AND record=?2 AND owner<>?3"),
               [&](Statement& q) {
                   q.bind(1, table);
                   q.bindInteger(2, id);
                   q.bindInteger(3, token_);
               });
}

Status SqliteReservations::endSelected(const QString& table, const QString& records, bool othersOnly,
                                       const std::function<void(Statement&)>& bind)
{
    const auto each = [&](const QString& sql) {
        return run(sql, [&](Statement& q) {
            q.bind(1, table);
            if (othersOnly)
                q.bindInteger(2, token_);
            bind(q);
        });
    };
    // `records` is an SQL fragment placed inside IN (...), and `bind` fills its parameters after
    // ?1 (and ?2 with othersOnly). This owner's bookings of the same records get their version
    // raised by one before the others' bookings are deleted.
    if (othersOnly && token_ != 0)
        if (Status s = each(QStringLiteral("UPDATE \"_reservations\" SET version=version+1 WHERE table_name=?1 "
                                           "AND owner=?2 AND record IN (%1)").arg(records));
            !s.ok())
            return s;
    return each(QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1%1 AND record IN (%2)")
                    .arg(othersOnly ? QStringLiteral(" AND owner<>?2") : QString(), records));
}

Status SqliteReservations::abandoned(const QString& table, std::vector<long long>* ids)
{
    ids->clear();
    // Without the lock file no owner can be told gone: nothing is listed.
    if (Status s = openLocks(); !s.ok())
        return s;
    return run(
        QStringLiteral("SELECT record, owner FROM \"_reservations\" WHERE table_name=?1 ORDER BY record"),
        [&](Statement& q) {
            // Cleared inside bind as well, so a retry by run() does not list records twice.
            ids->clear();
            q.bind(1, table);
        },
        [&](const Statement& q) {
            // An owner whose lock byte is free has no live connection behind it.
            if (!locks_->inUse(q.integer(1)))
                ids->push_back(q.integer(0));
        });
}

Status SqliteReservations::claimAbandoned(const QString& table, long long id, bool* claimed)
{
    *claimed = false;
    if (Status s = openLocks(); !s.ok())
        return s;
    long long owner = 0;
    bool unchanged = false;
    const Status s = run(
        QStringLiteral("SELECT owner, %1 IS NULL OR %1 = version FROM \"_reservations\" "
                       "WHERE table_name=?1 AND record=?2").arg(versionOf(table)),
        [&](Statement& q) {
            q.bind(1, table);
            q.bindInteger(2, id);
        },
        [&](const Statement& q) {
            owner = q.integer(0);
            unchanged = q.integer(1) != 0;
        });
    // No booking (saved, deleted or rewritten since it was listed), or a live owner: nothing to claim.
    if (!s.ok() || owner == 0 || locks_->inUse(owner))
        return s;
    // The abandoned booking is ended either way. *claimed is true only when the record was not
    // rewritten after it was booked.
    if (Status ended = end(table, id); !ended.ok())
        return ended;
    *claimed = unchanged;
    return Status::good();
}

Status SqliteReservations::holds(const QString& table, long long id, bool* held)
{
    *held = true;
    if (token_ == 0)
        return Status::good();  // this connection booked nothing: only the version can tell
    long long owner = 0;
    const Status s = run(
        QStringLiteral("SELECT owner FROM \"_reservations\" WHERE table_name=?1 AND record=?2"),
        [&](Statement& q) {
            q.bind(1, table);
            q.bindInteger(2, id);
        },
        [&](const Statement& q) { owner = q.integer(0); });
    *held = s.ok() && owner == token_;
    return s;
}

// Works on the database passed in, without the cached statements or the token.
Status SqliteReservations::endOrphans(sqlite::Database& db, const QString& table)
{
    bool exists = false;
    {
        Statement q(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"));
        if (!q.ready())
            return q.status();
        q.bind(1, QString::fromLatin1(kReservationTable));
        const int rc = q.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return q.failure();
        exists = rc == SQLITE_ROW;
    }
    if (!exists)
        return Status::good();
    // Deletes bookings whose record no longer has a row in the table.
    Statement q(db, QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1 AND record NOT IN (SELECT _id FROM %1)")
                        .arg(sql::quotedName(table)));
    if (!q.ready())
        return q.status();
    q.bind(1, table);
    return q.step() == SQLITE_DONE ? Status::good() : q.failure();
}

}  // namespace corvell
