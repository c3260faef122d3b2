/*
 * Carries out record-file maintenance on the server engine over one shared Session. It rebuilds
 * keys and fold columns, packs tables, checks integrity, counts records, and passes reservation
 * queries to PgReservations. It also supplies the upgrade service's inspect, convert and book
 * steps. Joined makes an operation run in its own transaction unless the session is already in
 * one. contained keeps a failing check from aborting the surrounding transaction, and Tracker
 * turns work units into percentages for a progress callback. After the schema changes, forget()
 * drops prepared statements that were planned against the old tables.
 */
#include "pg_maintenance.h"

#include "platform/pg_conversion.h"
#include "platform/pg_layout_book.h"
#include "platform/pg_reservations.h"
#include "platform/pg_session.h"
#include "platform/pg_snapshot.h"
#include "platform/pg_sql.h"
#include "platform/sql_text.h"
#include "platform/sqlite_maintenance.h"
#include "platform/table_conversion.h"

#include <QSet>
#include <libpq-fe.h>

#include <algorithm>

namespace corvell {

namespace {

using sql::quotedName;

// A chunk shorter than this also ends the paging loops.
constexpr int kFoldChunk = 1000;          // records whose fold columns are refreshed at a time
constexpr int kStaleFoldsNamed = 10;      // records an integrity report names for stale fold columns

// Returned whenever a progress callback answers false.
Status cancelled() { return Status::make(Status::Kind::Cancelled, 0, QStringLiteral("The rebuild was cancelled")); }

Status noFile(const RecordLayout& layout)
{
    return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(layout.label()));
}

// A transaction of our own unless the session is already in one, which it then joins.
class Joined {
public:
    // Whether the transaction is our own is fixed at construction. When the session is already in
    // one, begin and commit do nothing and the destructor never rolls back, leaving the outcome to
    // the outer owner.
    explicit Joined(pg::Session& session) : session_(session), own_(!session.inTransaction()) {}
    ~Joined()
    {
        // An own transaction that was begun but never committed is rolled back, so any early
        // return undoes the work.
        if (own_ && begun_)
            (void)session_.rollback();
    }
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

    Status begin()
    {
        if (!own_)
            return Status::good();
        Status s = session_.begin();
        begun_ = s.ok();
        return s;
    }
    Status commit()
    {
        if (!own_ || !begun_)
            return Status::good();
        // Cleared before committing, so the destructor never rolls back after a commit attempt,
        // even a failed one.
        begun_ = false;
        return session_.commit();
    }

private:
    pg::Session& session_;
    bool own_;
    bool begun_ = false;
};

// Runs `sql` so that its failure spoils no transaction the session is in.
Status contained(pg::Session& session, const QString& sql, pg::Result* result = nullptr)
{
    if (!session.inTransaction())
        return session.exec(sql, {}, result);
    // A failed statement aborts a whole server transaction. Rolling back to the savepoint keeps
    // the outer transaction usable. The statement's own status is returned, and the release or
    // rollback result is ignored.
    if (Status s = session.exec(QStringLiteral("SAVEPOINT corvell_check")); !s.ok())
        return s;
    const Status s = session.exec(sql, {}, result);
    (void)session.exec(s.ok() ? QStringLiteral("RELEASE SAVEPOINT corvell_check")
                              : QStringLiteral("ROLLBACK TO SAVEPOINT corvell_check"));
    return s;
}

// Progress of a rebuild: units of work are records read, once for the fold
// columns (when the file has any) and once per index.
class Tracker {
public:
    // total is at least 1, so an empty table never divides by zero.
    Tracker(const RebuildProgress& report, double total) : report_(report), total_(std::max(1.0, total)) {}
    // Closes the previous phase by counting its full size as done, then starts a phase of `units`
    // and reports its start.
    bool step(const QString& key, double units)
    {
        done_ += last_;
        last_ = units;
        return tell(key, 0);
    }
    bool tell(const QString& key, double units)
    {
        if (!report_)
            return true;
        // Progress within the current phase is capped at the phase's size. With 1000 rows, folds
        // and two indexes the total is 3000, and 500 rows into the second phase give
        // (1000+500)/3000 = 50%.
        const int percent = std::clamp(int(100.0 * (done_ + std::min(units, last_)) / total_), 0, 100);
        return report_(key, percent);
    }
    bool finish()
    {
        done_ = total_;
        last_ = 0;
        // Reports 100% with an empty key, whatever the phases reached.
        return tell(QString(), 0);
    }

private:
    // A reference, so the callback must outlive the tracker. An empty callback never cancels.
    const RebuildProgress& report_;
    double total_;
    double done_ = 0;
    double last_ = 0;
};

Status countRows(pg::Session& session, const QString& table, long long* records)
{
    pg::Result r;
    if (Status s = session.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(table)), {}, &r); !s.ok())
        return s;
    *records = r.toLongLong(0, 0);
    return Status::good();
}

}  // namespace

