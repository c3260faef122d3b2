#include "sqlite_connection.h"

#include "platform/case_fold.h"
#include "platform/sqlite_support.h"
#include "platform/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace corvell {

namespace {

using sqlite::bindValue;
using sqlite::quotedName;

QString indexName(const RecordLayout& layout, int key)
{
    return layout.tableName() + u'$' + bareName(layout.decl().keys[key].name).toUpper();
}

// One term of a key order: the column, with the key's collation.
struct Term {
    QString expr;   // "\"NAME\" COLLATE NOCASE", or "_id"
    int column;     // -1 for the record identity
};

std::vector<Term> keyTerms(const RecordLayout& layout, int key)
{
    std::vector<Term> terms;
    if (key >= 0) {
        const KeyInfo& info = layout.key(key);
        for (size_t i = 0; i < info.columns.size(); ++i) {
            QString e = quotedName(layout.column(info.columns[i]).sqlName);
            if (info.nocase[i])
                e += QStringLiteral(" COLLATE NOCASE");
            terms.push_back({e, info.columns[i]});
        }
    }
    terms.push_back({QStringLiteral("_id"), -1});
    return terms;
}

QString selectList(const RecordLayout& layout)
{
    QStringList cols{QStringLiteral("_id"), QStringLiteral("_ver")};
    for (int c = 0; c < layout.columnCount(); ++c)
        cols << quotedName(layout.column(c).sqlName);
    for (int m = 0; m < layout.memoCount(); ++m)
        cols << quotedName(layout.memoSqlName(m));
    return cols.join(u',');
}

QString orderBy(const std::vector<Term>& terms, Direction direction)
{
    QStringList parts;
    for (const Term& t : terms)
        parts << t.expr + (direction == Direction::Forward ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return parts.join(u',');
}

// Page query j of a key order: the first j terms equal, term j strictly past
// (or, for the last term when inclusive, at or past) the position. Each is a
// plain range seek on the key's index.
QString pageSql(const RecordLayout& layout, const std::vector<Term>& terms, size_t j, Direction direction,
                bool inclusive)
{
    QStringList where;
    for (size_t i = 0; i < j; ++i)
        where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
    const bool forward = direction == Direction::Forward;
    const bool atOrPast = inclusive && j + 1 == terms.size();
    const QString op = forward ? (atOrPast ? QStringLiteral(">=") : QStringLiteral(">"))
                               : (atOrPast ? QStringLiteral("<=") : QStringLiteral("<"));
    where << QStringLiteral("%1 %2 ?%3").arg(terms[j].expr, op).arg(j + 1);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ?%5")
        .arg(selectList(layout), quotedName(layout.tableName()), where.join(QStringLiteral(" AND ")),
             orderBy(terms, direction))
        .arg(terms.size() + 1);
}

void readRow(sqlite3_stmt* stmt, const RecordLayout& layout, RecordBuffer* record, RowRef* ref)
{
    if (ref) {
        ref->id = sqlite3_column_int64(stmt, 0);
        ref->version = sqlite3_column_int64(stmt, 1);
    }
    if (!record)
        return;
    for (int c = 0; c < layout.columnCount(); ++c) {
        const FieldType t = layout.field(layout.column(c).field).type;
        const int sc = c + 2;
        if (isText(t)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, sc));
            record->setCell(c, QString::fromUtf8(text, sqlite3_column_bytes(stmt, sc)));
        } else if (t == FieldType::Real) {
            record->setCell(c, sqlite3_column_double(stmt, sc));
        } else {
            record->setCell(c, qlonglong(sqlite3_column_int64(stmt, sc)));
        }
    }
    const int first = layout.columnCount() + 2;
    for (int m = 0; m < layout.memoCount(); ++m) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, first + m));
        record->setMemo(m, QString::fromUtf8(text, sqlite3_column_bytes(stmt, first + m)));
    }
}

// Resets a cached statement when the caller is done with it.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

}  // namespace

