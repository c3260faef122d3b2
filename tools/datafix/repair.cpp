#include "repair.h"

#include "database_header.h"
#include "page_file.h"
#include "page_salvage.h"
#include "record_check.h"

#include "platform/data_permissions.h"
#include "platform/database_copy.h"
#include "platform/file_lock.h"
#include "platform/layout_book.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_error.h"
#include "platform/sqlite_reservations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>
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

// Whether a line of the whole database's check is about its free space and
// page map only, which rewriting the database makes anew without reading.
bool freeSpaceOnly(const QString& line)
{
    static const QRegularExpression neverUsed(QStringLiteral("^Page \\d+ is never used$"));
    return line.contains(QLatin1String("freelist"), Qt::CaseInsensitive) || neverUsed.match(line).hasMatch() ||
           line.contains(QLatin1String("ptrmap"), Qt::CaseInsensitive) ||
           line.contains(QLatin1String("ptr map"), Qt::CaseInsensitive);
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
    bool othersDamaged = false;  // another table or key of the database is damaged too
    QByteArray newHeader;  // the database's header made anew, when it is damaged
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
    st.exampleIndexes.clear();
    st.othersDamaged = false;
    if (s = readIndexes(*st.example, st.exampleTable, &exampleIndexNames, &st.exampleIndexes); !s.ok())
        return failed(QStringLiteral("The example file %1 cannot be read: %2").arg(request_.examplePath, s.driverText()));
    if (s = readColumns(*st.example, st.exampleTable, &exampleColumns); !s.ok())
        return failed(QStringLiteral("The example file %1 cannot be read: %2").arg(request_.examplePath, s.driverText()));

    // A database whose header is damaged cannot be read at all; a repair makes the header anew first.
    st.db.reset();
    st.newHeader.clear();
    const HeaderExam header = examineHeader(request_.databasePath, request_.table);
    if (header.state == HeaderExam::State::Lost)
        return failed(QStringLiteral("The database's header is damaged and %1: it cannot be repaired").arg(header.why));
    if (header.state == HeaderExam::State::Rebuilt) {
        st.newHeader = header.header;
        findings->table = request_.table;
        findings->problems << QStringLiteral("The database's header is damaged: nothing in the database can be read "
                                             "until it is made anew (its pages are %1 bytes)")
                                  .arg(header.pageSize);
        st.checked = true;
        st.damaged = true;
        return Status::good();
    }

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
        if (!own.contains(line)) {
            findings->elsewhere << line;
            st.othersDamaged = st.othersDamaged || !freeSpaceOnly(line);
        }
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

// The values of a record as SQLite binds them.
void bindValue(sqlite3_stmt* stmt, int at, const StoredValue& v)
{
    switch (v.kind) {
    case StoredValue::Kind::Null: sqlite3_bind_null(stmt, at); break;
    case StoredValue::Kind::Integer: sqlite3_bind_int64(stmt, at, v.integer); break;
    case StoredValue::Kind::Real: sqlite3_bind_double(stmt, at, v.real); break;
    case StoredValue::Kind::Text:
        sqlite3_bind_text(stmt, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case StoredValue::Kind::Blob:
        sqlite3_bind_blob(stmt, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

// The table's columns in the order its records hold them, with what each holds.
Status readColumnClasses(const Database& db, const QString& table, QStringList* names, std::vector<ColumnClass>* classes)
{
    Query q(db, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?1) ORDER BY cid"));
    if (!q.ready())
        return q.failure();
    q.bind(1, table);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        *names << q.text(0);
        const QString type = q.text(1);
        classes->push_back(q.integer(2) == 1 && type == QLatin1String("INTEGER") ? ColumnClass::Identity
                           : type.contains(QLatin1String("INT"))                   ? ColumnClass::Integer
                           : type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
                                   type.contains(QLatin1String("DOUB"))
                               ? ColumnClass::Real
                               : ColumnClass::Text);
    }
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// The root page of `table` and those of every other table and key.
Status readRoots(const Database& db, const QString& table, long long* root, std::vector<long long>* others)
{
    Query q(db, QStringLiteral("SELECT type, name, rootpage FROM sqlite_master WHERE rootpage > 0"));
    if (!q.ready())
        return q.failure();
    *root = 0;
    others->push_back(1);  // the database's own list
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (q.text(0) == QLatin1String("table") && q.text(1) == table)
            *root = q.integer(2);
        else
            others->push_back(q.integer(2));
    }
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// Asks the key `index` of the damaged table whether it holds a record's
// entry; only the key's own pages are read. An empty probe for a key on
// something other than columns.
Status keyProbe(const Database& db, const QString& table, const QString& index, const QStringList& columns,
                RecordCheck::KeyProbe* probe)
{
    std::vector<int> keyColumns;
    QStringList terms;
    Query info(db, QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
    if (!info.ready())
        return info.failure();
    info.bind(1, index);
    int rc;
    while ((rc = info.step()) == SQLITE_ROW) {
        const QString name = info.text(0);
        const auto at = std::find_if(columns.begin(), columns.end(),
                                     [&](const QString& c) { return c.compare(name, Qt::CaseInsensitive) == 0; });
        if (name.isEmpty() || at == columns.end())
            return Status::good();
        keyColumns.push_back(int(at - columns.begin()));
        terms << QStringLiteral("%1 = ?%2").arg(quoted(name)).arg(terms.size() + 1);
    }
    if (rc != SQLITE_DONE)
        return unreadable(rc) ? Status::good() : info.failure();
    terms << QStringLiteral("_id = ?%1").arg(terms.size() + 1);
    auto q = std::make_shared<Query>(db, QStringLiteral("SELECT 1 FROM %1 INDEXED BY %2 WHERE %3")
                                             .arg(quoted(table), quoted(index), terms.join(QStringLiteral(" AND "))));
    if (!q->ready())
        return Status::good();
    *probe = [q, keyColumns](const PageRecord& r) -> std::optional<bool> {
        q->reset();
        for (size_t i = 0; i < keyColumns.size(); ++i)
            bindValue(q->get(), int(i + 1), r.values[size_t(keyColumns[i])]);
        sqlite3_bind_int64(q->get(), int(keyColumns.size() + 1), r.id);
        const int rc = q->step();
        q->reset();
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        return std::nullopt;
    };
    return Status::good();
}

// A new database file beside the data, made with the data's permissions.
Status createBeside(const QString& path, std::optional<Database>* db)
{
    if (Status s = createPrivateFile(path, QFileInfo(path).absolutePath()); !s.ok())
        return s;
    Status s;
    db->emplace(Database::open(path, Database::Mode::ReadWriteCreate, &s));
    return s;
}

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
    // A booking of a record that was not kept would meet the next record given its identity.
    if (Status s = SqliteReservations::endOrphans(db, st.table); !s.ok())
        return s;
    if (!writing.alive())
        return failed(QStringLiteral("the transaction was rolled back"));
    return writing.commit();
}

// A row of the database's list for a table or one of its keys.
struct SchemaRow {
    QString type, name, tableName, sql;
    long long rootPage = 0;
};

Status readSchemaRows(const Database& db, const QString& table, std::vector<SchemaRow>* rows)
{
    Query q(db, QStringLiteral("SELECT type, name, tbl_name, rootpage, sql FROM main.sqlite_master "
                               "WHERE tbl_name=?1 AND type IN ('table','index')"));
    if (!q.ready())
        return q.failure();
    q.bind(1, table);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        rows->push_back({q.text(0), q.text(1), q.text(2), q.text(4), q.integer(3)});
    return rc == SQLITE_DONE ? Status::good() : q.failure();
}

// Puts rows read by readSchemaRows() back on the list, in one transaction.
Status relist(Database& db, const std::vector<SchemaRow>& rows)
{
    Writing writing(db);
    if (Status s = writing.begin(); !s.ok())
        return s;
    if (Status s = run(db, QStringLiteral("PRAGMA writable_schema=ON")); !s.ok())
        return s;
    Status s;
    {
        Query put(db, QStringLiteral("INSERT INTO main.sqlite_master (type, name, tbl_name, rootpage, sql) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5)"));
        for (const SchemaRow& row : rows) {
            if (!put.ready() || !s.ok())
                break;
            put.reset();
            put.bind(1, row.type);
            put.bind(2, row.name);
            put.bind(3, row.tableName);
            put.bind(4, row.rootPage);
            put.bind(5, row.sql);
            s = put.step() == SQLITE_DONE ? Status::good() : put.failure();
        }
        if (!put.ready())
            s = put.failure();
    }
    const Status reset = run(db, QStringLiteral("PRAGMA writable_schema=RESET"));
    if (!s.ok())
        return s;
    if (!reset.ok())
        return reset;
    return writing.commit();
}

// Whether the disk holding `database` has room for a rewrite of it (the
// rewrite writes the whole database once more, then its log).
bool roomToRewrite(const QString& database)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(QFileInfo(database).absolutePath()).constData(), &fs) != 0)
        return true;  // unknown: the rewrite itself will say
    const unsigned long long room = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return room / 2 >= static_cast<unsigned long long>(QFileInfo(database).size());
}

// The records set aside, in a database beside the data: the table's own
// columns without their rules (what they hold may break them), with why.
Status keepAside(const QString& path, const QString& table, const QStringList& columns,
                 const std::vector<ColumnClass>& classes, const std::vector<PageRecord>& records)
{
    std::optional<Database> aside;
    if (Status s = createBeside(path, &aside); !s.ok())
        return s;
    QStringList names{QStringLiteral("_id")}, params{QStringLiteral("?1")};
    std::vector<int> at;
    for (int i = 0; i < columns.size(); ++i) {
        if (classes[size_t(i)] == ColumnClass::Identity)
            continue;
        names << quoted(columns[i]);
        at.push_back(i);
        params << QStringLiteral("?%1").arg(params.size() + 1);
    }
    names << QStringLiteral("\"_why\"");
    params << QStringLiteral("?%1").arg(params.size() + 1);
    if (Status s = run(*aside, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), names.join(u','))); !s.ok())
        return s;
    Writing writing(*aside);
    if (Status s = writing.begin(); !s.ok())
        return s;
    Query insert(*aside, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(table), names.join(u','), params.join(u',')));
    if (!insert.ready())
        return insert.failure();
    for (const PageRecord& r : records) {
        insert.reset();
        sqlite3_bind_int64(insert.get(), 1, r.id);
        for (size_t i = 0; i < at.size(); ++i)
            bindValue(insert.get(), int(i + 2), r.values[size_t(at[i])]);
        insert.bind(int(at.size() + 2), r.doubt);
        if (insert.step() != SQLITE_DONE)
            return insert.failure();
    }
    return writing.commit();
}

}  // namespace