PgMaintenance::PgMaintenance(pg::Session& session, QString dataDir, PgReservations* reservations,
                             std::function<void()> forgetStatements)
    : session_(session), dataDir_(std::move(dataDir)), reservations_(reservations),
      forgetStatements_(std::move(forgetStatements))
{
}

void PgMaintenance::forget()
{
    // The owner's callback takes precedence; without one, the session's prepared statements are
    // dropped directly.
    if (forgetStatements_)
        forgetStatements_();
    else
        (void)session_.dropPrepared();
}

QString PgMaintenance::server() const { return session_.setting(); }

// ---------------------------------------------------------------- keys

Status PgMaintenance::refreshFolds(const RecordLayout& layout, const std::function<bool(long long done)>& onward)
{
    // Pages by _id with "_id > last" rather than an offset, so updated rows are never skipped or
    // read twice. Only records with _id above 0 are visited.
    const std::vector<int> folded = sql::foldedColumns(layout);
    if (folded.empty())
        return Status::good();
    QStringList read{QStringLiteral("_id")}, sets;
    for (int c : folded) {
        read << quotedName(layout.column(c).sqlName) << quotedName(sql::foldColumn(layout.column(c).sqlName));
        // Fold n binds to $n and the id follows. With two folded columns this gives "F1=$1,F2=$2
        // WHERE _id=$3".
        sets << QStringLiteral("%1=$%2").arg(quotedName(sql::foldColumn(layout.column(c).sqlName))).arg(sets.size() + 1);
    }
    const QString table = quotedName(layout.tableName());
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE _id > $1 ORDER BY _id LIMIT %3")
                               .arg(read.join(u','), table)
                               .arg(kFoldChunk);
    const QString write = QStringLiteral("UPDATE %1 SET %2 WHERE _id=$%3").arg(table, sets.join(u',')).arg(sets.size() + 1);
    long long last = 0, done = 0;
    for (;;) {
        pg::Result rows;
        if (Status s = session_.exec(select, {QVariant(qlonglong(last))}, &rows); !s.ok())
            return s;
        for (int r = 0; r < rows.rows(); ++r) {
            last = rows.toLongLong(r, 0);
            pg::Params folds;
            bool differs = false;
            for (size_t i = 0; i < folded.size(); ++i) {
                // Each row reads _id, then a (source, stored fold) pair per folded column: the
                // source at 1+2i and the stored fold at 2+2i.
                const QString fold = sql::foldedValue(rows.text(r, int(1 + 2 * i))).toString();
                differs = differs || fold != rows.text(r, int(2 + 2 * i));
                folds.push_back(fold);
            }
            // Rows whose folds are already current are not written.
            if (!differs)
                continue;
            folds.push_back(QVariant(qlonglong(last)));
            if (Status s = session_.exec(write, folds); !s.ok())
                return s;
        }
        done += rows.rows();
        // onward receives the running count of rows read, unchanged ones included.
        if (!onward(done))
            return cancelled();
        if (rows.rows() < kFoldChunk)
            return Status::good();
    }
}

