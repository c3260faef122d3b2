#include "pg_reservations.h"

namespace corvell {

namespace {

// True in SQL when the owner of booking row `r` still holds its lock.
const QString kOwnerAlive = QStringLiteral(
    "EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory' AND l.granted "
    "AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()) "
    "AND l.objsubid = 1 AND l.classid = (r.owner >> 32)::oid AND l.objid = (r.owner & 4294967295)::oid)");

}  // namespace

Status PgReservations::prepare()
{
    // Two workstations may make them at once: the loser's IF NOT EXISTS can
    // still collide in the catalog, so a failed first try is tried again.
    const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"_reservations\" (table_name text COLLATE \"C\" NOT NULL, "
        "record bigint NOT NULL, owner bigint NOT NULL, PRIMARY KEY (table_name, record)); "
        "CREATE SEQUENCE IF NOT EXISTS \"_reservation_owners\"");
    Status s = session_.exec(sql);
    if (!s.ok())
        s = session_.exec(sql);
    return s;
}

Status PgReservations::ownerToken(long long* token)
{
    if (token_ == 0) {
        pg::Result r;
        // The token's lock outlives the transaction (session level) and goes with the session.
        if (Status s = session_.exec(QStringLiteral("SELECT ($1::bigint << 32) | nextval('\"_reservation_owners\"') % 4294967296"),
                                     {kOwnerClass}, &r);
            !s.ok())
            return s;
        const long long candidate = r.toLongLong(0, 0);
        if (Status s = session_.exec(QStringLiteral("SELECT pg_advisory_lock($1::bigint)"), {candidate}); !s.ok())
            return s;
        token_ = candidate;
    }
    *token = token_;
    return Status::good();
}

Status PgReservations::resume()
{
    if (token_ == 0)
        return Status::good();
    pg::Result r;
    if (Status s = session_.exec(QStringLiteral("SELECT pg_try_advisory_lock($1::bigint)"), {token_}, &r); !s.ok())
        return s;
    if (r.text(0, 0) != QLatin1String("t"))
        token_ = 0;  // someone holds it (never in use): the next booking takes a new token
    return Status::good();
}

Status PgReservations::run(Send send, const QByteArray& name, const QString& sql, const pg::Params& params)
{
    if (send == Send::Now)
        return session_.execPrepared(name, sql, params);
    session_.deferPrepared(name, sql, params);
    return Status::good();
}

Status PgReservations::reserve(const QString& table, long long id, Send send)
{
    long long token = 0;
    if (Status s = ownerToken(&token); !s.ok())
        return s;
    return run(send, "res_insert",
                                 QStringLiteral("INSERT INTO \"_reservations\" (table_name, record, owner) VALUES ($1, $2, $3) "
                                                "ON CONFLICT (table_name, record) DO UPDATE SET owner = EXCLUDED.owner"),
                                 {table, id, token});
}

Status PgReservations::end(const QString& table, long long id, Send send)
{
    return run(send, "res_end",
                                 QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name = $1 AND record = $2"),
                                 {table, id});
}

Status PgReservations::endOthers(const QString& table, long long id, Send send)
{
    return run(send, "res_end_others",
        QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name = $1 AND record = $2 AND owner <> $3"),
        {table, id, token_});
}

Status PgReservations::endSelected(const QString& table, const QString& records, bool othersOnly,
                                   const pg::Params& params)
{
    pg::Params all{table, othersOnly ? token_ : -1};
    all.insert(all.end(), params.begin(), params.end());
    return session_.exec(QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name = $1 AND owner <> $2 "
                                        "AND record IN (%1)")
                             .arg(records),
                         all);
}

Status PgReservations::abandoned(const QString& table, std::vector<long long>* ids)
{
    ids->clear();
    pg::Result r;
    if (Status s = session_.exec(QStringLiteral("SELECT r.record FROM \"_reservations\" r WHERE r.table_name = $1 "
                                                "AND NOT %1 ORDER BY r.record")
                                     .arg(kOwnerAlive),
                                 {table}, &r);
        !s.ok())
        return s;
    for (int i = 0; i < r.rows(); ++i)
        ids->push_back(r.toLongLong(i, 0));
    return Status::good();
}

Status PgReservations::claimAbandoned(const QString& table, long long id, bool* claimed)
{
    pg::Result r;
    if (Status s = session_.exec(QStringLiteral("DELETE FROM \"_reservations\" r WHERE r.table_name = $1 "
                                                "AND r.record = $2 AND NOT %1")
                                     .arg(kOwnerAlive),
                                 {table, id}, &r);
        !s.ok())
        return s;
    *claimed = r.affected() > 0;
    return Status::good();
}

}  // namespace corvell
