// The raw baselines of the benchmarks: a query run straight through SQLite's C
// API, reading every column of every row as a list would.
#pragma once

#include <QByteArray>
#include <QVariant>

#include <cstdio>
#include <sqlite3.h>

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
    int run(std::initializer_list<QVariant> parameters = {})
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

}  // namespace corvell::bench
