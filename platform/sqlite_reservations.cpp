#include "sqlite_reservations.h"

#include "platform/session_locks.h"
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
    Statement::Use use(q);
    q.bind(1, QString::fromLatin1(kReservationTable));
    const int rc = q.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return q.failure();
    *exists = tableKnown_ = rc == SQLITE_ROW;
    return Status::good();
}

Status SqliteReservations::createTable()
{
    const Status s = db_.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"_reservations\" (table_name TEXT NOT NULL COLLATE NOCASE,"
        " record INTEGER NOT NULL, owner INTEGER NOT NULL, PRIMARY KEY (table_name, record)) WITHOUT ROWID"));
    if (s.ok())
        tableKnown_ = true;
    return s;
}

Statement* SqliteReservations::statement(Op op, Status* status)
{
    *status = Status::good();
    if (const auto it = statements_.find(op); it != statements_.end())
        return it->second.get();
    bool exists = false;
    if (*status = tableExists(&exists); !status->ok() || !exists)
        return nullptr;
    QString sql;
    switch (op) {
    case Op::Insert:
        sql = QStringLiteral("INSERT OR REPLACE INTO \"_reservations\" (table_name, record, owner) VALUES (?1, ?2, ?3)");
        break;
    case Op::End:
        sql = QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1 AND record=?2");
        break;
    case Op::EndOthers:
        sql = QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1 AND record=?2 AND owner<>?3");
        break;
    case Op::List:
        sql = QStringLiteral("SELECT record, owner FROM \"_reservations\" WHERE table_name=?1 ORDER BY record");
        break;
    case Op::Owner:
        sql = QStringLiteral("SELECT owner FROM \"_reservations\" WHERE table_name=?1 AND record=?2");
        break;
    }
    auto s = std::make_unique<Statement>(db_, sql, true);
    if (!s->ready()) {
        *status = s->status();
        return nullptr;
    }
    return (statements_[op] = std::move(s)).get();
}

Status SqliteReservations::openLocks()
{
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
            const long long candidate = qint64(QRandomGenerator::system()->generate64() >> 2);
            if (candidate > 0 && locks_->hold(candidate).ok())
                token_ = candidate;
        }
    }
    *token = token_;
    return Status::good();
}

Status SqliteReservations::run(Op op, const std::function<void(Statement&)>& bind,
                               const std::function<void(const Statement&)>& row)
{
    for (int attempt = 0;; ++attempt) {
        Status s;
        Statement* q = statement(op, &s);
        if (!q && s.ok())
            return s;  // no table, no bookings
        if (q) {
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
        if (attempt > 0)
            return s;
        // The table may have gone with a rolled-back transaction that made it,
        // and with it what was prepared on it: look again, once.
        tableKnown_ = false;
        statements_.clear();
    }
}

Status SqliteReservations::reserve(const QString& table, long long id)
{
    long long token = 0;
    if (Status s = ownerToken(&token); !s.ok() || token == 0)
        return s;
    // Looked for afresh: what this connection saw may have been rolled back since.
    tableKnown_ = false;
    bool exists = false;
    if (Status s = tableExists(&exists); !s.ok())
        return s;
    if (!exists)
        if (Status s = createTable(); !s.ok())
            return s;
    return run(Op::Insert, [&](Statement& q) {
        q.bind(1, table);
        q.bindInteger(2, id);
        q.bindInteger(3, token);
    });
}

Status SqliteReservations::end(const QString& table, long long id)
{
    return run(Op::End, [&](Statement& q) {
        q.bind(1, table);
        q.bindInteger(2, id);
    });
}

Status SqliteReservations::endOthers(const QString& table, long long id)
{
    return run(Op::EndOthers, [&](Statement& q) {
        q.bind(1, table);
        q.bindInteger(2, id);
        q.bindInteger(3, token_);
    });
}

Status SqliteReservations::endSelected(const QString& table, const QString& records, bool othersOnly,
                                       const std::function<void(Statement&)>& bind)
{
    const QString sql = QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name=?1%1 AND record IN (%2)")
                            .arg(othersOnly ? QStringLiteral(" AND owner<>?2") : QString(), records);
    for (int attempt = 0;; ++attempt) {
        bool exists = false;
        if (Status s = tableExists(&exists); !s.ok() || !exists)
            return s;  // no table, no bookings
        auto& q = selected_[sql];
        if (!q || !q->ready())
            q = std::make_unique<Statement>(db_, sql, true);
        Status s = q->status();
        if (q->ready()) {
            Statement::Use use(*q);
            q->bind(1, table);
            if (othersOnly)
                q->bindInteger(2, token_);
            bind(*q);
            if (q->step() == SQLITE_DONE)
                return Status::good();
            s = q->failure();
        }
        if (attempt > 0)
            return s;
        // As in run(): the table may have gone with a rolled-back transaction.
        tableKnown_ = false;
        selected_.clear();
    }
}

Status SqliteReservations::abandoned(const QString& table, std::vector<long long>* ids)
{
    ids->clear();
    // Without the lock file no owner can be told gone: nothing is listed.
    if (Status s = openLocks(); !s.ok())
        return s;
    return run(
        Op::List,
        [&](Statement& q) {
            ids->clear();
            q.bind(1, table);
        },
        [&](const Statement& q) {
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
    const Status s = run(
        Op::Owner,
        [&](Statement& q) {
            q.bind(1, table);
            q.bindInteger(2, id);
        },
        [&](const Statement& q) { owner = q.integer(0); });
    // No booking (saved, deleted or rewritten since it was listed), or a live owner: nothing to claim.
    if (!s.ok() || owner == 0 || locks_->inUse(owner))
        return s;
    if (Status ended = end(table, id); !ended.ok())
        return ended;
    *claimed = true;
    return Status::good();
}

}  // namespace corvell
