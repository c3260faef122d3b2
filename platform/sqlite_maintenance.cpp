/*
 * Carries out the maintenance work on one embedded database: rebuilding a table's keys with
 * progress and cancellation, packing a table into a fresh copy, checking integrity, and the table
 * work the upgrade service asks for. Rebuilds and packs run inside a Transaction of the owning
 * connection. After committing, they make the connection forget its prepared statements, because
 * tables and indexes were replaced. A Tracker turns records read into percentages, and a
 * ProgressHandler hooks it into SQLite's progress callback while an index is built. Reservation
 * questions are passed on to the connection's reservations object.
 */
#include "sqlite_maintenance.h"

#include "platform/data_permissions.h"
#include "platform/database_copy.h"
#include "platform/layout_book.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_reservations.h"
#include "platform/sqlite_statement.h"
#include "platform/table_conversion.h"
#include "platform/transaction.h"

#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

namespace corvell {

namespace {

using sql::quotedName;
using sqlite::Statement;

constexpr int kStepsPerTick = 1000;       // machine steps between two progress checks inside a statement
constexpr double kFirstStepsPerRow = 12;  // a guess for the first key; later keys learn from the ones before
constexpr int kFoldChunk = 1000;          // records whose fold columns are refreshed at a time
constexpr int kStaleFoldsNamed = 10;      // records an integrity report names for stale fold columns

// Progress of a rebuild: units of work are records read, once for the fold
// columns (when the file has any) and once per index.
class Tracker {
public:
    // The total is at least one unit, so an empty file never divides by zero. A rebuild of 500
    // records with fold columns and two indexes has 500 × 3 = 1500 units.
    Tracker(const RebuildProgress& report, double total) : report_(report), total_(std::max(1.0, total)) {}

    // Starts a step of `units` units under `key` (empty for the fold columns).
    bool startStep(const QString& key, double units)
    {
        key_ = key;
        stepUnits_ = units;
        ticks_ = 0;
        // Forces the next tell() to report even when the percentage has not moved, so the callback
        // hears of each new key.
        keyChanged_ = true;
        return tell(0);
    }
    // `units` of the current step are done.
    bool tell(double units)
    {
        // Units beyond the step's size are capped, so a step never counts past its own end. With
        // 1500 total, 500 done and 250 told, int(100 × 750 / 1500) gives 50.
        const int percent = int(100.0 * (done_ + std::min(units, stepUnits_)) / total_);
        // The callback is skipped while the whole percentage stays the same within a step.
        if (report_ && (percent != lastPercent_ || keyChanged_)) {
            lastPercent_ = percent;
            keyChanged_ = false;
            // The value passed is kept within 0..100. Once the callback returns false, cancelled_
            // stays set and every later tell() returns false.
            if (!report_(key_, std::clamp(percent, 0, 100)))
                cancelled_ = true;
        }
        return !cancelled_;
    }
    void endStep() { done_ += stepUnits_; }
    // Everything is done: reports 100 per cent (an empty file has no units to count).
    bool finish()
    {
        // Setting done_ to total_ yields exactly 100 even when the per-index estimates fell short.
        done_ = total_;
        stepUnits_ = 0;
        return tell(0);
    }
    bool cancelled() const { return cancelled_; }

