#include "pg_reservations.h"

#include "platform/sql_text.h"

namespace corvell {

namespace {

// True in SQL when the owner of booking row `r` still holds its lock.
const QString kOwnerAlive = QStringLiteral(
    "EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory' AND l.granted "
    "AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()) "
    "AND l.objsubid = 1 AND l.classid = (r.owner >> 32)::oid AND l.objid = (r.owner & 4294967295)::oid)");

// The version of record $2 of the table `table` now, as SQL.
QString versionOf(const QString& table)
{
    return QStringLiteral("(SELECT t._ver FROM %1 t WHERE t._id = $2)").arg(sql::quotedName(table));
}

}  // namespace

Status PgReservations::prepare()
{
    // Two workstations may make them at once: the loser's IF NOT EXISTS can
    // still collide in the catalog, so a failed first try is tried again.
    const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"_reservations\" (table_name text COLLATE \"C\" NOT NULL, "
        "record bigint NOT NULL, owner bigint NOT NULL, version bigint NOT NULL DEFAULT 1, "
        "PRIMARY KEY (table_name, record)); "
        "CREATE SEQUENCE IF NOT EXISTS \"_reservation_owners\"; "
        // A table made before bookings kept versions gains the column; its
        // bookings count as made at the version an add writes. Altered only
        // when missing, so that no start waits for the table's writers.
        "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = '\"_reservations\"'::regclass "
        "AND attname = 'version' AND NOT attisdropped) THEN "
        "ALTER TABLE \"_reservations\" ADD COLUMN version bigint NOT NULL DEFAULT 1; END IF; END$$");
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
    return run(send, "res_insert:" + table.toUtf8(),
               QStringLiteral("INSERT INTO \"_reservations\" (table_name, record, owner, version) "
                              "VALUES ($1, $2, $3, COALESCE(%1, 1)) "
                              "ON CONFLICT (table_name, record) DO UPDATE SET owner = EXCLUDED.owner, version = EXCLUDED.version")
                   .arg(versionOf(table)),
               {table, id, token});
}

Status PgReservations::end(const QString& table, long long id, Send send)
{
    return run(send, "res_end", QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name = $1 AND record = $2"),
               {table, id});
}

Status PgReservations::endOthers(const QString& table, long long id, Send send)
{
    // Sent before the rewrite, which bumps the record's version by one: this
    // connection's own booking (a reserved record written before its form
    // saves it) follows, so it stays at the version its owner last wrote.
    return run(send, "res_end_others",
               QStringLiteral("WITH own AS (UPDATE \"_reservations\" SET version = version + 1 "
                              "WHERE table_name = $1 AND record = $2 AND owner = $3) "
                              "DELETE FROM \"_reservations\" WHERE table_name = $1 AND record = $2 AND owner <> $3"),
               {table, id, token_});
}

Status PgReservations::endSelected(const QString& table, const QString& records, bool othersOnly,
                                   const pg::Params& params)
{
    pg::Params all{table, othersOnly ? token_ : -1};
    all.insert(all.end(), params.begin(), params.end());
    // Own bookings follow the set write's bump of each record's version, as in endOthers().
    const QString own = othersOnly ? QStringLiteral("WITH own AS (UPDATE \"_reservations\" SET version = version + 1 "
                                                    "WHERE table_name = $1 AND owner = $2 AND record IN (%1)) ")
                                         .arg(records)
                                   : QString();
    return session_.exec(own + QStringLiteral("DELETE FROM \"_reservations\" WHERE table_name = $1 AND owner <> $2 "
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
    *claimed = false;
    pg::Result r;
    // The booking ends when its owner is gone; the record is claimed only when
    // unchanged since its owner last wrote it (or gone).
    if (Status s = session_.exec(QStringLiteral("DELETE FROM \"_reservations\" r WHERE r.table_name = $1 "
                                                "AND r.record = $2 AND NOT %1 RETURNING %2 IS NULL OR %2 = r.version")
                                     .arg(kOwnerAlive, versionOf(table)),
                                 {table, id}, &r);
        !s.ok())
        return s;
    *claimed = r.rows() > 0 && r.text(0, 0) == QLatin1String("t");
    return Status::good();
}

Status PgReservations::holds(const QString& table, long long id, bool* held)
{
    *held = true;
    if (token_ == 0)
        return Status::good();  // this connection booked nothing: only the version can tell
    pg::Result r;
    if (Status s = session_.exec(QStringLiteral("SELECT owner FROM \"_reservations\" WHERE table_name = $1 AND record = $2"),
                                 {table, id}, &r);
        !s.ok())
        return s;
    *held = r.rows() > 0 && r.toLongLong(0, 0) == token_;
    return Status::good();
}

}  // namespace corvell
