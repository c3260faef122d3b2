// The raw baseline of the list benchmarks: a query run straight through
// SQLite's C API, reading every column of every row as a list would.
#pragma once

#include <QByteArray>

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

}  // namespace corvell::bench