    // Inside a statement: every kStepsPerTick machine steps.
    bool tick() { return tell(std::min(stepUnits_ * 0.99, ++ticks_ * double(kStepsPerTick) / stepsPerRow)); }
    // rebuildKeys sets this after each index from that index's measured machine steps, so the next
    // index's estimate follows the previous one.
    double stepsPerRow = kFirstStepsPerRow;

private:
    // Held by reference, so the caller's callback must outlive the Tracker.
    const RebuildProgress& report_;
    double total_;
    double done_ = 0;
    double stepUnits_ = 0;
    long long ticks_ = 0;
    QString key_;
    int lastPercent_ = -1;
    bool keyChanged_ = false;
    bool cancelled_ = false;
};

// Lets the tracker see (and cancel) a long statement while this lives.
class ProgressHandler {
public:
    ProgressHandler(const sqlite::Database& db, Tracker& tracker) : db_(db)
    {
        // SQLite calls onTick every kStepsPerTick virtual machine steps on this connection,
        // passing the tracker as the callback's user data.
        sqlite3_progress_handler(db_.get(), kStepsPerTick, &ProgressHandler::onTick, &tracker);
    }
    // Removing the handler keeps later statements on the connection from calling into a Tracker
    // that may be gone.
    ~ProgressHandler() { sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr); }
    // Not copyable, because a copy's destructor would remove the handler the original still relies
    // on.
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

private:
    // A non-zero return makes SQLite interrupt the running statement, which then fails with
    // SQLITE_INTERRUPT.
    static int onTick(void* tracker) { return static_cast<Tracker*>(tracker)->tick() ? 0 : 1; }
    const sqlite::Database& db_;
};

// Code 0 because the cancellation comes from the caller's progress callback, not from an SQLite
// result.
Status cancelled() { return Status::make(Status::Kind::Cancelled, 0, QStringLiteral("The rebuild was cancelled")); }

Status run(const sqlite::Database& db, const QString& sql) { return Statement(db, sql).run(); }

// The names and SQL of the table's own indexes (not SQLite's automatic ones).
Status readIndexes(const sqlite::Database& db, const QString& table, QStringList* names, QSet<QString>* sql)
{
    // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY constraints have NULL sql, so this
    // filter leaves them out. Those indexes cannot be dropped with DROP INDEX anyway.
    Statement s(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL"));
    if (!s.ready())
        return s.status();
    s.bind(1, table);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        // Either output may be null when the caller needs only the other.
        if (names)
            *names << s.text(0);
        if (sql)
            sql->insert(s.text(1));
    }
    // A step ending in anything but SQLITE_DONE is a failure, even after some rows were collected.
    return rc == SQLITE_DONE ? Status::good() : s.failure();
}

long long pragmaNumber(const sqlite::Database& db, const QString& pragma)
{
    Statement s(db, QStringLiteral("PRAGMA ") + pragma);
    return s.ready() && s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

}  // namespace

// ---------------------------------------------------------------- keys

Status SqliteMaintenance::refreshFolds(const RecordLayout& layout, const std::function<bool(long long done)>& onward)
{
    // Nothing to do when no column of the layout has a fold column.
    const std::vector<int> folded = sql::foldedColumns(layout);
    if (folded.empty())
        return Status::good();
    QStringList read{QStringLiteral("_id")}, sets;
    for (int c : folded) {
        read << quotedName(layout.column(c).sqlName) << quotedName(sql::foldColumn(layout.column(c).sqlName));
        // The read list holds each folded column followed by its fold column, so row field 1 + 2i
        // is the source and 2 + 2i the stored fold. The SET list numbers its parameters in the
        // same order and puts _id last. For two folded columns this gives SET f1=?1,f2=?2 WHERE
        // _id=?3.
        sets << QStringLiteral("%1=?%2").arg(quotedName(sql::foldColumn(layout.column(c).sqlName))).arg(sets.size() + 1);
    }
    const QString table = quotedName(layout.tableName());
    // Paging on _id with a LIMIT reads at most kFoldChunk rows per pass, each pass starting after
    // the last _id of the one before.
    Statement select(db_, QStringLiteral("SELECT %1 FROM %2 WHERE _id > ?1 ORDER BY _id LIMIT %3")
                              .arg(read.join(u','), table)
                              .arg(kFoldChunk));
    Statement write(db_, QStringLiteral("UPDATE %1 SET %2 WHERE _id=?%3").arg(table, sets.join(u',')).arg(sets.size() + 1));
    if (!select.ready())
        return select.status();
    if (!write.ready())
        return write.status();
    long long last = 0, done = 0;
    for (;;) {
        // A chunk is read to its end before any of it is written back.
        std::vector<std::pair<long long, QStringList>> stale;
        int rows = 0, rc;
        select.bindInteger(1, last);
        while ((rc = select.step()) == SQLITE_ROW) {
            ++rows;
            last = select.integer(0);
            QStringList folds;
            // Only rows where some stored fold differs from its recomputed value are queued, so
            // refreshing an up-to-date table writes nothing.
            bool differs = false;
            for (size_t i = 0; i < folded.size(); ++i) {
                const QString fold = sql::foldedValue(select.text(int(1 + 2 * i))).toString();
                differs = differs || fold != select.text(int(2 + 2 * i));
                folds << fold;
            }
            if (differs)
                stale.push_back({last, folds});
        }
        if (rc != SQLITE_DONE)
            return select.failure();
        // The select is reset before the updates run, so its read of the table is finished while
        // rows are rewritten.
        select.reset();
        for (const auto& [id, folds] : stale) {
            for (qsizetype i = 0; i < folds.size(); ++i)
                write.bind(int(i) + 1, folds[i]);
            write.bindInteger(int(folds.size()) + 1, id);
            if (Status s = write.run(); !s.ok())
                return s;
            // Reset so the same prepared UPDATE can be bound for the next queued row.
            write.reset();
        }
        done += rows;
        // onward receives the running count of rows read, not rows written. A false answer stops
        // with Cancelled, and updates made so far stay in the caller's transaction.
        if (!onward(done))
            return cancelled();
        // A short chunk means the end of the table. With 2500 rows the passes read 1000, 1000 and
        // 500, and the third ends the loop. An exact multiple of the chunk needs one more pass
        // that reads zero rows.
        if (rows < kFoldChunk)
            return Status::good();
    }
}

Status SqliteMaintenance::rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress)
{
    // Refused before any transaction is opened.
    if (connection_.readOnly())
        return Status::make(Status::Kind::ReadOnly, SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    const QString table = layout.tableName();
    // The whole rebuild is one transaction, and every early return below leaves it uncommitted.
    Transaction t(connection_);
    if (Status s = t.begin(); !s.ok())
        return s;
    TableShape shape;
    if (Status s = readTableShape(db_, table, &shape); !s.ok())
        return s;
    if (!shape.exists)
        return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(layout.label()));
    long long rows = 0;
    // Counted inside the transaction, so the progress total matches what the steps will read.
    if (Status s = connection_.count(layout, &rows); !s.ok())
        return s;
    const std::vector<int> folded = sql::foldedColumns(layout);
    const std::vector<sql::IndexSql> indexSql = sql::indexes(layout);
    // The units are one pass over the rows for the fold columns, if there are any, plus one pass
    // per index. 1000 rows with folds and three indexes give 4000 units.
    Tracker tracker(progress, double(rows) * ((folded.empty() ? 0 : 1) + double(indexSql.size())));

    // Every index goes first: then fold columns no key needs any more can go too.
    QStringList indexes;
    if (Status s = readIndexes(db_, table, &indexes, nullptr); !s.ok())
        return s;
    // All of the table's own indexes are dropped, including any the layout no longer declares.
    for (const QString& name : std::as_const(indexes))
        if (Status s = run(db_, QStringLiteral("DROP INDEX %1").arg(quotedName(name))); !s.ok())
            return s;
    QSet<QString> declaredFolds;
    for (int c : folded) {
        const QString fold = sql::foldColumn(layout.column(c).sqlName);
        // declaredFolds keeps upper-cased names, the form in which they are checked below.
        declaredFolds.insert(fold.toUpper());
        // A missing fold column is added with an empty default, and refreshFolds fills it in right
        // after.
        if (!shape.has(fold.toUpper()))
            if (Status s = run(db_, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT NOT NULL DEFAULT ''")
                                        .arg(quotedName(table), quotedName(fold)));
                !s.ok())
                return s;
    }
    // Fold columns that no folded field declares any more are dropped. This is possible only
    // because the indexes that used them are already gone.
    for (const auto& [name, type] : std::as_const(shape.columns))
        if (sql::isFoldColumn(name) && !declaredFolds.contains(name))
            if (Status s = run(db_, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quotedName(table), quotedName(name)));
                !s.ok())
                return s;
    if (!folded.empty()) {
        if (!tracker.startStep(QString(), double(rows)))
            return cancelled();
        if (Status s = refreshFolds(layout, [&](long long done) { return tracker.tell(double(done)); }); !s.ok())
            return s;
        tracker.endStep();
    }

    for (const sql::IndexSql& index : indexSql) {
        // The step is named after its key, so the callback can show which key is being built.
        if (!tracker.startStep(layout.decl().keys[index.key].name, double(rows)))
            return cancelled();
        Statement create(db_, index.sql);
        if (!create.ready())
            return create.status();
        {
            // The handler watches only this CREATE INDEX and is removed before the next statement.
            ProgressHandler watch(db_, tracker);
            if (Status s = create.run(); !s.ok())
                return tracker.cancelled() ? cancelled() : s;
        }
        if (rows > 0)
            tracker.stepsPerRow = std::max(1.0, double(create.machineSteps()) / double(rows));
        tracker.endStep();
    }
    if (!tracker.finish())
        return cancelled();
    if (Status s = t.commit(); !s.ok())
        return s;
    // Tables and indexes were dropped and recreated, so statements the connection had prepared on
    // them are forgotten.
    connection_.forgetStatements();
    return Status::good();
}

