#include "sqlite_connection.h"

#include "platform/moved_database.h"

#include "platform/case_fold.h"
#include "platform/sql_text.h"
#include "platform/sqlite_maintenance.h"
#include "platform/sqlite_reservations.h"
#include "platform/sqlite_statement.h"
#include "platform/transaction.h"

#include <QDir>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace corvell {

namespace {

using sqlite::Statement;

// Layout column `c` of `record` from statement column `sc`, by its storage
// class. With `stored` a fresh record is read (every cell unread): a blank
// number is not written, as the cell reads so anyway, and a text that is not
// blank is added to `stored`, for the caller to store as the row's last step.
void readCell(const Statement& stmt, const RecordLayout& layout, int c, int sc, RecordBuffer* record,
              std::vector<RecordBuffer::StoredText>* stored = nullptr)
{
    const FieldType t = layout.field(layout.column(c).field).type;
    if (isText(t)) {
        if (!stored)
            record->setText(c, stmt.text(sc));
        else if (const QByteArrayView text = stmt.utf8(sc); !text.isEmpty())
            stored->emplace_back(c, text);
    } else if (t == FieldType::Real) {
        const double d = stmt.real(sc);
        if (!stored || d != 0 || std::signbit(d))
            record->setCell(c, d);
    } else {
        const long long n = stmt.integer(sc);
        if (!stored || n != 0)
            record->setCell(c, qlonglong(n));
    }
}

// A whole record; with `stored` (emptied first) into a fresh one, as readCell() reads.
void readRow(const Statement& stmt, const RecordLayout& layout, RecordBuffer* record, RowRef* ref,
             std::vector<RecordBuffer::StoredText>* stored = nullptr)
{
    if (ref) {
        ref->id = stmt.integer(0);
        ref->version = stmt.integer(1);
    }
    if (!record)
        return;
    if (stored)
        stored->clear();
    for (int c = 0; c < layout.columnCount(); ++c)
        readCell(stmt, layout, c, c + 2, record, stored);
    const int first = layout.columnCount() + 2;
    for (int m = 0; m < layout.memoCount(); ++m) {
        QString text = stmt.text(first + m);
        if (!stored || !text.isEmpty())
            record->setMemo(m, text);
    }
    if (stored) {
        [[maybe_unused]] const bool fresh = record->setStoredTexts(*stored);  // a fresh record takes them
        Q_ASSERT(fresh);
    }
}

// The cells of `columns` from a narrow row (_id, _ver, then those columns)
// into a fresh record; `stored` is room for its texts.
void readCells(const Statement& stmt, const RecordLayout& layout, const std::vector<int>& columns, RecordBuffer* record,
               std::vector<RecordBuffer::StoredText>* stored)
{
    stored->clear();
    int sc = 2;
    for (int c : columns)
        readCell(stmt, layout, c, sc++, record, stored);
    [[maybe_unused]] const bool fresh = record->setStoredTexts(*stored);  // a fresh record takes them
    Q_ASSERT(fresh);
}

// foldCase() as an SQL function, for sorts on text columns without a fold
// column. Registered on every connection of ours; never part of a schema.
void foldFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, values[0]);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const int bytes = sqlite3_value_bytes(values[0]);
    // A header sort folds every value of the file: plain ASCII text, by far the
    // most common, folds by lowering its capitals, without decoding it.
    char ascii[256];
    if (bytes <= int(sizeof ascii)) {
        bool plain = true;
        bool capitals = false;
        for (int i = 0; i < bytes && plain; ++i) {
            const char c = text[i];
            plain = (unsigned char)c < 0x80;
            capitals = capitals || (c >= 'A' && c <= 'Z');
            ascii[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (plain) {
            if (capitals)
                sqlite3_result_text(context, ascii, bytes, SQLITE_TRANSIENT);
            else
                sqlite3_result_value(context, values[0]);
            return;
        }
    }
    const QByteArray folded = foldCase(QString::fromUtf8(text, bytes)).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// A REAL money amount as the cents it stands for, by the rule amounts are
// stored and read by (Decimal::fromDouble: half away from zero from the
// double's shortest text), so a sum of cents is exact. Not a number, infinity
// or an amount beyond 10^16 is an error: the sum is not taken.
void centsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const double value = sqlite3_value_double(values[0]);
    if (std::fabs(value) < 1e12) {
        // A stored amount is the nearest double of its cents, far from a half
        // cent; there the double's own rounding gives the same cents at once.
        const double scaled = value * 100;
        const double whole = std::floor(scaled);
        if (scaled - whole < 0.25 || scaled - whole > 0.75) {
            sqlite3_result_int64(context, sqlite3_int64(scaled - whole < 0.5 ? whole : whole + 1));
            return;
        }
    }
    const std::optional<Decimal> cents = Decimal::fromDouble(value, 2);
    if (!cents || !cents->fits(18, 2)) {
        sqlite3_result_error(context, "a money amount that is not a number or too large", -1);
        return;
    }
    sqlite3_result_int64(context, cents->unitsAt(2));
}

}  // namespace

