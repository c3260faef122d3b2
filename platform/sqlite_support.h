// Small helpers over the SQLite C API for the platform's own SQL: quoted
// names, binding a stored cell, a prepared statement that finalizes itself,
// and the Status of a connection's last error. Internal to platform/; every
// value from a file or a user is bound, every name is quoted.
#pragma once

#include "platform/status.h"

#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace corvell::sqlite {

// `name` as an SQL identifier: in double quotes, inner quotes doubled.
inline QString quotedName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Binds a cell as the storage keeps it: QString as text, double as real,
// anything else as an integer.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);

// The Status of the last failed call on `db`.
Status lastFailure(sqlite3* db);

// Runs SQL that returns no rows.
Status execSql(sqlite3* db, const QString& sql);

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The failure of preparing; good when the statement is ready.
    const Status& status() const { return status_; }

    void bind(int index, const QVariant& value) { bindValue(stmt_, index, value); }
    // SQLITE_ROW or SQLITE_DONE, or a failure for `failure()`.
    int step() { return sqlite3_step(stmt_); }
    void reset() { sqlite3_reset(stmt_); }
    Status failure() const { return lastFailure(db_); }

    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    QString text(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    Status status_;
};

}  // namespace corvell::sqlite