// ---------------------------------------------------------------- pack

Status SqliteMaintenance::pack(const RecordLayout& layout)
{
    if (connection_.readOnly())
        return Status::make(Status::Kind::ReadOnly, SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    // Checked first because the VACUUM below cannot run inside a transaction.
    if (connection_.transactionDepth() > 0)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("A file cannot be packed inside a transaction"));
    const QString table = layout.tableName();
    const bool incremental = pragmaNumber(db_, QStringLiteral("auto_vacuum")) == 2;
    {
        Transaction t(connection_);
        if (Status s = t.begin(); !s.ok())
            return s;
        TableShape shape;
        if (Status s = readTableShape(db_, table, &shape); !s.ok())
            return s;
        if (!shape.exists)
            return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(layout.label()));
        // Copying by the declared columns must not leave any stored column behind.
        if (!holdsColumnsOf(shape, layout) || !holdsFoldsOf(shape, layout))
            return Status::make(Status::Kind::Io, 0,
                                QStringLiteral("The file %1 does not hold its declared layout; freshen it before packing it")
                                    .arg(layout.label()));
        // The copy is made under a new name in the same transaction and renamed over the old
        // table, so readers never see the table half-copied.
        const QString fresh = QStringLiteral("_pack$") + table;
        const QString columns = sql::allColumns(layout).join(u',');
        if (Status s = run(db_, sql::createTable(layout, fresh)); !s.ok())
            return s;
        // The same column list is used on both sides, so each value lands in its own column, in
        // _id order.
        if (Status s = run(db_, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY _id")
                                    .arg(quotedName(fresh), columns, quotedName(table)));
            !s.ok())
            return s;
        if (Status s = run(db_, QStringLiteral("DROP TABLE %1").arg(quotedName(table))); !s.ok())
            return s;
        if (Status s = run(db_, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(fresh), quotedName(table)));
            !s.ok())
            return s;
        // The indexes went with the dropped table and are created again from the layout.
        for (const sql::IndexSql& index : sql::indexes(layout))
            if (Status s = run(db_, index.sql); !s.ok())
                return s;
        // The pages the old table and its indexes took go back to the file system with the commit.
        if (incremental)
            if (Status s = run(db_, QStringLiteral("PRAGMA incremental_vacuum")); !s.ok())
                return s;
        if (Status s = t.commit(); !s.ok())
            return s;
    }
    // The table was replaced, so prepared statements are forgotten after the commit.
    connection_.forgetStatements();
    if (!incremental) {
        // A database made before freed pages could be given back: rewritten once so that they can.
        if (Status s = connection_.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")); !s.ok())
            return s;
        // VACUUM runs outside any transaction and applies the new auto_vacuum mode, so later packs
        // take the incremental branch instead.
        if (Status s = connection_.exec(QStringLiteral("VACUUM")); !s.ok())
            return s;
    }
    // The database file shrinks when the log is copied back; readers still at
    // an older state may delay that to a later checkpoint, which is no failure.
    (void)connection_.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return Status::good();
}