void SqliteConnection::addFunctions(const sqlite::Database& db)
{
    sqlite3_create_function_v2(db.get(), sql::kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &foldFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db.get(), sql::kCentsFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &centsFunction, nullptr, nullptr, nullptr);
}

KeyPosition keyPosition(const RecordBuffer& record, int key, long long id)
{
    KeyPosition p;
    p.id = id;
    if (key >= 0)
        for (int column : record.layout().key(key).columns)
            p.values.push_back(record.cell(column));
    return p;
}

std::vector<int> narrowColumns(const RecordLayout& layout, std::vector<int> columns, int key)
{
    if (key >= 0)
        columns.insert(columns.end(), layout.key(key).columns.begin(), layout.key(key).columns.end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& dataDir, Status* status)
{
    const QString path = QDir(dataDir).absoluteFilePath(QString::fromLatin1(kDatabaseName));
    sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadWriteCreate, status);
    if (!db.isOpen())  // write access refused: an existing database may still be read
        db = sqlite::Database::open(path, sqlite::Database::Mode::ReadOnly, status);
    if (!db.isOpen())
        return nullptr;
    db.setBusyTimeout(kBusyTimeoutMs);
    // Data that went to a server is worked on there, never here as well.
    QString movedPlace;
    if (Status s = movedTo(db, &movedPlace); !s.ok() || !movedPlace.isEmpty()) {
        *status = s.ok() ? movedRefusal(movedPlace) : s;
        return nullptr;
    }
    addFunctions(db);
    std::unique_ptr<SqliteConnection> c(new SqliteConnection(std::move(db), QDir(dataDir).absolutePath()));
    if (!c->readOnly_) {
        // A new database gives freed pages back to the file system when a file is
        // packed; the setting only takes on a database without tables. Setting it
        // again rewrites the database header in a write transaction (a synced
        // commit that waits for any writer), so it is set only where it is not.
        bool incremental = false;
        {
            Statement mode(c->db_, QStringLiteral("PRAGMA auto_vacuum"));
            incremental = mode.ready() && mode.step() == SQLITE_ROW && mode.integer(0) == 2;
        }
        if (!incremental)
            (void)c->exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
        // WAL lets readers and one writer work at once.
        (void)c->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // FULL sync keeps every saved record.
    (void)c->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    (void)c->exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    *status = Status::good();
    return c;
}

SqliteConnection::SqliteConnection(sqlite::Database db, QString dataDir)
    : db_(std::move(db)), dataDir_(std::move(dataDir)), readOnly_(db_.readOnly()),
      maintenance_(std::make_unique<SqliteMaintenance>(db_, *this)),
      reservations_(std::make_unique<SqliteReservations>(db_, dataDir_))
{
}

SqliteConnection::~SqliteConnection()
{
    if (depth_ > 0)
        (void)db_.exec(QStringLiteral("ROLLBACK"));
    statements_.clear();  // finalized before the database closes
    reservations_.reset();
}

QString SqliteConnection::databasePath() const { return QDir(dataDir_).filePath(QString::fromLatin1(kDatabaseName)); }

QStringList SqliteConnection::schema(const RecordLayout& layout) { return sql::schema(layout); }

StorageMaintenance& SqliteConnection::maintenance() { return *maintenance_; }

Status SqliteConnection::exec(const QString& sql) { return db_.exec(sql); }

void SqliteConnection::forgetStatements()
{
    pages_.clear();
    statements_.clear();
    layouts_.clear();
    keysChecked_.clear();
}

Statement* SqliteConnection::statement(const QString& op, const std::function<QString()>& sql, Status* status)
{
    if (const auto it = statements_.constFind(op); it != statements_.cend())
        return it->get();
    auto s = std::make_shared<Statement>(db_, sql(), true);
    if (!s->ready()) {
        *status = s->status();
        return nullptr;
    }
    statements_.insert(op, s);
    return s.get();
}

Statement* SqliteConnection::statement(const RecordLayout& layout, const QString& op, const std::function<QString()>& sql,
                                       Status* status)
{
    const QString key = QString::number(quintptr(&layout), 16) + u':' + op;
    if (const auto it = statements_.constFind(key); it != statements_.cend())
        return it->get();
    Statement* s = statement(key, sql, status);
    if (s && !layouts_.contains(&layout))
        layouts_.insert(&layout, layout.shared_from_this());
    return s;
}

Statement* SqliteConnection::pageStatement(const RecordLayout& layout, int columns, int key, int dir, int range,
                                           bool inclusive, const std::function<QString()>& sql, Status* status)
{
    const PageKey k{&layout, columns, key, dir, range, inclusive};
    if (const auto it = pages_.find(k); it != pages_.end())
        return it->second.get();
    auto s = std::make_shared<Statement>(db_, sql(), true);
    if (!s->ready()) {
        *status = s->status();
        return nullptr;
    }
    if (!layouts_.contains(&layout))
        layouts_.insert(&layout, layout.shared_from_this());
    return (pages_[k] = std::move(s)).get();
}


QString SqliteConnection::lockPath() const
{
    return FileLock::lockFileIn(dataDir_);
}

Status SqliteConnection::tableExists(const RecordLayout& layout, bool* exists)
{
    Status s;
    Statement* stmt = statement(QStringLiteral("exists"), [] { return sql::tableExists(); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    stmt->bind(1, layout.tableName());
    const int rc = stmt->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return stmt->failure();
    *exists = rc == SQLITE_ROW;
    return Status::good();
}

Status SqliteConnection::createTable(const RecordLayout& layout)
{
    if (readOnly_)
        return Status::make(Status::Kind::ReadOnly, SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    Transaction t(*this);
    if (Status s = t.begin(); !s.ok())
        return s;
    bool exists = false;
    if (Status s = tableExists(layout, &exists); !s.ok())
        return s;
    if (!exists)  // another context may have created it meanwhile
        for (const QString& sql : sql::schema(layout))
            if (Status s = exec(sql); !s.ok())
                return s;
    return t.commit();
}

Status SqliteConnection::checkKeys(const RecordLayout& layout)
{
    if (keysChecked_.contains(layout.tableName()))
        return Status::good();
    QSet<QString> expected;
    for (const sql::IndexSql& index : sql::indexes(layout))
        expected.insert(index.sql);
    Status s;
    Statement* stmt = statement(QStringLiteral("indexes"), [] { return sql::indexesOf(); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    stmt->bind(1, layout.tableName());
    QSet<QString> found;
    int rc;
    while ((rc = stmt->step()) == SQLITE_ROW)
        found.insert(stmt->text(0));
    if (rc != SQLITE_DONE)
        return stmt->failure();
    if (found != expected)
        return Status::make(Status::Kind::DamagedKeys, 0, QStringLiteral("The keys differ from the file's declaration"));
    keysChecked_.insert(layout.tableName());
    return Status::good();
}

Status SqliteConnection::rebuildKeys(const RecordLayout& layout) { return maintenance_->rebuildKeys(layout, {}); }

Status SqliteConnection::lockShared(const RecordLayout& layout)
{
    // A file and its alias files share one table and so one lock: count the holders.
    auto it = locks_.find(layout.tableName());
    if (it != locks_.end()) {
        ++it->second.holders;
        return Status::good();
    }
    Status s;
    auto lock = FileLock::shared(lockPath(), layout.tableName(), &s);
    if (!s.ok())
        return s;
    locks_[layout.tableName()] = {std::move(lock), 1};
    return Status::good();
}

Status SqliteConnection::lockExclusive(const RecordLayout& layout)
{
    Status s;
    auto lock = FileLock::exclusive(lockPath(), layout.tableName(), &s);
    if (!s.ok())
        return s;
    locks_[layout.tableName()] = {std::move(lock), 1};
    return Status::good();
}

void SqliteConnection::unlock(const RecordLayout& layout)
{
    auto it = locks_.find(layout.tableName());
    if (it != locks_.end() && --it->second.holders <= 0)
        locks_.erase(it);
}

Status SqliteConnection::insert(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref)
{
    // On its own, the add and the end of a leftover booking (below) share a transaction.
    if (depth_ == 0) {
        Transaction t(*this);
        if (Status s = t.begin(); !s.ok())
            return s;
        if (Status s = insert(layout, record, ref); !s.ok())
            return s;
        return t.commit();
    }
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("insert"),
                                [&] { return sql::insertRecord(layout, layout.tableName(), false).sql; }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    const std::vector<sql::Slot> binds = sql::insertSlots(layout);
    for (size_t i = 0; i < binds.size(); ++i)
        stmt->bind(int(i) + 1, sql::slotValue(binds[i], record));
    if (s = stmt->run(); !s.ok())
        return s;
    ref->id = sqlite3_last_insert_rowid(db_.get());
    ref->version = 1;
    // An identity is used again once the largest record is deleted: a booking
    // left over for an earlier record of it (by a tool that dropped that record
    // and kept its booking) must not make the new one look reserved.
    return reservations_->endLeftover(layout.tableName(), ref->id, transactions_);
}

Status SqliteConnection::update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                                const RecordBuffer* asRead)
{
    // Which columns and memos to write: all, or those that differ from the record as read.
    const int total = layout.columnCount() + layout.memoCount();
    std::vector<bool> written(size_t(total), true);
    QString mask(total, u'1');
    if (asRead) {
        for (int c = 0; c < layout.columnCount(); ++c)
            written[size_t(c)] = record.cell(c) != asRead->cell(c);
        for (int m = 0; m < layout.memoCount(); ++m)
            written[size_t(layout.columnCount() + m)] = record.memo(m) != asRead->memo(m);
        for (int i = 0; i < total; ++i)
            mask[i] = written[size_t(i)] ? u'1' : u'0';
    }
    // Ended before the rewrite: should the two not share a transaction, a crash
    // between them leaves an unbooked record, never a booking over saved work.
    if (Status ended = reservations_->endOthers(layout.tableName(), ref->id); !ended.ok())
        return ended;
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("update:") + mask, [&] { return sql::updateRecord(layout, written).sql; }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    int n = 0;
    for (const sql::Slot& slot : sql::updateSlots(layout, written))
        stmt->bind(++n, sql::slotValue(slot, record));
    stmt->bindInteger(++n, ref->id);
    stmt->bindInteger(++n, ref->version);
    if (s = stmt->run(); !s.ok())
        return s;
    if (sqlite3_changes(db_.get()) == 0)
        return Status::make(Status::Kind::ChangedElsewhere, 0, QStringLiteral("The record was changed by another station"));
    ++ref->version;
    // This connection's own booking (a reserved record written before its
    // form saves it) stays at the version its owner last wrote.
    return reservations_->rewritten(layout.tableName(), ref->id, ref->version);
}

Status SqliteConnection::remove(const RecordLayout& layout, const RowRef& ref)
{
    // The booking goes first, for the same reason as in update(): a booking must
    // never outlive its record, whose identity a new record may take.
    if (Status ended = reservations_->end(layout.tableName(), ref.id); !ended.ok())
        return ended;
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("delete"), [&] { return sql::deleteRecord(layout); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    stmt->bindInteger(1, ref.id);
    stmt->bindInteger(2, ref.version);
    if (s = stmt->run(); !s.ok())
        return s;
    if (sqlite3_changes(db_.get()) == 0)
        return Status::make(Status::Kind::ChangedElsewhere, 0, QStringLiteral("The record was changed or deleted by another station"));
    return Status::good();
}

Status SqliteConnection::fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref)
{
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("row"), [&] { return sql::selectRow(layout); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    stmt->bindInteger(1, id);
    const int rc = stmt->step();
    if (rc == SQLITE_DONE)
        return Status::make(Status::Kind::NotFound);
    if (rc != SQLITE_ROW)
        return stmt->failure();
    readRow(*stmt, layout, record, ref);
    return Status::good();
}

Status SqliteConnection::fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues,
                                    RecordBuffer* record, RowRef* ref)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("fetch:%1").arg(key), [&] { return sql::fetchByKey(layout, key); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (size_t i = 0; i + 1 < terms.size(); ++i)
        stmt->bind(int(i + 1), sql::termValue(terms[i], keyValues.cell(terms[i].column)));
    const int rc = stmt->step();
    if (rc == SQLITE_DONE)
        return Status::make(Status::Kind::NotFound);
    if (rc != SQLITE_ROW)
        return stmt->failure();
    readRow(*stmt, layout, record, ref);
    return Status::good();
}

Status SqliteConnection::readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                                  bool inclusive, int limit, std::vector<Row>* rows)
{
    return pageOf(layout, nullptr, key, direction, from, inclusive, limit, rows);
}

Status SqliteConnection::readColumns(const RecordLayout& layout, const std::vector<int>& columns, int key,
                                     Direction direction, const KeyPosition* from, bool inclusive, int limit,
                                     std::vector<Row>* rows)
{
    const std::vector<int> read = narrowColumns(layout, columns, key);
    return pageOf(layout, &read, key, direction, from, inclusive, limit, rows);
}

Status SqliteConnection::pageOf(const RecordLayout& layout, const std::vector<int>* columns, int key,
                                Direction direction, const KeyPosition* from, bool inclusive, int limit,
                                std::vector<Row>* rows)
{
    rows->clear();
    if (limit <= 0)
        return Status::good();
    rows->reserve(size_t(std::min(limit, 256)));  // a screen or a page, without regrowing
    const LayoutPtr shared = layout.shared_from_this();
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    const RecordBuffer::CellMapPtr cellMap = columns ? RecordBuffer::cellMapFor(layout, *columns) : nullptr;
    const int dir = direction == Direction::Forward ? 0 : 1;
    const int set = columns ? columnSets_.numberOf(*columns) : -1;
    std::vector<RecordBuffer::StoredText> stored;
    auto collect = [&](Statement& stmt) -> Status {
        int rc;
        while ((rc = stmt.step()) == SQLITE_ROW) {
            // Every cell of a whole record is read, so neither kind is blanked first;
            // a narrow row's cells not read stay unread (blank), costing nothing to make or copy.
            rows->push_back(Row{RecordBuffer::unread(shared, cellMap), {stmt.integer(0), stmt.integer(1)}});
            if (columns)
                readCells(stmt, layout, *columns, &rows->back().record, &stored);
            else
                readRow(stmt, layout, &rows->back().record, nullptr, &stored);
        }
        return rc == SQLITE_DONE ? Status::good() : stmt.failure();
    };
    Status s;
    if (!from) {
        Statement* stmt = pageStatement(layout, set, key, dir, -1, false,
                                        [&] { return sql::edgePage(layout, key, direction, columns); }, &s);
        if (!stmt)
            return s;
        Statement::Use use(*stmt);
        stmt->bindInteger(1, limit);
        return collect(*stmt);
    }
    // From the most specific range (same key value, later identity) to the widest
    // (a later first component), each a range seek on the index. A position at
    // a key value before (after) every identity, as a locator gives, needs no
    // range of its own for the identity: the first is the key value's last
    // component at or past its value.
    const bool everyId = inclusive && terms.size() > 1
                         && (direction == Direction::Forward ? from->id <= 0
                                                             : from->id == std::numeric_limits<long long>::max());
    const int first = int(terms.size()) - (everyId ? 2 : 1);
    for (int j = first; j >= 0 && int(rows->size()) < limit; --j) {
        const bool inc = inclusive && j == first;
        Statement* stmt = pageStatement(layout, set, key, dir, j, inc,
                                        [&] { return sql::page(layout, key, size_t(j), direction, inc, columns); }, &s);
        if (!stmt)
            return s;
        Statement::Use use(*stmt);
        for (int i = 0; i <= j; ++i) {
            if (terms[size_t(i)].column < 0)
                stmt->bindInteger(i + 1, from->id);
            else
                stmt->bind(i + 1, sql::termValue(terms[size_t(i)], from->values[size_t(i)]));
        }
        stmt->bindInteger(int(terms.size()) + 1, limit - int(rows->size()));
        if (s = collect(*stmt); !s.ok())
            return s;
    }
    return Status::good();
}

Status SqliteConnection::maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                                   long long* number)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("max:%1:%2").arg(key).arg(component),
                                [&] { return sql::maxNumber(layout, key, component); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (int i = 0; i < component; ++i)
        stmt->bind(i + 1, sql::termValue(terms[size_t(i)], group.cell(terms[size_t(i)].column)));
    const int rc = stmt->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return stmt->failure();
    *number = rc == SQLITE_ROW ? stmt->integer(0) : 0;
    return Status::good();
}

Status SqliteConnection::firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId, int* key)
{
    *key = -1;
    for (int k = 0; k < layout.keyCount(); ++k) {
        if (!layout.decl().keys[k].unique)
            continue;
        const std::vector<sql::Term> terms = sql::keyTerms(layout, k);
        Status s;
        Statement* stmt = statement(layout, QStringLiteral("clash:%1").arg(k), [&] { return sql::clash(layout, k); }, &s);
        if (!stmt)
            return s;
        Statement::Use use(*stmt);
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            stmt->bind(int(i + 1), sql::termValue(terms[i], record.cell(terms[i].column)));
        stmt->bindInteger(int(terms.size()), ignoreId);
        const int rc = stmt->step();
        if (rc == SQLITE_ROW) {
            *key = k;
            return Status::good();
        }
        if (rc != SQLITE_DONE)
            return stmt->failure();
    }
    return Status::good();
}

Status SqliteConnection::count(const RecordLayout& layout, long long* records)
{
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("count"), [&] { return sql::count(layout); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    if (stmt->step() != SQLITE_ROW)
        return stmt->failure();
    *records = stmt->integer(0);
    return Status::good();
}

Status SqliteConnection::sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                   std::vector<long long>* ids)
{
    ids->clear();
    // Columns and directions come from the layout and flags only, never from user text.
    const QString sql = sql::sortedIds(layout, terms);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("sorted:") + sql, [&] { return sql; }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    int rc;
    while ((rc = stmt->step()) == SQLITE_ROW)
        ids->push_back(stmt->integer(0));
    return rc == SQLITE_DONE ? Status::good() : stmt->failure();
}

Status SqliteConnection::sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                    const std::vector<int>& columns, int limit, std::vector<Row>* rows)
{
    rows->clear();
    if (limit <= 0)
        return Status::good();
    const std::vector<int> read = narrowColumns(layout, columns);
    // Columns and directions come from the layout and flags only, never from user text.
    const QString sql = sql::sortedPage(layout, terms, read);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("sortedPage:") + sql, [&] { return sql; }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    stmt->bindInteger(1, limit);
    const LayoutPtr shared = layout.shared_from_this();
    const RecordBuffer::CellMapPtr cellMap = RecordBuffer::cellMapFor(layout, read);
    std::vector<RecordBuffer::StoredText> stored;
    int rc;
    while ((rc = stmt->step()) == SQLITE_ROW) {
        rows->push_back(Row{RecordBuffer::unread(shared, cellMap), {stmt->integer(0), stmt->integer(1)}});
        readCells(*stmt, layout, read, &rows->back().record, &stored);
    }
    return rc == SQLITE_DONE ? Status::good() : stmt->failure();
}

Status SqliteConnection::reserve(const RecordLayout& layout, long long id)
{
    return reservations_->reserve(layout.tableName(), id);
}

Status SqliteConnection::endReservation(const RecordLayout& layout, long long id)
{
    return reservations_->end(layout.tableName(), id);
}

Status SqliteConnection::begin()
{
    if (depth_ > 0) {
        ++depth_;
        return Status::good();
    }
    // IMMEDIATE takes the write lock at once, so two savers never deadlock half-way.
    if (Status s = exec(QStringLiteral("BEGIN IMMEDIATE")); !s.ok())
        return s;
    depth_ = 1;
    ++transactions_;
    rollbackOnly_ = false;
    return Status::good();
}

Status SqliteConnection::commit()
{
    if (depth_ == 0)
        return Status::good();
    if (--depth_ > 0)
        return Status::good();
    if (rollbackOnly_) {
        (void)exec(QStringLiteral("ROLLBACK"));
        rollbackOnly_ = false;
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The transaction was rolled back"));
    }
    const Status s = exec(QStringLiteral("COMMIT"));
    if (!s.ok())
        (void)exec(QStringLiteral("ROLLBACK"));
    return s;
}

void SqliteConnection::rollback()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        rollbackOnly_ = true;  // the outer transaction must not commit half the work
        return;
    }
    (void)exec(QStringLiteral("ROLLBACK"));
    rollbackOnly_ = false;
}

