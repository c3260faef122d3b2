// The raw baselines of the benchmarks: a query run straight through SQLite's C
// API, reading every column of every row as a list would.
#pragma once

#include "platform/case_fold.h"
#include "platform/record_layout.h"
#include "platform/sql_text.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace corvell::bench {

// Runs `sql` with one optional text parameter and reads every column of every row.
inline void rawQuery(sqlite3* db, const char* sql, const QByteArray& parameter = {})
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (!parameter.isNull())
        sqlite3_bind_text(stmt, 1, parameter.constData(), int(parameter.size()), SQLITE_TRANSIENT);
    long long sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sink += sqlite3_column_bytes(stmt, c);
    sqlite3_finalize(stmt);
    if (sink < 0)
        std::puts("");
}

// A raw statement prepared once and run again and again, as the engine runs its
// cached statements: each run binds its parameters (text, whole numbers or
// doubles, as ?1, ?2, ...), reads every column of every row by its stored type
// and resets. The fair baseline for a warmed engine: a baseline that prepares
// its query on every run pays a cost the engine does not.
class RawStatement {
public:
    RawStatement(sqlite3* db, const QByteArray& sql) { sqlite3_prepare_v2(db, sql.constData(), -1, &stmt_, nullptr); }
    ~RawStatement() { sqlite3_finalize(stmt_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // The rows read.
    int run(std::initializer_list<QVariant> parameters = {}) { return run(std::vector<QVariant>(parameters)); }
    int run(const std::vector<QVariant>& parameters)
    {
        int at = 0;
        for (const QVariant& p : parameters) {
            ++at;
            if (p.typeId() == QMetaType::QString || p.typeId() == QMetaType::QByteArray) {
                const QByteArray text = p.toByteArray();
                sqlite3_bind_text(stmt_, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (p.typeId() == QMetaType::Double) {
                sqlite3_bind_double(stmt_, at, p.toDouble());
            } else {
                sqlite3_bind_int64(stmt_, at, p.toLongLong());
            }
        }
        int rows = 0;
        long long sink = 0;
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(stmt_); ++c) {
                switch (sqlite3_column_type(stmt_, c)) {
                case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt_, c); break;
                case SQLITE_FLOAT: sink += (long long)sqlite3_column_double(stmt_, c); break;
                case SQLITE_TEXT: sink += sqlite3_column_text(stmt_, c)[0] + sqlite3_column_bytes(stmt_, c); break;
                default: break;
                }
            }
        }
        // A baseline that fails measures nothing: say so (once per statement).
        if (rc != SQLITE_DONE && !failed_) {
            failed_ = true;
            std::printf("raw statement failed: %s\n", sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        }
        sqlite3_reset(stmt_);
        if (sink == 42)
            std::puts("");
        return rows;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// A page after a record in a key order, read by hand with the engine's plan:
// the range of the same key value past the record's identity, then the key
// values past it, each a statement prepared once selecting `columns` (the
// layout columns a list's rows carry, the key's among them).
class RawPage {
public:
    RawPage(sqlite3* db, const RecordLayout& layout, int key, const std::vector<int>& columns)
        : terms_(sql::keyTerms(layout, key))
    {
        for (size_t j = terms_.size(); j-- > 0;)
            ranges_.push_back(std::make_unique<RawStatement>(
                db, sql::page(layout, key, j, Direction::Forward, false, &columns).toUtf8()));
    }

    // The rows read after `from`, up to `limit`.
    int run(const KeyPosition& from, int limit)
    {
        int got = 0;
        for (size_t r = 0; r < ranges_.size() && got < limit; ++r) {
            const size_t j = terms_.size() - 1 - r;
            std::vector<QVariant> binds;
            for (size_t i = 0; i <= j; ++i)
                binds.push_back(terms_[i].column < 0 ? QVariant(from.id) : sql::termValue(terms_[i], from.values[i]));
            while (binds.size() < terms_.size())
                binds.push_back(0);  // a parameter the range does not use
            binds.push_back(limit - got);
            got += ranges_[r]->run(binds);
        }
        return got;
    }

private:
    std::vector<sql::Term> terms_;
    std::vector<std::unique_ptr<RawStatement>> ranges_;
};

// Inserts records 1..rows into `layout`'s table straight through SQLite, in
// the caller's transaction. `value(field, row)` gives each cell once (a text,
// a double or an integer; an invalid variant stores blank text or zero), and
// the hidden folded columns are written from it as the engine writes them.
inline void fillTable(sqlite3* db, const RecordLayout& layout, long long rows,
                      const std::function<QVariant(int field, long long row)>& value)
{
    QStringList columns;
    for (int c = 0; c < layout.columnCount(); ++c)
        columns << sql::quotedName(layout.column(c).sqlName);
    const std::vector<int> folded = sql::foldedColumns(layout);
    for (int c : folded)
        columns << sql::quotedName(sql::foldColumn(layout.column(c).sqlName));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(sql::quotedName(layout.tableName()), columns.join(u','),
                                    QStringList(QList<QString>(columns.size(), QStringLiteral("?"))).join(u','));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &stmt, nullptr);
    std::vector<QVariant> cells(size_t(layout.columnCount()));
    for (long long r = 1; r <= rows; ++r) {
        for (int c = 0; c < layout.columnCount(); ++c) {
            const int f = layout.column(c).field;
            QVariant v = value(f, r);
            if (!v.isValid())
                v = isText(layout.field(f).type) ? QVariant(QString()) : QVariant(0);
            if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(stmt, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(stmt, c + 1, v.toDouble());
            } else {
                sqlite3_bind_int64(stmt, c + 1, v.toLongLong());
            }
            cells[size_t(c)] = std::move(v);
        }
        for (size_t k = 0; k < folded.size(); ++k) {
            const QByteArray fold = foldCase(cells[size_t(folded[k])].toString()).toUtf8();
            sqlite3_bind_text(stmt, layout.columnCount() + int(k) + 1, fold.constData(), int(fold.size()),
                              SQLITE_TRANSIENT);
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

}  // namespace corvell::bench