namespace {

// The file's exclusive lock, made with the data directory's rule.
Status lockFile(const QString& dataDir, const QString& table, std::unique_ptr<FileLock>* lock)
{
    const QString lockPath = FileLock::lockFileIn(dataDir);
    (void)createPrivateFile(lockPath, dataDir);
    Status s;
    *lock = FileLock::exclusive(lockPath, table, &s);
    if (s.ok())
        return s;
    return failed(s.is(Status::Kind::Locked)
                      ? QStringLiteral("The file %1 is open in Corvell. Close every window that uses it, on every "
                                       "workstation, and run Fix again")
                            .arg(table)
                      : QStringLiteral("The file %1 cannot be locked: %2").arg(table, s.driverText()));
}

// A byte-for-byte copy of `from` at `to`, made with the data directory's
// rule; written under a temporary name and renamed when whole.
Status copyBytes(const QString& from, const QString& to)
{
    const QString partial = to + QStringLiteral(".partial");
    QFile::remove(partial);
    if (Status s = createPrivateFile(partial, QFileInfo(to).absolutePath()); !s.ok())
        return s;
    QFile in(from), out(partial);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (ok && QFile::rename(partial, to))
        return Status::good();
    QFile::remove(partial);
    return failed(QStringLiteral("%1 could not be copied to %2").arg(from, to));
}

Status writeHeader(const QString& database, const QByteArray& header)
{
    QFile f(database);
    if (!f.open(QIODevice::ReadWrite) || f.write(header) != header.size() || !f.flush() || ::fsync(f.handle()) != 0)
        return failed(QStringLiteral("The header of %1 could not be written: %2").arg(database, f.errorString()));
    return Status::good();
}

}  // namespace