// ---------------------------------------------------------------- set writes

namespace {
Status noRange() { return Status::make(Status::Kind::Io, 0, QStringLiteral("No key range to write")); }
}  // namespace

Status SqliteConnection::endBookingsInRange(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                            bool othersOnly)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    return reservations_->endSelected(layout.tableName(), sql::idsInRange(layout, key, leading.size(), 3), othersOnly,
                                      [&](Statement& q) {
                                          for (size_t i = 0; i < leading.size(); ++i)
                                              q.bind(int(i + 3), sql::termValue(terms[i], leading[i]));
                                      });
}

Status SqliteConnection::updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                     const std::vector<std::pair<int, QVariant>>& cells, long long* changed)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size() || cells.empty())
        return noRange();
    // As in update(): the bookings end first, while the range still selects the records.
    if (Status ended = endBookingsInRange(layout, key, leading, true); !ended.ok())
        return ended;
    std::vector<int> columns;
    QStringList op{QStringLiteral("update-range:%1:%2").arg(key).arg(leading.size())};
    for (const auto& [column, cell] : cells) {
        columns.push_back(column);
        op << QString::number(column);
    }
    Status s;
    Statement* stmt = statement(layout, op.join(u','),
                                [&] { return sql::updateRange(layout, key, leading.size(), columns).sql; }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    int n = 0;
    for (; n < int(leading.size()); ++n)
        stmt->bind(n + 1, sql::termValue(terms[size_t(n)], leading[size_t(n)]));
    std::vector<bool> written(size_t(layout.columnCount() + layout.memoCount()), false);
    for (int c : columns)
        written[size_t(c)] = true;
    for (const sql::Slot& slot : sql::updateSlots(layout, written)) {
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == slot.index; });
        stmt->bind(++n, slot.kind == sql::Slot::Kind::Fold ? sql::foldedValue(it->second) : it->second);
    }
    if (s = stmt->run(); !s.ok())
        return s;
    if (changed)
        *changed = sqlite3_changes64(db_.get());
    return Status::good();
}