KeyPosition keyPosition(const RecordBuffer& record, int key, long long id)
{
    KeyPosition p;
    p.id = id;
    if (key >= 0)
        for (int column : record.layout().key(key).columns)
            p.values.push_back(record.cell(column));
    return p;
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& dataDir, Status* status)
{
    const QString path = QDir(dataDir).absoluteFilePath(QString::fromLatin1(kDatabaseName));
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // Write access refused: an existing database may still be read.
        sqlite3_close(db);
        db = nullptr;
        rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        *status = Status::make(Status::Kind::Io, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    std::unique_ptr<SqliteConnection> c(new SqliteConnection(db, QDir(dataDir).absolutePath(), readOnly));
    // WAL lets readers and one writer work at once; FULL sync keeps every saved record.
    if (!readOnly)
        (void)c->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    (void)c->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    (void)c->exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    *status = Status::good();
    return c;
}

SqliteConnection::SqliteConnection(sqlite3* db, QString dataDir, bool readOnly)
    : db_(db), dataDir_(std::move(dataDir)), readOnly_(readOnly)
{
}

SqliteConnection::~SqliteConnection()
{
    if (depth_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : std::as_const(statements_))
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

Status SqliteConnection::error(int rc) const
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return Status::make(Status::Kind::DuplicateKey, rc, text);
        return Status::make(Status::Kind::Io, rc, text);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Status::make(Status::Kind::Busy, rc, text);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Status::make(Status::Kind::ReadOnly, rc, text);
    case SQLITE_CORRUPT:
        return Status::make(Status::Kind::DamagedKeys, rc, text);
    default:
        return Status::make(Status::Kind::Io, rc, text);
    }
}

Status SqliteConnection::fault(Op op, const RecordLayout& layout) const
{
    return faults_ ? faults_(op, layout.tableName()) : Status::good();
}

Status SqliteConnection::exec(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? Status::good() : error(sqlite3_extended_errcode(db_));
}

sqlite3_stmt* SqliteConnection::statement(const QString& cacheKey, const std::function<QString()>& sql,
                                          Status* status)
{
    if (sqlite3_stmt* s = statements_.value(cacheKey))
        return s;
    const QByteArray utf8 = sql().toUtf8();
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
        *status = error(sqlite3_extended_errcode(db_));
        if (status->is(Status::Kind::Io) && sqlite3_errmsg(db_) && QByteArray(sqlite3_errmsg(db_)).startsWith("no such table"))
            *status = Status::make(Status::Kind::NoFile, rc, QString::fromUtf8(sqlite3_errmsg(db_)));
        return nullptr;
    }
    statements_.insert(cacheKey, s);
    return s;
}

Status SqliteConnection::step(sqlite3_stmt* stmt) const
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return Status::good();
    return error(sqlite3_extended_errcode(db_));
}

QString SqliteConnection::lockPath(const RecordLayout& layout) const
{
    return dataDir_ + u'/' + layout.tableName() + QStringLiteral(".lck");
}

QStringList SqliteConnection::schema(const RecordLayout& layout)
{
    QStringList cols{QStringLiteral("_id INTEGER PRIMARY KEY"), QStringLiteral("_ver INTEGER NOT NULL DEFAULT 0")};
    for (int c = 0; c < layout.columnCount(); ++c) {
        const FieldType t = layout.field(layout.column(c).field).type;
        const QString type = isText(t) ? QStringLiteral("TEXT NOT NULL DEFAULT ''")
                             : t == FieldType::Real ? QStringLiteral("REAL NOT NULL DEFAULT 0")
                                                    : QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        cols << quotedName(layout.column(c).sqlName) + u' ' + type;
    }
    for (int m = 0; m < layout.memoCount(); ++m)
        cols << quotedName(layout.memoSqlName(m)) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    QStringList sql{QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(layout.tableName()), cols.join(QStringLiteral(", ")))};
    for (int k = 0; k < layout.keyCount(); ++k) {
        QStringList parts;
        for (const Term& t : keyTerms(layout, k))
            if (t.column >= 0)
                parts << t.expr;
        sql << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(layout.decl().keys[k].unique ? QStringLiteral("UNIQUE ") : QString(),
                        quotedName(indexName(layout, k)), quotedName(layout.tableName()), parts.join(QStringLiteral(", ")));
    }
    return sql;
}