Status PgMaintenance::rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress)
{
    const QString table = layout.tableName();
    // Everything below runs in one transaction, so a cancel or failure leaves the table's keys as
    // they were.
    Joined t(session_);
    if (Status s = t.begin(); !s.ok())
        return s;
    TableShape shape;
    if (Status s = pg::readTableShape(session_, table, &shape); !s.ok())
        return s;
    if (!shape.exists)
        return noFile(layout);
    long long rows = 0;
    if (Status s = countRows(session_, table, &rows); !s.ok())
        return s;
    const std::vector<int> folded = sql::foldedColumns(layout);
    // The server's index statements, in the order of sql::indexes(), which says which key each serves.
    const std::vector<sql::IndexSql> served = sql::indexes(layout);
    // The statements after the first are the index statements, parallel to `served`.
    const QStringList indexSql = pgsql::schema(layout).mid(1);
    // Units are rows times the number of phases. With 1000 rows, fold columns and three indexes
    // the total is 4000.
    Tracker tracker(progress, double(rows) * ((folded.empty() ? 0 : 1) + double(indexSql.size())));

    // Every index goes first: then fold columns no key needs any more can go too.
    QList<pg::IndexInfo> indexes;
    if (Status s = pg::readIndexes(session_, table, &indexes); !s.ok())
        return s;
    for (const pg::IndexInfo& index : std::as_const(indexes))
        if (Status s = session_.exec(QStringLiteral("DROP INDEX %1").arg(quotedName(index.name))); !s.ok())
            return s;
    QSet<QString> declaredFolds;
    for (int c : folded) {
        const QString fold = sql::foldColumn(layout.column(c).sqlName);
        declaredFolds.insert(fold.toUpper());
        // A new fold column starts as '' and is filled by refreshFolds below, before any index is
        // built on it.
        if (!shape.has(fold.toUpper()))
            if (Status s = session_.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT COLLATE \"C\" NOT NULL DEFAULT ''")
                                             .arg(quotedName(table), quotedName(fold)));
                !s.ok())
                return s;
    }
    // Shape names are upper case, so they are matched against the upper-cased declared folds.
    for (const auto& [name, type] : std::as_const(shape.columns))
        if (sql::isFoldColumn(name) && !declaredFolds.contains(name)) {
            // The stored name's own letter case, which the upper-case shape lost.
            pg::Result real;
            if (Status s = session_.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                        "table_schema = current_schema() AND table_name = $1 AND upper(column_name) = $2"),
                                         {table, name}, &real);
                !s.ok())
                return s;
            // Several stored columns can differ only in case. Each one is dropped.
            for (int i = 0; i < real.rows(); ++i)
                if (Status s = session_.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quotedName(table), quotedName(real.text(i, 0))));
                    !s.ok())
                    return s;
        }
    if (!folded.empty()) {
        if (!tracker.step(QString(), double(rows)))
            return cancelled();
        if (Status s = refreshFolds(layout, [&](long long done) { return tracker.tell(QString(), double(done)); }); !s.ok())
            return s;
    }
    for (qsizetype i = 0; i < indexSql.size(); ++i) {
        // served[i].key picks the declared key this index serves, and its name is shown while the
        // index builds.
        if (!tracker.step(layout.decl().keys[served[size_t(i)].key].name, double(rows)))
            return cancelled();
        if (Status s = session_.exec(indexSql[i]); !s.ok())
            return s;
    }
    if (!tracker.finish())
        return cancelled();
    if (Status s = t.commit(); !s.ok())
        return s;
    // Only after the commit: prepared statements may name dropped indexes or fold columns.
    forget();
    return Status::good();
}

// ---------------------------------------------------------------- pack