// ---------------------------------------------------------------- integrity

Status SqliteMaintenance::checkIntegrity(const RecordLayout& layout, IntegrityReport* report)
{
    // Problems from an earlier call are cleared first.
    report->problems.clear();
    const QString table = layout.tableName();
    // One read transaction: every check sees the same state.
    Statement begin(db_, QStringLiteral("BEGIN"));
    Statement end(db_, QStringLiteral("COMMIT"));
    // When the caller already has a transaction open, the checks run inside it and no BEGIN or
    // COMMIT is issued.
    const bool own = connection_.transactionDepth() == 0;
    if (own)
        if (Status s = begin.run(); !s.ok())
            return s;
    // Every exit goes through finish. It closes an own read transaction, and it turns a good
    // status into DamagedKeys carrying the first problem's text when the report has problems.
    auto finish = [&](Status s) {
        if (own)
            (void)end.run();
        if (s.ok() && !report->ok())
            s = Status::make(Status::Kind::DamagedKeys, 0, report->problems.first());
        return s;
    };

    TableShape shape;
    if (Status s = readTableShape(db_, table, &shape); !s.ok())
        return finish(s);
    if (!shape.exists)
        return finish(Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(layout.label())));
    {
        // Limited to this table. Each row is a problem text, or the single word ok when nothing is
        // wrong.
        Statement check(db_, QStringLiteral("PRAGMA integrity_check(%1)").arg(quotedName(table)));
        if (!check.ready())
            return finish(check.status());
        int rc;
        while ((rc = check.step()) == SQLITE_ROW)
            if (check.text(0) != QLatin1String("ok"))
                report->problems << check.text(0);
        if (rc != SQLITE_DONE)
            return finish(check.failure());
    }
    if (!holdsColumnsOf(shape, layout) || !holdsFoldsOf(shape, layout))
        report->problems << QStringLiteral("The table's columns differ from the file's declaration");
    QSet<QString> found, expected;
    if (Status s = readIndexes(db_, table, nullptr, &found); !s.ok())
        return finish(s);
    for (const sql::IndexSql& index : sql::indexes(layout))
        expected.insert(index.sql);
    // Keys are compared by exact SQL text, so an index whose SQL differs only in spacing counts as
    // different.
    if (found != expected)
        report->problems << QStringLiteral("The keys differ from the file's declaration");

    // Fold columns written by anything but this program (a hand edit) leave case-insensitive keys wrong.
    const std::vector<int> folded = sql::foldedColumns(layout);
    // Stale folds are looked for only when every fold column exists, because reading a missing one
    // would fail.
    if (!folded.empty() && holdsFoldsOf(shape, layout)) {
        QStringList read{QStringLiteral("_id")};
        for (int c : folded)
            read << quotedName(layout.column(c).sqlName) << quotedName(sql::foldColumn(layout.column(c).sqlName));
        Statement all(db_, QStringLiteral("SELECT %1 FROM %2 ORDER BY _id").arg(read.join(u','), quotedName(table)));
        if (!all.ready())
            return finish(all.status());
        QStringList stale;
        long long staleCount = 0;
        int rc;
        while ((rc = all.step()) == SQLITE_ROW) {
            for (size_t i = 0; i < folded.size(); ++i)
                if (sql::foldedValue(all.text(int(1 + 2 * i))).toString() != all.text(int(2 + 2 * i))) {
                    // Each record counts once however many of its folds are stale, and only the
                    // first kStaleFoldsNamed ids are named. With 14 stale records the report names
                    // 10 and ends with ", ...".
                    if (++staleCount <= kStaleFoldsNamed)
                        stale << QString::number(all.integer(0));
                    break;
                }
        }
        if (rc != SQLITE_DONE)
            return finish(all.failure());
        if (staleCount > 0)
            report->problems << QStringLiteral("%1 record(s) have case-insensitive key values out of date: %2%3")
                                    .arg(staleCount)
                                    .arg(stale.join(QStringLiteral(", ")),
                                         staleCount > kStaleFoldsNamed ? QStringLiteral(", ...") : QString());
    }
    return finish(Status::good());
}