Status Repair::repairHeader(const Progress& progress, Outcome* outcome)
{
    State& st = *state_;
    const QString dataDir = QFileInfo(request_.databasePath).absolutePath();
    (void)restrictNewFiles(dataDir);
    std::unique_ptr<FileLock> lock;
    if (Status s = lockFile(dataDir, request_.table, &lock); !s.ok())
        return s;
    if (progress)
        progress(QStringLiteral("Copying the damaged database"), 0);
    // The engine cannot copy what it cannot read: the file is copied as it
    // lies, with its log when it has one, which belongs to it.
    const QString asItWas = backupPathFor(request_.databasePath);
    const QString log = request_.databasePath + QStringLiteral("-wal");
    Status s = copyBytes(request_.databasePath, asItWas);
    if (s.ok() && QFileInfo(log).size() > 0)
        s = copyBytes(log, asItWas + QStringLiteral("-wal"));
    if (!s.ok())
        return failed(QStringLiteral("The damaged database could not be copied (%1); nothing was changed").arg(s.driverText()));
    QFile old(request_.databasePath);
    const QByteArray oldHeader = old.open(QIODevice::ReadOnly) ? old.read(st.newHeader.size()) : QByteArray();
    old.close();
    if (s = writeHeader(request_.databasePath, st.newHeader); !s.ok())
        return s;
    const QString note = QStringLiteral("The database's header was damaged and has been made anew; the database as "
                                        "it was is in %1")
                             .arg(asItWas);

    // The database reads again: the file itself is checked, and repaired when damaged.
    Findings findings;
    if (s = check(&findings); !s.ok()) {
        st.db.reset();
        (void)writeHeader(request_.databasePath, oldHeader);
        return failed(QStringLiteral("The database's header was made anew, but the database still cannot be read (%1); "
                                     "its header was put back as it was. Nothing was changed")
                          .arg(s.driverText()));
    }
    if (findings.damaged() && !findings.blocker.isEmpty())
        return failed(QStringLiteral("%1. The file %2 is not repaired: %3").arg(note, st.table, findings.blocker));
    if (findings.damaged()) {
        lock.reset();  // the repair of the table takes it again
        s = repair(progress, outcome);
        outcome->notes.prepend(note);
        if (!s.ok())
            return failed(QStringLiteral("%1. The file %2 is not repaired: %3").arg(note, st.table, s.driverText()));
        return s;
    }
    *outcome = Outcome{};
    outcome->backupPath = asItWas;
    outcome->notes << note;
    Database& db = *st.db;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // The pages the lost free list held are given back by rewriting the database.
    if (!findings.elsewhere.isEmpty() && !st.othersDamaged) {
        if (progress)
            progress(QStringLiteral("Giving the free pages back"), 80);
        if (s = run(db, QStringLiteral("VACUUM")); !s.ok())
            outcome->notes << QStringLiteral("The free pages could not be given back (%1)").arg(s.driverText());
    }
    Query count(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(st.table)));
    if (count.step() == SQLITE_ROW)
        outcome->kept = count.integer(0);
    (void)run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    outcome->remaining = shown(integrityLines(db, QStringLiteral("PRAGMA integrity_check")));
    if (progress)
        progress(QStringLiteral("Done"), 100);
    return Status::good();
}