Status PgMaintenance::pack(const RecordLayout& layout)
{
    // The server refuses VACUUM inside a transaction block, so the call is turned away before any
    // work is done.
    if (session_.inTransaction())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("A file cannot be packed inside a transaction"));
    const QString table = layout.tableName();
    TableShape shape;
    if (Status s = pg::readTableShape(session_, table, &shape); !s.ok())
        return s;
    if (!shape.exists)
        return noFile(layout);
    // A table that differs from its declaration is refused rather than compacted as it stands.
    if (!holdsColumnsOf(shape, layout) || !holdsFoldsOf(shape, layout))
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("The file %1 does not hold its declared layout; freshen it before packing it")
                                .arg(layout.label()));
    // The server rewrites the table and its keys compactly and swaps them in at once.
    return session_.exec(QStringLiteral("VACUUM FULL %1").arg(quotedName(table)));
}

// ---------------------------------------------------------------- integrity

Status PgMaintenance::checkIndexes(const QString& table, const QStringList& indexes, IntegrityReport* report)
{
    pg::Result have;
    if (Status s = session_.exec(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'amcheck'"), {}, &have); !s.ok())
        return s;
    // The checker comes with the server, but a database has it only where it was
    // set up (corvell-admin copy-to-server asks for it); a check changes no schema.
    const bool checker = have.rows() > 0;
    if (checker) {
        // The server's own check of each key's structure and of every record being in it.
        for (const QString& index : indexes) {
            // The index name is quoted as an identifier, then wrapped as a string literal with
            // single quotes doubled, and cast to regclass. A failure is recorded and the next key
            // is still checked.
            const Status s = contained(session_, QStringLiteral("SELECT bt_index_check(%1::regclass, true)")
                                                     .arg(QStringLiteral("'%1'").arg(quotedName(index).replace(u'\'', QStringLiteral("''")))));
            if (!s.ok())
                report->problems << QStringLiteral("Key %1: %2").arg(index, s.driverText().isEmpty() ? s.text() : s.driverText());
        }
        return Status::good();
    }
    // Without the checker: read through each key, every key must reach as many records as the table holds.
    long long records = 0;
    if (Status s = countRows(session_, table, &records); !s.ok())
        return s;
    QList<pg::IndexInfo> keys;
    if (Status s = pg::readIndexes(session_, table, &keys); !s.ok())
        return s;
    (void)session_.exec(QStringLiteral("SET enable_seqscan = off; SET enable_sort = off"));
    Status failed;
    for (const pg::IndexInfo& key : std::as_const(keys)) {
        QStringList columns;
        for (const QString& c : key.columns)
            columns << quotedName(c);
        pg::Result n;
        failed = contained(session_, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 ORDER BY %2) k")
                                         .arg(quotedName(table), columns.join(u',')),
                           &n);
        // A statement that fails stops the loop, and its status is returned after the reset.
        if (!failed.ok())
            break;
        if (n.toLongLong(0, 0) != records)
            report->problems << QStringLiteral("Key %1 reaches %2 of %3 records").arg(key.name).arg(n.toLongLong(0, 0)).arg(records);
    }
    (void)session_.exec(QStringLiteral("RESET enable_seqscan; RESET enable_sort"));
    return failed;
}

Status PgMaintenance::checkIntegrity(const RecordLayout& layout, IntegrityReport* report)
{
    report->problems.clear();
    const QString table = layout.tableName();
    // A good status with recorded problems becomes DamagedKeys, carrying the first problem's text.
    auto finish = [&](Status s) {
        if (s.ok() && !report->ok())
            s = Status::make(Status::Kind::DamagedKeys, 0, report->problems.first());
        return s;
    };
    TableShape shape;
    if (Status s = pg::readTableShape(session_, table, &shape); !s.ok())
        return s;
    if (!shape.exists)
        return noFile(layout);
    if (!holdsColumnsOf(shape, layout) || !holdsFoldsOf(shape, layout))
        report->problems << QStringLiteral("The table's columns differ from the file's declaration");
    QList<pg::IndexInfo> found;
    if (Status s = pg::readIndexes(session_, table, &found); !s.ok())
        return s;
    if (!pg::sameIndexes(found, pg::declaredIndexes(layout)))
        report->problems << QStringLiteral("The keys differ from the file's declaration");

    pg::Result all;
    // Every btree index of the table, which the server checker is then asked to verify one by one.
    if (Status s = session_.exec(QStringLiteral("SELECT i.relname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                                                "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                                                "JOIN pg_am a ON a.oid = i.relam "
                                                "WHERE n.nspname = current_schema() AND t.relname = $1 AND a.amname = 'btree' "
                                                "ORDER BY i.relname"),
                                 {table}, &all);
        !s.ok())
        return s;
    QStringList indexes;
    for (int i = 0; i < all.rows(); ++i)
        indexes << all.text(i, 0);
    if (Status s = checkIndexes(table, indexes, report); !s.ok())
        return finish(s);

    // Fold columns written by anything but this program (a hand edit) leave case-insensitive keys wrong.
    const std::vector<int> folded = sql::foldedColumns(layout);
    // When fold columns are missing, the column mismatch has already been reported, and the
    // comparison would have nothing to read.
    if (!folded.empty() && holdsFoldsOf(shape, layout)) {
        QStringList read{QStringLiteral("_id")};
        for (int c : folded)
            read << quotedName(layout.column(c).sqlName) << quotedName(sql::foldColumn(layout.column(c).sqlName));
        QStringList stale;
        long long staleCount = 0, last = 0;
        for (;;) {
            pg::Result rows;
            if (Status s = session_.exec(QStringLiteral("SELECT %1 FROM %2 WHERE _id > $1 ORDER BY _id LIMIT %3")
                                             .arg(read.join(u','), quotedName(table))
                                             .arg(kFoldChunk),
                                         {QVariant(qlonglong(last))}, &rows);
                !s.ok())
                return finish(s);
            for (int r = 0; r < rows.rows(); ++r) {
                last = rows.toLongLong(r, 0);
                for (size_t i = 0; i < folded.size(); ++i)
                    if (sql::foldedValue(rows.text(r, int(1 + 2 * i))).toString() != rows.text(r, int(2 + 2 * i))) {
                        // Only the first ten ids are named. With 12 stale records, the report
                        // lists ten ids followed by ", ...".
                        if (++staleCount <= kStaleFoldsNamed)
                            stale << QString::number(last);
                        break;
                    }
            }
            if (rows.rows() < kFoldChunk)
                break;
        }
        if (staleCount > 0)
            report->problems << QStringLiteral("%1 record(s) have case-insensitive key values out of date: %2%3")
                                    .arg(staleCount)
                                    .arg(stale.join(QStringLiteral(", ")),
                                         staleCount > kStaleFoldsNamed ? QStringLiteral(", ...") : QString());
    }
    return finish(Status::good());
}

Status PgMaintenance::count(const RecordLayout& layout, long long* records)
{
    *records = 0;
    // Missing tables give NoFile rather than a count of zero.
    bool exists = false;
    {
        TableShape shape;
        if (Status s = pg::readTableShape(session_, layout.tableName(), &shape); !s.ok())
            return s;
        exists = shape.exists;
    }
    if (!exists)
        return noFile(layout);
    return countRows(session_, layout.tableName(), records);
}

// ---------------------------------------------------------------- reservations left behind

Status PgMaintenance::abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids)
{
    ids->clear();
    // Reservation questions need PgReservations. Without it, each call fails with Io.
    if (!reservations_)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The bookings of this connection cannot be read"));
    return reservations_->abandoned(layout.tableName(), ids);
}

