#include "repair.h"

#include "platform/data_permissions.h"
#include "platform/database_copy.h"
#include "platform/file_lock.h"
#include "platform/layout_book.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace corvell::datafix {

namespace {

using sqlite::Database;

constexpr long long kFirstId = std::numeric_limits<long long>::min();
constexpr long long kLastId = std::numeric_limits<long long>::max();
constexpr auto kBackupInfix = ".before-datafix-";   // after the database's file name
constexpr int kProblemsShown = 30;                  // lines of a check kept for the report

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// A prepared statement of the raw API, finalized when it goes.
class Query {
public:
    Query(const Database& db, const QString& sql) : db_(db.get())
    {
        const QByteArray text = sql.toUtf8();
        rc_ = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt_, nullptr);
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool ready() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void bind(int i, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, long long value) { sqlite3_bind_int64(stmt_, i, value); }
    int step() { return rc_ = ready() ? sqlite3_step(stmt_) : rc_; }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    int rc() const { return rc_; }
    Status failure() const { return sqlite::lastFailure(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Result codes that mean "this part of the file cannot be read", as opposed
// to a failure of the whole run (busy, out of memory, a disk error).
bool unreadable(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

Status failed(const QString& text) { return Status::make(Status::Kind::Io, 0, text); }

// A failure of one step of the repair, said with the step; nothing was changed.
Status during(const QString& step, const Status& s)
{
    return failed(QStringLiteral("%1 failed (%2, %3); nothing was changed").arg(step, s.driverText()).arg(s.driverCode()));
}

Status run(const Database& db, const QString& sql)
{
    Query q(db, sql);
    if (!q.ready())
        return q.failure();
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// The lines of an integrity check ("ok" leaves none); a check that cannot run
// at all is a problem too.
QStringList integrityLines(const Database& db, const QString& pragma)
{
    QStringList lines;
    Query q(db, pragma);
    if (!q.ready())
        return {q.failure().driverText()};
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        if (const QString line = q.text(0); line != QLatin1String("ok"))
            for (const QString& part : line.split(u'\n', Qt::SkipEmptyParts))
                if (!part.startsWith(QLatin1String("*** in database ")))
                    lines << part;
    if (rc != SQLITE_DONE)
        lines << QStringLiteral("The check stopped: %1").arg(q.failure().driverText());
    return lines;
}

// The table named `table` in `db` (any letter case) with its CREATE TABLE; empty when none.
Status findTable(const Database& db, const QString& table, QString* name, QString* sql)
{
    Query q(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    if (!q.ready())
        return q.failure();
    q.bind(1, table);
    const int rc = q.step();
    if (rc == SQLITE_ROW) {
        *name = q.text(0);
        if (sql)
            *sql = q.text(1);
        return Status::good();
    }
    name->clear();
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// The names and CREATE INDEX statements of the table's own indexes.
Status readIndexes(const Database& db, const QString& table, QStringList* names, QStringList* sql)
{
    Query q(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 "
                               "AND sql IS NOT NULL ORDER BY name"));
    if (!q.ready())
        return q.failure();
    q.bind(1, table);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        *names << q.text(0);
        *sql << q.text(1);
    }
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

Status readColumns(const Database& db, const QString& table, QStringList* columns)
{
    Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    if (!q.ready())
        return q.failure();
    q.bind(1, table);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        *columns << q.text(0);
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// The runs of consecutive identities in `ids` (sorted).
QList<IdRange> runsOf(const std::vector<long long>& ids)
{
    QList<IdRange> runs;
    for (long long id : ids) {
        if (!runs.isEmpty() && runs.last().last != kLastId && runs.last().last + 1 == id)
            runs.last().last = id;
        else
            runs.append({id, id});
    }
    return runs;
}

QStringList shown(const QStringList& lines)
{
    if (lines.size() <= kProblemsShown)
        return lines;
    QStringList first = lines.mid(0, kProblemsShown);
    first << QStringLiteral("... and %1 more").arg(lines.size() - kProblemsShown);
    return first;
}

QString backupPathFor(const QString& database)
{
    const QString base = database + QString::fromLatin1(kBackupInfix) +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = base;
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".partial")); ++n)
        path = base + u'-' + QString::number(n);
    return path;
}

}  // namespace

QString describeRanges(const QList<IdRange>& ranges, int limit)
{
    QStringList parts;
    for (const IdRange& r : ranges) {
        if (parts.size() == limit) {
            parts << QStringLiteral("...");
            break;
        }
        if (r.first == r.last)
            parts << QString::number(r.first);
        else if (r.first == kFirstId && r.last == kLastId)
            parts << QStringLiteral("all");
        else if (r.first == kFirstId)
            parts << QStringLiteral("up to %1").arg(r.last);
        else if (r.last == kLastId)
            parts << QStringLiteral("%1 on").arg(r.first);
        else
            parts << QStringLiteral("%1-%2").arg(r.first).arg(r.last);
    }
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- state

struct Repair::State {
    // Opened by check(); optional because only the platform's own files may
    // make an empty Database.
    std::optional<Database> db;       // the data's database
    std::optional<Database> example;  // the example file
    QString table;         // the table's name as the database spells it
    QString exampleTable;  // its name in the example file
    QString exampleCreate; // the example's CREATE TABLE
    QStringList exampleIndexes;  // the example's CREATE INDEX statements
    QStringList copied;    // the columns both have, "_id" first
    bool checked = false;
    bool damaged = false;
};

Repair::Repair(Request request) : request_(std::move(request)), state_(std::make_unique<State>()) {}

Repair::~Repair() = default;

// ---------------------------------------------------------------- check

Status Repair::check(Findings* findings)
{
    *findings = Findings{};
    State& st = *state_;
    if (!QFileInfo(request_.databasePath).isFile())
        return failed(QStringLiteral("There is no database %1").arg(request_.databasePath));
    if (!QFileInfo(request_.examplePath).isFile())
        return failed(QStringLiteral("There is no example file %1; run Fix from the maintenance window to make it")
                          .arg(request_.examplePath));
    Status s;
    st.example.emplace(Database::open(request_.examplePath, Database::Mode::ReadOnly, &s));
    if (!s.ok())
        return failed(QStringLiteral("The example file %1 cannot be opened: %2").arg(request_.examplePath, s.driverText()));
    if (s = findTable(*st.example, request_.table, &st.exampleTable, &st.exampleCreate); !s.ok())
        return failed(QStringLiteral("The example file %1 cannot be read: %2").arg(request_.examplePath, s.driverText()));
    if (st.exampleTable.isEmpty())
        return failed(QStringLiteral("The example file %1 does not hold the file %2").arg(request_.examplePath, request_.table));
    QStringList exampleIndexNames, exampleColumns;
    if (s = readIndexes(*st.example, st.exampleTable, &exampleIndexNames, &st.exampleIndexes); !s.ok())
        return failed(QStringLiteral("The example file %1 cannot be read: %2").arg(request_.examplePath, s.driverText()));
    if (s = readColumns(*st.example, st.exampleTable, &exampleColumns); !s.ok())
        return failed(QStringLiteral("The example file %1 cannot be read: %2").arg(request_.examplePath, s.driverText()));

    st.db.emplace(Database::open(request_.databasePath, Database::Mode::ReadWrite, &s));
    if (!s.ok())
        return failed(QStringLiteral("The database %1 cannot be opened: %2").arg(request_.databasePath, s.driverText()));
    // Checking changes nothing, not even by moving the log into the database when the connection closes.
    sqlite3_db_config(st.db->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Cells that do not fit their page are damage to find, not values to copy.
    (void)run(*st.db, QStringLiteral("PRAGMA cell_size_check=ON"));
    if (s = findTable(*st.db, request_.table, &st.table, nullptr); !s.ok())
        return failed(QStringLiteral("The database's list of files cannot be read: %1").arg(s.driverText()));
    if (st.table.isEmpty())
        return failed(QStringLiteral("The database %1 holds no file %2").arg(request_.databasePath, request_.table));
    findings->table = st.table;

    // The file: its table and keys, then how its keys compare with the example's.
    findings->problems = integrityLines(*st.db, QStringLiteral("PRAGMA integrity_check(%1)").arg(quoted(st.table)));
    QStringList indexNames, indexSql, columns;
    if (s = readIndexes(*st.db, st.table, &indexNames, &indexSql); !s.ok())
        return failed(QStringLiteral("The database's list of files cannot be read: %1").arg(s.driverText()));
    if (QSet<QString>(indexSql.cbegin(), indexSql.cend()) !=
        QSet<QString>(st.exampleIndexes.cbegin(), st.exampleIndexes.cend()))
        findings->problems << QStringLiteral("The file's keys differ from those of its example file");
    if (!indexNames.isEmpty()) {
        Query count(*st.db, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(quoted(st.table), quoted(indexNames.first())));
        if (count.step() == SQLITE_ROW)
            findings->keyRecords = count.integer(0);
    }

    // The database as a whole; what the file's own check already said is not repeated.
    const QStringList whole = integrityLines(*st.db, QStringLiteral("PRAGMA integrity_check"));
    const QSet<QString> own(findings->problems.cbegin(), findings->problems.cend());
    for (const QString& line : whole)
        if (!own.contains(line))
            findings->elsewhere << line;
    findings->problems = shown(findings->problems);
    findings->elsewhere = shown(findings->elsewhere);

    // What a repair would copy: every column of the example the table has.
    if (s = readColumns(*st.db, st.table, &columns); !s.ok())
        return failed(QStringLiteral("The database's list of files cannot be read: %1").arg(s.driverText()));
    QSet<QString> have;
    for (const QString& c : std::as_const(columns))
        have.insert(c.toUpper());
    QSet<QString> exampleHas;
    st.copied.clear();
    for (const QString& c : std::as_const(exampleColumns)) {
        exampleHas.insert(c.toUpper());
        if (have.contains(c.toUpper()))
            (c.compare(QLatin1String("_id"), Qt::CaseInsensitive) == 0 ? st.copied.prepend(c) : st.copied.append(c));
    }
    QStringList lacking;
    for (const QString& c : std::as_const(columns))
        if (!exampleHas.contains(c.toUpper()))
            lacking << c;
    if (!have.contains(QStringLiteral("_ID")) || st.copied.isEmpty() || st.copied.first().toUpper() != QLatin1String("_ID"))
        findings->blocker = QStringLiteral("The table %1 is not a record file's table (it has no record identities)").arg(st.table);
    else if (!lacking.isEmpty())
        findings->blocker = QStringLiteral("The file holds fields its example file does not know (%1): bring the file up to "
                                           "date (Freshen) or make the example again before repairing it")
                                .arg(lacking.join(QStringLiteral(", ")));
    st.checked = true;
    st.damaged = findings->damaged();
    return Status::good();
}

// ---------------------------------------------------------------- repair

namespace {

// Copies the readable records of one table into another, by identity.
// Reads happen outside any write transaction of the damaged database: once a
// write transaction has met a damaged page, SQLite will not commit it.
class Salvage {
public:
    // `known`: the identities the file's keys know, sorted.
    Salvage(const Database& db, const QString& from, const Database& staging, const QString& into,
            const QStringList& columns, const std::vector<long long>& known)
        : db_(staging), columns_(columns), known_(known)
    {
        QStringList names, params;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            names << quoted(columns[i]);
            params << QStringLiteral("?%1").arg(i + 1);
        }
        // Read by the table's own order (its identities), never through a key that may be damaged.
        const QString read = QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE _id >= ?1 ORDER BY _id")
                                 .arg(names.join(u','), quoted(from));
        scan_ = std::make_unique<Query>(db, read);
        probe_ = std::make_unique<Query>(db, read + QStringLiteral(" LIMIT 1"));
        one_ = std::make_unique<Query>(db, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE _id = ?1")
                                               .arg(names.join(u','), quoted(from)));
        insert_ = std::make_unique<Query>(staging, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(quoted(into), names.join(u','), params.join(u',')));
    }

    Status ready() const
    {
        for (const Query* q : {scan_.get(), probe_.get(), one_.get(), insert_.get()})
            if (!q->ready())
                return q->failure();
        return Status::good();
    }

    // Reads the table from its first identity to its last, stepping over what cannot be read.
    Status scan(const std::function<void(long long id)>& onward)
    {
        long long from = kFirstId;
        for (;;) {
            scan_->reset();
            scan_->bind(1, from);
            int rc;
            while ((rc = scan_->step()) == SQLITE_ROW) {
                const long long id = sqlite3_column_int64(scan_->get(), 0);
                if (Status s = keep(scan_->get(), id); !s.ok())
                    return s;
                onward(id);
                if (id == kLastId)
                    return Status::good();
                from = id + 1;
            }
            if (rc == SQLITE_DONE)
                return Status::good();
            if (!unreadable(rc))
                return scan_->failure();
            scan_->reset();
            std::optional<long long> next;
            if (Status s = nextReadable(from, &next); !s.ok())
                return s;
            parts_.append({from, next ? *next - 1 : kLastId});
            if (!next)
                return Status::good();
            from = *next;
        }
    }

    // Reads one record by its identity: kept, not there, or unreadable.
    enum class One { Kept, Absent, Unreadable };
    Status fetch(long long id, One* result)
    {
        one_->reset();
        one_->bind(1, id);
        const int rc = one_->step();
        if (rc == SQLITE_ROW) {
            *result = One::Kept;
            const Status s = keep(one_->get(), id);
            one_->reset();
            return s;
        }
        const Status failure = one_->failure();
        one_->reset();
        if (rc == SQLITE_DONE) {
            *result = One::Absent;
            return Status::good();
        }
        if (!unreadable(rc))
            return failure;
        *result = One::Unreadable;
        return Status::good();
    }

    std::vector<long long>& kept() { return kept_; }
    std::vector<long long>& refused() { return refused_; }
    const QList<IdRange>& parts() const { return parts_; }

private:
    Status keep(sqlite3_stmt* row, long long id)
    {
        insert_->reset();
        for (int i = 0; i < int(columns_.size()); ++i)
            sqlite3_bind_value(insert_->get(), i + 1, sqlite3_column_value(row, i));
        const int rc = insert_->step();
        if (rc == SQLITE_DONE) {
            kept_.push_back(id);
            return Status::good();
        }
        // A record read whole but holding what no record can (a null in a
        // field): damage too, counted with the records that could not be read.
        if ((rc & 0xff) == SQLITE_CONSTRAINT && sqlite3_get_autocommit(db_.get()) == 0) {
            refused_.push_back(id);
            return Status::good();
        }
        return insert_->failure();
    }

    // True when the table can be read from `id` on (up to its first record at or after it, or its end).
    bool readableFrom(long long id, Status* failure)
    {
        probe_->bind(1, id);
        const int rc = probe_->step();
        if (!(rc == SQLITE_ROW || rc == SQLITE_DONE || unreadable(rc)))
            *failure = probe_->failure();
        // No cursor is left open on the damaged table: a write would have to save it.
        probe_->reset();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The smallest identity after `from` at which the table reads again;
    // nullopt when nothing after it reads. The identities the keys know are
    // tried first, in order; past them, steps that double, then halving the last step.
    Status nextReadable(long long from, std::optional<long long>* next)
    {
        using U = unsigned long long;
        Status failure;
        for (auto it = std::upper_bound(known_.begin(), known_.end(), from); it != known_.end(); ++it) {
            if (readableFrom(*it, &failure)) {
                *next = *it;
                return Status::good();
            }
            if (!failure.ok())
                return failure;
            from = *it;
        }
        U step = 1;
        // Identities start at 1: a search that began below them starts over at 0
        // rather than leaping over them from far below.
        long long bad = std::max(from, -1LL), good = 0;
        bool found = false;
        for (;;) {
            const U room = U(kLastId) - U(bad);  // exact: at most 2^64 - 1
            const long long probe = step >= room ? kLastId : (long long)(U(bad) + step);
            if (readableFrom(probe, &failure)) {
                good = probe;
                found = true;
                break;
            }
            if (!failure.ok())
                return failure;
            if (probe == kLastId)
                break;
            bad = probe;
            step = step > (U(1) << 62) ? step : step * 2;
        }
        if (!found) {
            next->reset();
            return Status::good();
        }
        while (U(good) - U(bad) > 1) {
            const long long mid = (long long)(U(bad) + (U(good) - U(bad)) / 2);
            if (readableFrom(mid, &failure))
                good = mid;
            else if (!failure.ok())
                return failure;
            else
                bad = mid;
        }
        *next = good;
        return Status::good();
    }

    const Database& db_;  // the staging database written to
    QStringList columns_;
    const std::vector<long long>& known_;
    std::unique_ptr<Query> scan_, probe_, one_, insert_;
    std::vector<long long> kept_;     // identities copied, in the order read
    std::vector<long long> refused_;  // identities read but not storable
    QList<IdRange> parts_;            // identity ranges that could not be read
};

// A write transaction that rolls back unless committed.
class Writing {
public:
    explicit Writing(Database& db) : db_(db) {}
    ~Writing()
    {
        if (open_)
            (void)db_.exec(QStringLiteral("ROLLBACK"));
    }
    Status begin()
    {
        Status s = db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        open_ = s.ok();
        return s;
    }
    Status commit()
    {
        Status s = db_.exec(QStringLiteral("COMMIT"));
        open_ = !s.ok() && sqlite3_get_autocommit(db_.get()) == 0;
        return s;
    }
    // False when SQLite itself has rolled the transaction back after a failure.
    bool alive() const { return sqlite3_get_autocommit(db_.get()) == 0; }

private:
    Database& db_;
    bool open_ = false;
};

}  // namespace

namespace {

Status attach(const Database& db, const QString& path)
{
    Query q(db, QStringLiteral("ATTACH DATABASE ?1 AS salvaged"));
    if (!q.ready())
        return q.failure();
    q.bind(1, path);
    return q.step() == SQLITE_DONE ? Status::good() : q.failure();
}

// Takes `table` and its keys off the database's list, in a transaction of its own
// or inside the caller's. Their pages are not read: the database's next
// rewrite leaves them out.
Status unlistInside(const Database& db, const QString& table)
{
    if (Status s = run(db, QStringLiteral("PRAGMA writable_schema=ON")); !s.ok())
        return s;
    Status s;
    {
        Query unlist(db, QStringLiteral("DELETE FROM main.sqlite_master WHERE tbl_name=?1 AND type IN ('table','index')"));
        if (unlist.ready()) {
            unlist.bind(1, table);
            s = unlist.step() == SQLITE_DONE ? Status::good() : unlist.failure();
        } else {
            s = unlist.failure();
        }
    }
    const Status reset = run(db, QStringLiteral("PRAGMA writable_schema=RESET"));
    return s.ok() ? reset : s;
}

Status unlist(Database& db, const QString& table)
{
    Writing writing(db);
    if (Status s = writing.begin(); !s.ok())
        return s;
    if (Status s = unlistInside(db, table); !s.ok())
        return s;
    return writing.commit();
}

// What the fresh table is made from.
struct Fresh {
    QString table;                // the damaged table's name, which the fresh one takes
    QString exampleTable;         // its name in the example file and the records' file
    QString create;               // the example's CREATE TABLE
    QStringList indexes;          // the example's CREATE INDEX statements
    QStringList columns;          // the columns copied
    const Database* example = nullptr;
};

// In one transaction: the damaged table off the list (when `listed`), the
// fresh table made, filled from the records kept, its keys built, its layout booked.
Status swapIn(Database& db, const Fresh& st, bool listed)
{
    Writing writing(db);
    if (Status s = writing.begin(); !s.ok())
        return s;
    if (listed)
        if (Status s = unlistInside(db, st.table); !s.ok())
            return s;
    if (Status s = run(db, st.create); !s.ok())
        return s;
    QStringList names;
    for (const QString& c : st.columns)
        names << quoted(c);
    if (Status s = run(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM salvaged.%3 ORDER BY _id")
                               .arg(quoted(st.table), names.join(u','), quoted(st.exampleTable)));
        !s.ok())
        return s;
    for (const QString& index : st.indexes)
        if (Status s = run(db, index); !s.ok())
            return s;
    std::optional<StoredLayout> booked;
    if (Status s = readStoredLayout(*st.example, st.exampleTable, &booked); !s.ok())
        return s;
    if (booked)
        if (Status s = writeStoredLayout(db, st.table, booked->version, booked->decl); !s.ok())
            return s;
    if (!writing.alive())
        return failed(QStringLiteral("the transaction was rolled back"));
    return writing.commit();
}

}  // namespace

Status Repair::repair(const Progress& progress, Outcome* outcome)
{
    *outcome = Outcome{};
    State& st = *state_;
    if (!st.checked || !st.damaged)
        return failed(QStringLiteral("Nothing to repair: the file was not found damaged"));
    auto tell = [&](const QString& step, int percent) {
        if (progress)
            progress(step, percent);
    };
    Database& db = *st.db;

    // Nobody may use the file while it is rebuilt.
    Status s;
    const QString lockPath = FileLock::lockFileIn(QFileInfo(request_.databasePath).absolutePath());
    const std::unique_ptr<FileLock> lock = FileLock::exclusive(lockPath, st.table, &s);
    if (!s.ok())
        return failed(s.is(Status::Kind::Locked)
                          ? QStringLiteral("The file %1 is open in Corvell. Close every window that uses it, on every "
                                           "workstation, and run Fix again")
                                .arg(st.table)
                          : QStringLiteral("The file %1 cannot be locked: %2").arg(st.table, s.driverText()));

    // The copies made here hold the business's records: readable as the data's own files are.
    (void)restrictNewFiles(QFileInfo(request_.databasePath).absolutePath());
    // The damaged database is kept as it is, whatever happens next.
    tell(QStringLiteral("Copying the damaged database"), 0);
    outcome->backupPath = backupPathFor(request_.databasePath);
    if (s = copyDatabase(request_.databasePath, outcome->backupPath); !s.ok())
        return failed(QStringLiteral("The damaged database could not be copied to %1 (%2); nothing was changed")
                          .arg(outcome->backupPath, s.driverText()));
    // From here on the database is written: its log goes back into it as usual.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    tell(QStringLiteral("Reading the keys"), 2);
    // Every identity a key still knows: records the table scan may have stepped over.
    QStringList indexNames, indexSql;
    if (s = readIndexes(db, st.table, &indexNames, &indexSql); !s.ok())
        return during(QStringLiteral("Reading the file's keys"), s);
    std::vector<long long> known;
    for (const QString& index : std::as_const(indexNames)) {
        Query ids(db, QStringLiteral("SELECT _id FROM %1 INDEXED BY %2").arg(quoted(st.table), quoted(index)));
        int rc = SQLITE_ERROR;
        while (ids.ready() && (rc = ids.step()) == SQLITE_ROW)
            known.push_back(ids.integer(0));
        if (rc == SQLITE_DONE)
            outcome->keysKnewRecords = true;
        else if (unreadable(rc) || !ids.ready())
            outcome->notes << QStringLiteral("The key %1 could be read only in part").arg(index);
        else
            return during(QStringLiteral("Reading the file's keys"), ids.failure());
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    outcome->keysKnewRecords = outcome->keysKnewRecords || !known.empty();

    // The records are gathered in a database of their own beside the data: kept
    // until the file is whole again, so that no step can lose them.
    const QString stagingPath = outcome->backupPath + QStringLiteral("-records");
    bool stagingKept = false;
    struct StagingFile {
        QString path;
        const bool* kept;
        ~StagingFile()
        {
            if (!*kept)
                QFile::remove(path);
        }
    } stagingFile{stagingPath, &stagingKept};
    std::optional<Database> staging;
    staging.emplace(Database::open(stagingPath, Database::Mode::ReadWriteCreate, &s));
    if (!s.ok())
        return during(QStringLiteral("Making the file for the records kept"), s);
    if (s = run(*staging, st.exampleCreate); !s.ok())
        return during(QStringLiteral("Making the fresh table from the example file"), s);

    tell(QStringLiteral("Copying the records"), 5);
    {
        Writing stagingWrite(*staging);
        if (s = stagingWrite.begin(); !s.ok())
            return during(QStringLiteral("Making the file for the records kept"), s);
        Salvage salvage(db, st.table, *staging, st.exampleTable, st.copied, known);
        if (s = salvage.ready(); !s.ok())
            return during(QStringLiteral("Reading the file"), s);
        const long long low = known.empty() ? 0 : known.front();
        const long long high = known.empty() ? 0 : known.back();
        int lastPercent = -1;
        s = salvage.scan([&](long long id) {
            if (high <= low)
                return;
            const int percent = 5 + int(70.0 * double(std::clamp(id, low, high) - low) / double(high - low));
            if (percent != lastPercent)
                tell(QStringLiteral("Copying the records"), lastPercent = percent);
        });
        if (!s.ok())
            return during(QStringLiteral("Copying the records"), s);
        // What the keys knew and the scan stepped over: read one by one.
        std::vector<long long> scanned = salvage.kept();
        scanned.insert(scanned.end(), salvage.refused().begin(), salvage.refused().end());
        std::sort(scanned.begin(), scanned.end());
        std::vector<long long> missed, lost;
        std::set_difference(known.begin(), known.end(), scanned.begin(), scanned.end(), std::back_inserter(missed));
        for (long long id : missed) {
            Salvage::One one = Salvage::One::Absent;
            if (s = salvage.fetch(id, &one); !s.ok())
                return during(QStringLiteral("Copying the records"), s);
            if (one == Salvage::One::Unreadable)
                lost.push_back(id);
        }
        lost.insert(lost.end(), salvage.refused().begin(), salvage.refused().end());
        std::sort(lost.begin(), lost.end());
        outcome->kept = (long long)salvage.kept().size();
        outcome->unreadable = (long long)lost.size();
        outcome->unreadableIds = runsOf(lost);
        outcome->unreadableParts = salvage.parts();
        if (s = stagingWrite.commit(); !s.ok())
            return during(QStringLiteral("Saving the records kept"), s);
    }
    // Whatever the records held, the file's unique keys must take them all.
    tell(QStringLiteral("Checking the records against the keys"), 76);
    for (const QString& index : std::as_const(st.exampleIndexes))
        if (s = run(*staging, index); !s.ok())
            return failed(QStringLiteral("The records kept do not fit the file's keys (%1); nothing was changed")
                              .arg(s.driverText()));
    staging.reset();

    // The fresh table takes the damaged one's place in one transaction. The
    // damaged table and its keys leave the database's list without being read
    // again (freeing their pages would walk the damaged ones); rewriting the
    // database afterwards gives their pages back.
    tell(QStringLiteral("Putting the fresh table in place"), 80);
    if (s = attach(db, stagingPath); !s.ok())
        return during(QStringLiteral("Reading the records kept"), s);
    const Fresh fresh{st.table, st.exampleTable, st.exampleCreate, st.exampleIndexes, st.copied, &*st.example};
    s = swapIn(db, fresh, /*listed=*/true);
    if (!s.ok() && unreadable(s.driverCode())) {
        // Making the fresh table moved a page that the damage reached: the
        // damaged table leaves first, the database is rewritten without its
        // pages, then the fresh table comes in. The records wait in their own
        // file meanwhile, and the file stays locked.
        stagingKept = true;
        outcome->notes << QStringLiteral("The damaged table was taken out before the fresh one came in; had this "
                                         "stopped half-way, its records would be in %1")
                              .arg(stagingPath);
        if (s = unlist(db, st.table); !s.ok())
            return during(QStringLiteral("Taking the damaged table out"), s);
        tell(QStringLiteral("Giving the damaged pages back"), 85);
        if (s = run(db, QStringLiteral("VACUUM")); !s.ok())
            return failed(QStringLiteral("The database could not be rewritten without the damaged table (%1). The file "
                                         "%2 is missing from it now; its records are kept in %3")
                              .arg(s.driverText(), st.table, stagingPath));
        if (s = swapIn(db, fresh, /*listed=*/false); !s.ok())
            return failed(QStringLiteral("The fresh table could not be put in place (%1). The file %2 is missing from "
                                         "the database now; its records are kept in %3")
                              .arg(s.driverText(), st.table, stagingPath));
        stagingKept = false;
        outcome->notes.removeLast();
    } else if (!s.ok()) {
        (void)run(db, QStringLiteral("DETACH DATABASE salvaged"));
        return during(QStringLiteral("Putting the fresh table in place"), s);
    }
    (void)run(db, QStringLiteral("DETACH DATABASE salvaged"));

    tell(QStringLiteral("Giving the damaged pages back"), 95);
    if (s = run(db, QStringLiteral("VACUUM")); !s.ok())
        outcome->notes << QStringLiteral("The damaged file's old pages could not be given back (%1): the records "
                                         "are safe, but their space stays taken")
                              .arg(s.driverText());
    (void)run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    tell(QStringLiteral("Checking the database"), 98);
    outcome->remaining = shown(integrityLines(db, QStringLiteral("PRAGMA integrity_check")));
    tell(QStringLiteral("Done"), 100);
    return Status::good();
}

}  // namespace corvell::datafix