Status SqliteConnection::removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                     long long* removed)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size())
        return noRange();
    // As in remove(): no booking may outlive its record.
    if (Status ended = endBookingsInRange(layout, key, leading, false); !ended.ok())
        return ended;
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("delete-range:%1:%2").arg(key).arg(leading.size()),
                                [&] { return sql::deleteRange(layout, key, leading.size()); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (size_t i = 0; i < leading.size(); ++i)
        stmt->bind(int(i + 1), sql::termValue(terms[i], leading[i]));
    if (s = stmt->run(); !s.ok())
        return s;
    if (removed)
        *removed = sqlite3_changes64(db_.get());
    return Status::good();
}

// ---------------------------------------------------------------- locating without regard to case

// A located key (KeyDecl::located) has an index over the fold of the
// component, and the locator is one seek on it. Any other key's index orders
// the component case by case, so no seek finds the smallest value at or after
// the text without regard to case: the records of the range are walked in key
// order, reading only the identity and the component.
Status SqliteConnection::locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                            const QString& text, Row* row, bool* found)
{
    *found = false;
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    const size_t component = leading.size();
    if (component + 1 >= terms.size())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("No key component to locate on"));
    if (sql::locatedComponent(layout, key) == int(component))
        return seekIgnoringCase(layout, key, leading, text, row, found);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("locate:%1:%2").arg(key).arg(component), [&] {
        QStringList where;
        for (size_t i = 0; i < component; ++i)
            where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
        QStringList order;
        for (const sql::Term& t : terms)
            order << t.expr + QStringLiteral(" ASC");
        return QStringLiteral("SELECT _id, %1 FROM %2%3 ORDER BY %4")
            .arg(sql::quotedName(layout.column(terms[component].column).sqlName), sql::quotedName(layout.tableName()),
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                 order.join(u','));
    }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (size_t i = 0; i < component; ++i)
        stmt->bind(int(i + 1), sql::termValue(terms[i], leading[i]));
    const QString wanted = foldCase(text);
    QString best;
    long long bestId = 0;
    int rc;
    while ((rc = stmt->step()) == SQLITE_ROW) {
        const QString value = foldCase(stmt->text(1));
        // In key order, so the first of equal values is kept.
        if (value >= wanted && (bestId == 0 || value < best)) {
            best = value;
            bestId = stmt->integer(0);
        }
    }
    if (rc != SQLITE_DONE)
        return stmt->failure();
    if (bestId == 0)
        return Status::good();
    if (Status r = fetchRow(layout, bestId, &row->record, &row->ref); !r.ok())
        return r;
    *found = true;
    return Status::good();
}