Status PgMaintenance::claimAbandoned(const RecordLayout& layout, long long id, bool* claimed)
{
    *claimed = false;
    if (!reservations_)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The bookings of this connection cannot be read"));
    return reservations_->claimAbandoned(layout.tableName(), id, claimed);
}

Status PgMaintenance::holdsReservation(const RecordLayout& layout, long long id, bool* held)
{
    *held = false;
    if (!reservations_)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The bookings of this connection cannot be read"));
    return reservations_->holds(layout.tableName(), id, held);
}

// ---------------------------------------------------------------- the upgrade service's table work

QString PgMaintenance::databasePath() const
{
    // A session with no connection yields an empty database name.
    const char* db = session_.get() ? PQdb(session_.get()) : nullptr;
    return QStringLiteral("database %1 on %2").arg(db ? QString::fromUtf8(db) : QString(), pg::Session::placeOf(server()));
}

ChangeMark PgMaintenance::changeMark()
{
    // The server's snapshot moves whenever a transaction that wrote anything
    // starts or ends, ours included; our own commits are followed by a new mark.
    ChangeMark m;
    pg::Result r;
    // If the query fails, the default mark is returned.
    if (!session_.exec(QStringLiteral("SELECT pg_current_snapshot()::text"), {}, &r).ok() || r.rows() == 0)
        return m;
    // Hashes the snapshot text, masked so the mark is never negative.
    m.othersCommits = (long long)(qHash(r.text(0, 0), 0) & 0x3fffffffffffffffULL);
    m.ownChanges = 0;
    return m;
}