Status SqliteConnection::tableExists(const RecordLayout& layout, bool* exists)
{
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("exists"), [] {
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    bindValue(stmt, 1, layout.tableName());
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return error(sqlite3_extended_errcode(db_));
    *exists = rc == SQLITE_ROW;
    return Status::good();
}

Status SqliteConnection::createTable(const RecordLayout& layout)
{
    if (Status f = fault(Op::CreateTable, layout); !f.ok())
        return f;
    if (readOnly_)
        return Status::make(Status::Kind::ReadOnly, SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
    Transaction t(*this);
    if (Status s = t.begin(); !s.ok())
        return s;
    bool exists = false;
    if (Status s = tableExists(layout, &exists); !s.ok())
        return s;
    if (!exists)  // another context may have created it meanwhile
        for (const QString& sql : schema(layout))
            if (Status s = exec(sql); !s.ok())
                return s;
    return t.commit();
}

Status SqliteConnection::checkKeys(const RecordLayout& layout)
{
    if (keysChecked_.contains(layout.tableName()))
        return Status::good();
    QSet<QString> expected;
    const QStringList sql = schema(layout);
    for (qsizetype i = 1; i < sql.size(); ++i)
        expected.insert(sql[i]);
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("indexes"), [] {
        return QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL");
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    bindValue(stmt, 1, layout.tableName());
    QSet<QString> found;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    if (rc != SQLITE_DONE)
        return error(sqlite3_extended_errcode(db_));
    if (found != expected)
        return Status::make(Status::Kind::DamagedKeys, 0, QStringLiteral("The keys differ from the file's declaration"));
    keysChecked_.insert(layout.tableName());
    return Status::good();
}

Status SqliteConnection::rebuildKeys(const RecordLayout& layout)
{
    Transaction t(*this);
    if (Status s = t.begin(); !s.ok())
        return s;
    QStringList names;
    {
        Status s;
        sqlite3_stmt* stmt = statement(QStringLiteral("indexnames"), [] {
            return QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL");
        }, &s);
        if (!stmt)
            return s;
        StatementUse use{stmt};
        bindValue(stmt, 1, layout.tableName());
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    for (const QString& n : names)
        if (Status s = exec(QStringLiteral("DROP INDEX %1").arg(quotedName(n))); !s.ok())
            return s;
    const QStringList sql = schema(layout);
    for (qsizetype i = 1; i < sql.size(); ++i)
        if (Status s = exec(sql[i]); !s.ok())
            return s;
    if (Status s = t.commit(); !s.ok())
        return s;
    // Statements prepared against the old indexes must be prepared again.
    for (sqlite3_stmt* st : std::as_const(statements_))
        sqlite3_finalize(st);
    statements_.clear();
    keysChecked_.insert(layout.tableName());
    return Status::good();
}

Status SqliteConnection::lockShared(const RecordLayout& layout)
{
    // A file and its alias files share one table and so one lock: count the holders.
    auto it = locks_.find(layout.tableName());
    if (it != locks_.end()) {
        ++it->second.holders;
        return Status::good();
    }
    Status s;
    auto lock = FileLock::shared(lockPath(layout), &s);
    if (!s.ok())
        return s;
    locks_[layout.tableName()] = {std::move(lock), 1};
    return Status::good();
}

Status SqliteConnection::lockExclusive(const RecordLayout& layout)
{
    Status s;
    auto lock = FileLock::exclusive(lockPath(layout), &s);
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
    if (Status f = fault(Op::Insert, layout); !f.ok())
        return f;
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("ins:") + layout.tableName(), [&] {
        QStringList cols{QStringLiteral("_ver")}, params{QStringLiteral("1")};
        int n = 0;
        for (int c = 0; c < layout.columnCount(); ++c) {
            cols << quotedName(layout.column(c).sqlName);
            params << QStringLiteral("?%1").arg(++n);
        }
        for (int m = 0; m < layout.memoCount(); ++m) {
            cols << quotedName(layout.memoSqlName(m));
            params << QStringLiteral("?%1").arg(++n);
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quotedName(layout.tableName()), cols.join(u','), params.join(u','));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    int n = 0;
    for (int c = 0; c < layout.columnCount(); ++c)
        bindValue(stmt, ++n, record.cell(c));
    for (int m = 0; m < layout.memoCount(); ++m)
        bindValue(stmt, ++n, record.memo(m));
    if (s = step(stmt); !s.ok())
        return s;
    ref->id = sqlite3_last_insert_rowid(db_);
    ref->version = 1;
    return Status::good();
}

Status SqliteConnection::update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                                const RecordBuffer* asRead)
{
    if (Status f = fault(Op::Update, layout); !f.ok())
        return f;
    // Which columns and memos to write: all, or those that differ from the record as read.
    const int total = layout.columnCount() + layout.memoCount();
    QByteArray written(total, '1');
    if (asRead) {
        for (int c = 0; c < layout.columnCount(); ++c)
            written[c] = record.cell(c) == asRead->cell(c) ? '0' : '1';
        for (int m = 0; m < layout.memoCount(); ++m)
            written[layout.columnCount() + m] = record.memo(m) == asRead->memo(m) ? '0' : '1';
    }
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("upd:%1:%2").arg(layout.tableName(), QString::fromLatin1(written)), [&] {
        QStringList sets;
        int n = 0;
        for (int c = 0; c < layout.columnCount(); ++c)
            if (written[c] == '1')
                sets << QStringLiteral("%1=?%2").arg(quotedName(layout.column(c).sqlName)).arg(++n);
        for (int m = 0; m < layout.memoCount(); ++m)
            if (written[layout.columnCount() + m] == '1')
                sets << QStringLiteral("%1=?%2").arg(quotedName(layout.memoSqlName(m))).arg(++n);
        sets << QStringLiteral("_ver=_ver+1");
        return QStringLiteral("UPDATE %1 SET %2 WHERE _id=?%3 AND _ver=?%4")
            .arg(quotedName(layout.tableName()), sets.join(u','))
            .arg(n + 1)
            .arg(n + 2);
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    int n = 0;
    for (int c = 0; c < layout.columnCount(); ++c)
        if (written[c] == '1')
            bindValue(stmt, ++n, record.cell(c));
    for (int m = 0; m < layout.memoCount(); ++m)
        if (written[layout.columnCount() + m] == '1')
            bindValue(stmt, ++n, record.memo(m));
    sqlite3_bind_int64(stmt, ++n, ref->id);
    sqlite3_bind_int64(stmt, ++n, ref->version);
    if (s = step(stmt); !s.ok())
        return s;
    if (sqlite3_changes(db_) == 0)
        return Status::make(Status::Kind::ChangedElsewhere, 0, QStringLiteral("The record was changed by another station"));
    ++ref->version;
    return Status::good();
}

Status SqliteConnection::remove(const RecordLayout& layout, const RowRef& ref)
{
    if (Status f = fault(Op::Remove, layout); !f.ok())
        return f;
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("del:") + layout.tableName(), [&] {
        return QStringLiteral("DELETE FROM %1 WHERE _id=?1 AND _ver=?2").arg(quotedName(layout.tableName()));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    sqlite3_bind_int64(stmt, 1, ref.id);
    sqlite3_bind_int64(stmt, 2, ref.version);
    if (s = step(stmt); !s.ok())
        return s;
    if (sqlite3_changes(db_) == 0)
        return Status::make(Status::Kind::ChangedElsewhere, 0, QStringLiteral("The record was changed or deleted by another station"));
    return Status::good();
}

Status SqliteConnection::fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref)
{
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("row:") + layout.tableName(), [&] {
        return QStringLiteral("SELECT %1 FROM %2 WHERE _id=?1").arg(selectList(layout), quotedName(layout.tableName()));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    sqlite3_bind_int64(stmt, 1, id);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return Status::make(Status::Kind::NotFound);
    if (rc != SQLITE_ROW)
        return error(sqlite3_extended_errcode(db_));
    readRow(stmt, layout, record, ref);
    return Status::good();
}

Status SqliteConnection::fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues,
                                    RecordBuffer* record, RowRef* ref)
{
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    const std::vector<Term> terms = keyTerms(layout, key);
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("fetch:%1:%2").arg(layout.tableName()).arg(key), [&] {
        QStringList where;
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
            .arg(selectList(layout), quotedName(layout.tableName()), where.join(QStringLiteral(" AND ")),
                 orderBy(terms, Direction::Forward));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    for (size_t i = 0; i + 1 < terms.size(); ++i)
        bindValue(stmt, int(i + 1), keyValues.cell(terms[i].column));
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return Status::make(Status::Kind::NotFound);
    if (rc != SQLITE_ROW)
        return error(sqlite3_extended_errcode(db_));
    readRow(stmt, layout, record, ref);
    return Status::good();
}

QStringList SqliteConnection::pageQueries(const RecordLayout& layout, int key) const
{
    QStringList out;
    const std::vector<Term> terms = keyTerms(layout, key);
    for (Direction d : {Direction::Forward, Direction::Backward}) {
        out << QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?1")
                   .arg(selectList(layout), quotedName(layout.tableName()), orderBy(terms, d));
        for (size_t j = 0; j < terms.size(); ++j)
            out << pageSql(layout, terms, j, d, true) << pageSql(layout, terms, j, d, false);
    }
    out.removeDuplicates();
    return out;
}

Status SqliteConnection::readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                                  bool inclusive, int limit, std::vector<Row>* rows)
{
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    rows->clear();
    if (limit <= 0)
        return Status::good();
    const LayoutPtr shared = layout.shared_from_this();
    const std::vector<Term> terms = keyTerms(layout, key);
    const int dir = direction == Direction::Forward ? 0 : 1;
    auto collect = [&](sqlite3_stmt* stmt) -> Status {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row row{RecordBuffer(shared), {}};
            readRow(stmt, layout, &row.record, &row.ref);
            rows->push_back(std::move(row));
        }
        return rc == SQLITE_DONE ? Status::good() : error(sqlite3_extended_errcode(db_));
    };
    Status s;
    if (!from) {
        sqlite3_stmt* stmt = statement(QStringLiteral("edge:%1:%2:%3").arg(layout.tableName()).arg(key).arg(dir), [&] {
            return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?1")
                .arg(selectList(layout), quotedName(layout.tableName()), orderBy(terms, direction));
        }, &s);
        if (!stmt)
            return s;
        StatementUse use{stmt};
        sqlite3_bind_int(stmt, 1, limit);
        return collect(stmt);
    }
    // From the most specific range (same key value, later identity) to the widest
    // (a later first component), each a range seek on the index.
    for (int j = int(terms.size()) - 1; j >= 0 && int(rows->size()) < limit; --j) {
        const bool inc = inclusive && j + 1 == int(terms.size());
        sqlite3_stmt* stmt = statement(
            QStringLiteral("page:%1:%2:%3:%4:%5").arg(layout.tableName()).arg(key).arg(dir).arg(j).arg(inc), [&] {
                return pageSql(layout, terms, size_t(j), direction, inc);
            }, &s);
        if (!stmt)
            return s;
        StatementUse use{stmt};
        for (int i = 0; i <= j; ++i) {
            if (terms[i].column < 0)
                sqlite3_bind_int64(stmt, i + 1, from->id);
            else
                bindValue(stmt, i + 1, from->values[i]);
        }
        sqlite3_bind_int(stmt, int(terms.size()) + 1, limit - int(rows->size()));
        if (s = collect(stmt); !s.ok())
            return s;
    }
    return Status::good();
}

Status SqliteConnection::maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                                   long long* number)
{
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    const std::vector<Term> terms = keyTerms(layout, key);
    const int column = terms[component].column;
    const bool text = isText(layout.field(layout.column(column).field).type);
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("max:%1:%2:%3").arg(layout.tableName()).arg(key).arg(component), [&] {
        QStringList where;
        for (int i = 0; i < component; ++i)
            where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
        const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        const QString col = quotedName(layout.column(column).sqlName);
        if (text) {
            // Text numbers sort "9" after "10": take the largest numeric value instead.
            return QStringLiteral("SELECT MAX(CASE WHEN trim(%1) <> '' AND trim(%1) NOT GLOB '*[^0-9]*' "
                                  "THEN CAST(trim(%1) AS INTEGER) ELSE 0 END) FROM %2%3")
                .arg(col, quotedName(layout.tableName()), filter);
        }
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 DESC LIMIT 1")
            .arg(col, quotedName(layout.tableName()), filter, terms[component].expr);
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    for (int i = 0; i < component; ++i)
        bindValue(stmt, i + 1, group.cell(terms[i].column));
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return error(sqlite3_extended_errcode(db_));
    *number = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    return Status::good();
}

Status SqliteConnection::firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId, int* key)
{
    *key = -1;
    for (int k = 0; k < layout.keyCount(); ++k) {
        if (!layout.decl().keys[k].unique)
            continue;
        const std::vector<Term> terms = keyTerms(layout, k);
        Status s;
        sqlite3_stmt* stmt = statement(QStringLiteral("clash:%1:%2").arg(layout.tableName()).arg(k), [&] {
            QStringList where;
            for (size_t i = 0; i + 1 < terms.size(); ++i)
                where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
            where << QStringLiteral("_id <> ?%1").arg(terms.size());
            return QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                .arg(quotedName(layout.tableName()), where.join(QStringLiteral(" AND ")));
        }, &s);
        if (!stmt)
            return s;
        StatementUse use{stmt};
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            bindValue(stmt, int(i + 1), record.cell(terms[i].column));
        sqlite3_bind_int64(stmt, int(terms.size()), ignoreId);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            *key = k;
            return Status::good();
        }
        if (rc != SQLITE_DONE)
            return error(sqlite3_extended_errcode(db_));
    }
    return Status::good();
}

Status SqliteConnection::count(const RecordLayout& layout, long long* records)
{
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("count:") + layout.tableName(), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM %1").arg(quotedName(layout.tableName()));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    if (sqlite3_step(stmt) != SQLITE_ROW)
        return error(sqlite3_extended_errcode(db_));
    *records = sqlite3_column_int64(stmt, 0);
    return Status::good();
}

Status SqliteConnection::sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                   std::vector<long long>* ids)
{
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    ids->clear();
    QStringList order;
    for (const SortTerm& t : terms)
        order << quotedName(layout.column(t.column).sqlName) + (t.nocase ? QStringLiteral(" COLLATE NOCASE") : QString())
                     + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    order << QStringLiteral("_id ASC");
    // Columns and directions come from the layout and flags only, never from user text.
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("sorted:%1:%2").arg(layout.tableName(), order.join(u',')), [&] {
        return QStringLiteral("SELECT _id FROM %1 ORDER BY %2").arg(quotedName(layout.tableName()), order.join(u','));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ids->push_back(sqlite3_column_int64(stmt, 0));
    return rc == SQLITE_DONE ? Status::good() : error(sqlite3_extended_errcode(db_));
}

Status SqliteConnection::begin()
{
    if (depth_ > 0) {
        ++depth_;
        return Status::good();
    }
    if (faults_)
        if (Status f = faults_(Op::Begin, QString()); !f.ok())
            return f;
    // IMMEDIATE takes the write lock at once, so two savers never deadlock half-way.
    if (Status s = exec(QStringLiteral("BEGIN IMMEDIATE")); !s.ok())
        return s;
    depth_ = 1;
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
    Status s = faults_ ? faults_(Op::Commit, QString()) : Status::good();
    if (s.ok())
        s = exec(QStringLiteral("COMMIT"));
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

// ---------------------------------------------------------------- locating without regard to case

// The key's index orders this component case by case, so no seek finds the
// smallest value at or after the text without regard to case: the records of
// the range are walked in key order, reading only the identity and the component.
Status SqliteConnection::locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                            const QString& text, Row* row, bool* found)
{
    *found = false;
    if (Status f = fault(Op::Read, layout); !f.ok())
        return f;
    const std::vector<Term> terms = keyTerms(layout, key);
    const size_t component = leading.size();
    if (component + 1 >= terms.size())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("No key component to locate on"));
    Status s;
    sqlite3_stmt* stmt = statement(QStringLiteral("locate:%1:%2:%3").arg(layout.tableName()).arg(key).arg(component),
                                   [&] {
        QStringList where;
        for (size_t i = 0; i < component; ++i)
            where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
        QStringList order;
        for (const Term& t : terms)
            order << t.expr + QStringLiteral(" ASC");
        return QStringLiteral("SELECT _id, %1 FROM %2%3 ORDER BY %4")
            .arg(terms[component].expr, quotedName(layout.tableName()),
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                 order.join(u','));
    }, &s);
    if (!stmt)
        return s;
    StatementUse use{stmt};
    for (size_t i = 0; i < component; ++i)
        bindValue(stmt, int(i + 1), leading[i]);
    const QString wanted = foldCase(text);
    QString best;
    long long bestId = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const QString value = foldCase(QString::fromUtf8(chars, sqlite3_column_bytes(stmt, 1)));
        // In key order, so the first of equal values is kept.
        if (value >= wanted && (bestId == 0 || value < best)) {
            best = value;
            bestId = sqlite3_column_int64(stmt, 0);
        }
    }
    if (rc != SQLITE_DONE)
        return error(sqlite3_extended_errcode(db_));
    if (bestId == 0)
        return Status::good();
    if (Status r = fetchRow(layout, bestId, &row->record, &row->ref); !r.ok())
        return r;
    *found = true;
    return Status::good();
}

}  // namespace corvell