Status Repair::repair(const Progress& progress, Outcome* outcome)
{
    *outcome = Outcome{};
    State& st = *state_;
    if (!st.checked || !st.damaged)
        return failed(QStringLiteral("Nothing to repair: the file was not found damaged"));
    if (!st.newHeader.isEmpty())
        return repairHeader(progress, outcome);
    auto tell = [&](const QString& step, int percent) {
        if (progress)
            progress(step, percent);
    };
    Database& db = *st.db;

    // Every file made from here on (the lock, the copies, their logs) is the
    // data's own: readable as the data directory's rule allows, before the first is made.
    const QString dataDir = QFileInfo(request_.databasePath).absolutePath();
    (void)restrictNewFiles(dataDir);

    // Nobody may use the file while it is rebuilt.
    std::unique_ptr<FileLock> lock;
    Status s = lockFile(dataDir, st.table, &lock);
    if (!s.ok())
        return s;

    // The damaged database is kept as it is, whatever happens next.
    tell(QStringLiteral("Copying the damaged database"), 0);
    outcome->backupPath = backupPathFor(request_.databasePath);
    if (s = copyDatabase(request_.databasePath, outcome->backupPath); !s.ok())
        return failed(QStringLiteral("The damaged database could not be copied to %1 (%2); nothing was changed")
                          .arg(outcome->backupPath, s.driverText()));
    // From here on the database is written: its log goes back into it as usual.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    tell(QStringLiteral("Reading the keys"), 2);
    // Every identity a key still knows: records whose pages are lost are named by them.
    QStringList indexNames, indexSql;
    if (s = readIndexes(db, st.table, &indexNames, &indexSql); !s.ok())
        return during(QStringLiteral("Reading the file's keys"), s);
    std::vector<long long> known;
    QStringList wholeKeys;  // the keys read to their end, which vouch for the records they hold
    for (const QString& index : std::as_const(indexNames)) {
        Query ids(db, QStringLiteral("SELECT _id FROM %1 INDEXED BY %2").arg(quoted(st.table), quoted(index)));
        int rc = SQLITE_ERROR;
        while (ids.ready() && (rc = ids.step()) == SQLITE_ROW)
            known.push_back(ids.integer(0));
        if (rc == SQLITE_DONE) {
            outcome->keysKnewRecords = true;
            wholeKeys << index;
        } else if (unreadable(rc) || !ids.ready()) {
            outcome->notes << QStringLiteral("The key %1 could be read only in part").arg(index);
        } else {
            return during(QStringLiteral("Reading the file's keys"), ids.failure());
        }
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    outcome->keysKnewRecords = outcome->keysKnewRecords || !known.empty();

    // The records are read from the copy's pages, not through the table's
    // tree: a damaged page above the leaves loses none of them.
    tell(QStringLiteral("Reading the records"), 10);
    QStringList columns;
    std::vector<ColumnClass> classes;
    if (s = readColumnClasses(db, st.table, &columns, &classes); !s.ok())
        return during(QStringLiteral("Reading the file's fields"), s);
    long long root = 0;
    std::vector<long long> otherRoots;
    if (s = readRoots(db, st.table, &root, &otherRoots); !s.ok())
        return during(QStringLiteral("Reading the database's list of files"), s);
    QString why;
    const std::optional<PageFile> pages = PageFile::open(outcome->backupPath, &why);
    if (!pages)
        return failed(QStringLiteral("The copy %1 cannot be read (%2); nothing was changed").arg(outcome->backupPath, why));
    // Each record is checked against the file's layout and against every key
    // that could be read whole.
    std::optional<StoredLayout> booked;
    std::optional<FileDecl> layout;
    if (readStoredLayout(*st.example, st.exampleTable, &booked).ok() && booked)
        layout = booked->decl;
    RecordCheck check(columns, layout);
    for (const QString& index : std::as_const(wholeKeys)) {
        RecordCheck::KeyProbe probe;
        if (s = keyProbe(db, st.table, index, columns, &probe); !s.ok())
            return during(QStringLiteral("Reading the file's keys"), s);
        if (probe)
            check.addKey(index, std::move(probe));
    }
    std::vector<int> copiedAt;  // per column copied, its place in the records
    for (const QString& c : std::as_const(st.copied))
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(c, Qt::CaseInsensitive) == 0) {
                copiedAt.push_back(i);
                break;
            }
    if (copiedAt.size() != size_t(st.copied.size()) || copiedAt.empty() || classes[size_t(copiedAt.front())] != ColumnClass::Identity)
        return failed(QStringLiteral("The table %1 does not keep its records' identities as the example file does; "
                                     "nothing was changed").arg(st.table));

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
    if (s = createBeside(stagingPath, &staging); !s.ok())
        return during(QStringLiteral("Making the file for the records kept"), s);
    if (s = run(*staging, st.exampleCreate); !s.ok())
        return during(QStringLiteral("Making the fresh table from the example file"), s);
    // The keys come first: a record whose unique key another record already has is set aside.
    for (const QString& index : std::as_const(st.exampleIndexes))
        if (s = run(*staging, index); !s.ok())
            return during(QStringLiteral("Making the fresh table's keys"), s);
    std::vector<PageRecord> aside;
    std::vector<long long> kept;
    PageSalvageResult salvaged;
    {
        Writing stagingWrite(*staging);
        if (s = stagingWrite.begin(); !s.ok())
            return during(QStringLiteral("Making the file for the records kept"), s);
        QStringList names, params;
        for (qsizetype i = 0; i < st.copied.size(); ++i) {
            names << quoted(st.copied[i]);
            params << QStringLiteral("?%1").arg(i + 1);
        }
        Query insert(*staging, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(st.exampleTable), names.join(u','), params.join(u',')));
        if (!insert.ready())
            return during(QStringLiteral("Copying the records"), insert.failure());
        const long long pageCount = std::max(1LL, pages->pageCount());
        int lastPercent = -1;
        auto take = [&](PageRecord&& r) -> Status {
            if (r.doubt.isEmpty())
                r.doubt = check.doubt(r);
            if (!r.doubt.isEmpty()) {
                aside.push_back(std::move(r));
                return Status::good();
            }
            insert.reset();
            sqlite3_bind_int64(insert.get(), 1, r.id);
            for (size_t i = 1; i < copiedAt.size(); ++i)
                bindValue(insert.get(), int(i + 1), r.values[size_t(copiedAt[i])]);
            const int rc = insert.step();
            if (rc == SQLITE_DONE) {
                kept.push_back(r.id);
                const int percent = 10 + int(60.0 * double(kept.size()) / double(pageCount * 4));
                if (percent != lastPercent && percent < 70)
                    tell(QStringLiteral("Copying the records"), lastPercent = percent);
                return Status::good();
            }
            if ((rc & 0xff) == SQLITE_CONSTRAINT && stagingWrite.alive()) {
                r.doubt = QStringLiteral("a unique key of it is another record's, or it lacks a value");
                aside.push_back(std::move(r));
                return Status::good();
            }
            return insert.failure();
        };
        if (s = salvagePages(*pages, root, otherRoots, classes, take, &salvaged); !s.ok())
            return during(QStringLiteral("Copying the records"), s);
        if (s = stagingWrite.commit(); !s.ok())
            return during(QStringLiteral("Saving the records kept"), s);
    }
    staging.reset();

    // Every record the keys or the table knew and the result lacks is named.
    std::sort(aside.begin(), aside.end(), [](const PageRecord& a, const PageRecord& b) { return a.id < b.id; });
    std::set<long long> lacking(known.begin(), known.end());
    lacking.insert(salvaged.unreadable.begin(), salvaged.unreadable.end());
    for (long long id : kept)
        lacking.erase(id);
    std::vector<long long> asideIds;
    for (const PageRecord& r : aside) {
        asideIds.push_back(r.id);
        lacking.erase(r.id);
    }
    const std::vector<long long> lost(lacking.begin(), lacking.end());
    outcome->kept = (long long)kept.size();
    outcome->unreadable = (long long)lost.size();
    outcome->unreadableIds = runsOf(lost);
    outcome->unreadableParts = salvaged.unreadableParts;

    // Records that do not fit the file are kept apart, for a person to look at.
    if (!aside.empty()) {
        tell(QStringLiteral("Keeping the records set aside"), 75);
        outcome->setAsidePath = outcome->backupPath + QStringLiteral("-set-aside");
        if (s = keepAside(outcome->setAsidePath, st.exampleTable, columns, classes, aside); !s.ok())
            return during(QStringLiteral("Keeping the records set aside"), s);
        outcome->setAside = (long long)aside.size();
        std::vector<long long> ids = asideIds;
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        outcome->setAsideIds = runsOf(ids);
    }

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
        // file meanwhile, and the file stays locked. A rewrite that cannot
        // succeed is not begun, and one that fails puts the damaged table back.
        stagingKept = true;
        if (st.othersDamaged)
            return failed(QStringLiteral("The fresh table can be put in place only by rewriting the database, which "
                                         "the damage of other files prevents. Nothing was changed; the records "
                                         "that could be read are in %1")
                              .arg(stagingPath));
        if (!roomToRewrite(request_.databasePath))
            return failed(QStringLiteral("The fresh table can be put in place only by rewriting the database, and "
                                         "the disk has no room for it. Nothing was changed; the records that could "
                                         "be read are in %1")
                              .arg(stagingPath));
        std::vector<SchemaRow> listed;
        if (s = readSchemaRows(db, st.table, &listed); !s.ok())
            return during(QStringLiteral("Reading the database's list of files"), s);
        if (s = unlist(db, st.table); !s.ok())
            return during(QStringLiteral("Taking the damaged table out"), s);
        outcome->notes << QStringLiteral("The damaged table was taken out before the fresh one came in; had this "
                                         "stopped half-way, its records would be in %1")
                              .arg(stagingPath);
        tell(QStringLiteral("Giving the damaged pages back"), 85);
        if (s = run(db, QStringLiteral("VACUUM")); !s.ok()) {
            if (const Status back = relist(db, listed); back.ok())
                return failed(QStringLiteral("The database could not be rewritten without the damaged table (%1); "
                                             "the damaged table was put back as it was. Nothing was changed; the "
                                             "records that could be read are in %2")
                                  .arg(s.driverText(), stagingPath));
            return failed(QStringLiteral("The database could not be rewritten without the damaged table (%1). The file "
                                         "%2 is missing from it now; its records are kept in %3")
                              .arg(s.driverText(), st.table, stagingPath));
        }
        // The damaged pages are gone now: the fresh table is the only way back.
        if (s = swapIn(db, fresh, /*listed=*/false); !s.ok())
            s = swapIn(db, fresh, /*listed=*/false);
        if (!s.ok())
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