Status SqliteMaintenance::count(const RecordLayout& layout, long long* records) { return connection_.count(layout, records); }

// ---------------------------------------------------------------- the upgrade service's table work

QString SqliteMaintenance::dataDir() const { return connection_.dataDir(); }

QString SqliteMaintenance::databasePath() const { return connection_.databasePath(); }

ChangeMark SqliteMaintenance::changeMark()
{
    ChangeMark m;
    // ownChanges is sqlite3_total_changes64, the rows changed through this connection.
    // othersCommits is data_version, which moves when another connection commits. Comparing two
    // marks tells whether anything changed in between.
    m.ownChanges = sqlite3_total_changes64(db_.get());
    m.othersCommits = pragmaNumber(db_, QStringLiteral("data_version"));
    return m;
}

Status SqliteMaintenance::inspect(const RecordLayout& declared, StoredTable* table)
{
    *table = StoredTable{};
    const QString name = declared.tableName();
    TableShape shape;
    if (Status s = readTableShape(db_, name, &shape); !s.ok())
        return s;
    std::optional<StoredLayout> stored;
    if (Status s = readStoredLayout(db_, name, &stored); !s.ok())
        return s;
    table->exists = shape.exists;
    table->recordTable = shape.isRecordTable();
    // Requires the table to exist and to contain every declared column and fold column.
    table->holdsDeclared = shape.exists && holdsColumnsOf(shape, declared) && holdsFoldsOf(shape, declared);
    // A row that does not describe the table as it is (put back from elsewhere,
    // changed by hand) is no guide to its fields.
    if (stored && (!shape.exists || holdsColumnsOf(shape, *RecordLayout::make(stored->decl))))
        table->booked = std::move(stored);
    return Status::good();
}