Status SqliteConnection::seekIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                          const QString& text, Row* row, bool* found)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    Status s;
    Statement* stmt = statement(layout, QStringLiteral("seek-nocase:%1").arg(key), [&] { return sql::locate(layout, key); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (size_t i = 0; i < leading.size(); ++i)
        stmt->bind(int(i + 1), sql::termValue(terms[i], leading[i]));
    stmt->bind(int(leading.size() + 1), sql::foldedValue(text));
    const int rc = stmt->step();
    if (rc == SQLITE_DONE)
        return Status::good();
    if (rc != SQLITE_ROW)
        return stmt->failure();
    readRow(*stmt, layout, &row->record, &row->ref);
    *found = true;
    return Status::good();
}

// ---------------------------------------------------------------- sums

Status SqliteConnection::sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                             const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("No key range to sum over"));
    QStringList op{QStringLiteral("sum:%1:%2").arg(key).arg(leading.size())};
    for (int f : fields)
        op << QString::number(f);
    Status s;
    Statement* stmt = statement(layout, op.join(u','), [&] { return sql::sum(layout, key, leading.size(), fields); }, &s);
    if (!stmt)
        return s;
    Statement::Use use(*stmt);
    for (size_t i = 0; i < leading.size(); ++i)
        stmt->bind(int(i + 1), sql::termValue(terms[i], leading[i]));
    if (stmt->step() != SQLITE_ROW)
        return stmt->failure();
    std::vector<Decimal> out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDecl& f = layout.field(fields[i]);
        const int places = f.type == FieldType::Decimal ? f.places : f.type == FieldType::Real ? 2 : 0;
        out.push_back(Decimal::fromUnits(stmt->integer(int(i + 1)), places));  // a NULL sum (no record) reads 0
    }
    if (records)
        *records = stmt->integer(0);
    *totals = std::move(out);
    return Status::good();
}

}  // namespace corvell