Status PgMaintenance::inspect(const RecordLayout& declared, StoredTable* table)
{
    *table = StoredTable{};
    const QString name = declared.tableName();
    // Inside the upgrade's transaction: another workstation's conversion of the table ends first.
    if (session_.inTransaction())
        if (Status s = session_.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1, $2)"),
                                     {kUpgradeLockClass, pgsql::fileLockKey(name)});
            !s.ok())
            return s;
    TableShape shape;
    if (Status s = pg::readTableShape(session_, name, &shape); !s.ok())
        return s;
    std::optional<StoredLayout> stored;
    if (Status s = pg::readStoredLayout(session_, name, &stored); !s.ok())
        return s;
    table->exists = shape.exists;
    table->recordTable = shape.isRecordTable();
    table->holdsDeclared = shape.exists && holdsColumnsOf(shape, declared) && holdsFoldsOf(shape, declared);
    // A book entry is used only when the table is gone or still holds the booked layout's columns.
    // A book that disagrees with the table is ignored.
    if (stored && (!shape.exists || holdsColumnsOf(shape, *RecordLayout::make(stored->decl))))
        table->booked = std::move(stored);
    return Status::good();
}

Status PgMaintenance::convert(const RecordLayout& declared, const AlternateNames& alternates, const StoredLayout* booked,
                              const QString& label, QList<TextLoss>* losses)
{
    TableShape shape;
    if (Status s = pg::readTableShape(session_, declared.tableName(), &shape); !s.ok())
        return s;
    // With a book entry, records are read by the booked layout. Otherwise they are read by the
    // table's present columns, matched to the declaration through the alternate names.
    const RecordSource source = booked ? sourceFromBook(RecordLayout::make(booked->decl))
                                       : sourceFromTable(declared.shared_from_this(), alternates, shape);
    QString kept;
    if (Status s = pg::convertTable(session_, declared, alternates, source, label, losses, &kept); !s.ok())
        return s;
    // Remembers where the old table was kept.
    lastKept_ = kept;
    // Statements prepared on the old table must not find the kept one.
    forget();
    return Status::good();
}

Status PgMaintenance::book(const QString& table, int version, const FileDecl& decl)
{
    return pg::writeStoredLayout(session_, table, version, decl);
}

// Copies the server database into an embedded file at `path`.
Status PgMaintenance::copyDatabase(const QString& path) { return pg::copyToSqlite(server(), path); }

Status PgMaintenance::writeExample(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                                   bool* created)
{
    // The repair utility works on embedded files: the same example as the embedded engine's.
    return writeExampleFile(layout, version, booked, path, created);
}

}  // namespace corvell