Status SqliteMaintenance::convert(const RecordLayout& declared, const AlternateNames& alternates,
                                  const StoredLayout* booked, const QString& label, QList<TextLoss>* losses)
{
    TableShape shape;
    if (Status s = readTableShape(db_, declared.tableName(), &shape); !s.ok())
        return s;
    // With a booked layout the records are read by that layout. Otherwise they are read by the
    // declared layout matched to the stored columns through the alternate names.
    const RecordSource source = booked ? sourceFromBook(RecordLayout::make(booked->decl))
                                       : sourceFromTable(declared.shared_from_this(), alternates, shape);
    const Status s = convertTable(db_, declared, alternates, source, label, losses);
    // Forgotten whatever convertTable returned.
    connection_.forgetStatements();
    return s;
}

Status SqliteMaintenance::book(const QString& table, int version, const FileDecl& decl)
{
    return writeStoredLayout(db_, table, version, decl);
}

Status SqliteMaintenance::copyDatabase(const QString& path) { return corvell::copyDatabase(databasePath(), path); }

Status SqliteMaintenance::writeExample(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                                       bool* created)
{
    return writeExampleFile(layout, version, booked, path, created);
}

Status writeExampleFile(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                        bool* created)
{
    // Made with the data directory's rule, as every file beside the data.
    bool made = false;
    // *created is set after each step that can make the file, so it reflects a file made by
    // createPrivateFile or by the open even when a later step fails.
    Status s = createPrivateFile(path, QFileInfo(path).absolutePath(), &made);
    *created = made;
    if (!s.ok())
        return s;
    sqlite::Database example = sqlite::Database::open(path, sqlite::Database::Mode::ReadWriteCreate, &s);
    *created = made || example.isOpen();
    if (!s.ok())
        return s;
    // Each later step runs only while the ones before succeeded, so a failure skips the COMMIT.
    // The database is closed either way.
    s = example.exec(QStringLiteral("BEGIN"));
    for (const QString& statement : sql::schema(layout))
        if (s.ok())
            s = example.exec(statement);
    if (s.ok())
        s = writeStoredLayout(example, layout.tableName(), version, booked);
    if (s.ok())
        s = example.exec(QStringLiteral("COMMIT"));
    const Status closed = example.close();
    // A failure in the work is returned ahead of a failure to close.
    return s.ok() ? closed : s;
}

// ---------------------------------------------------------------- reservations left behind

Status SqliteMaintenance::abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids)
{
    // Reservation questions are answered by the connection's reservations object, keyed by the
    // layout's table name.
    return connection_.reservations().abandoned(layout.tableName(), ids);
}

Status SqliteMaintenance::claimAbandoned(const RecordLayout& layout, long long id, bool* claimed)
{
    return connection_.reservations().claimAbandoned(layout.tableName(), id, claimed);
}

Status SqliteMaintenance::holdsReservation(const RecordLayout& layout, long long id, bool* held)
{
    return connection_.reservations().holds(layout.tableName(), id, held);
}

}  // namespace corvell
