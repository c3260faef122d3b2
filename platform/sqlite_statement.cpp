/*
 * Wraps one prepared sqlite3_stmt: the constructor prepares it and keeps any preparation failure
 * in status_, and the calls that would misbehave on a null handle check stmt_ first, so a
 * statement that never prepared reports that failure from run() and failure() instead of stepping.
 * Values are bound, then step() or run() executes, and reset() clears both the result and the
 * bindings so the same statement can run again (Use does this when its scope ends). The column
 * readers read the current row.
 */
#include "sqlite_statement.h"

#include "platform/sqlite_error.h"

#include <sqlite3.h>

namespace corvell::sqlite {

Statement::Statement(const Database& db, const QString& sql, bool persistent) : db_(db.get())
{
    const QByteArray utf8 = sql.toUtf8();
    // Passing the byte length means SQLite reads exactly the converted text; the persistent flag
    // is only a hint that the statement will be kept for many runs.
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        status_ = lastFailure(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    } else if (!stmt_) {
        status_ = Status::make(Status::Kind::Io, 0, QStringLiteral("The statement is empty"));
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this case ends.
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
        sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    // Anything not text or double, including bool and an invalid QVariant (which gives 0), binds
    // as an integer.
    default:
        sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
    }
}

void Statement::bindInteger(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }

// SQLITE_MISUSE for an unprepared statement makes callers treat it as a failure, and failure()
// then returns the preparation status.
int Statement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

Status Statement::run()
{
    if (!stmt_)
        return status_;
    // To the end: some statements (an incremental vacuum) do their work a row at a time.
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? Status::good() : failure();
}

void Statement::reset()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

// With a handle, the error is the connection's last one, so this must be called before another
// call on the same connection overwrites it.
Status Statement::failure() const { return stmt_ ? lastFailure(db_) : status_; }

long long Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

QString Statement::text(int column) const
{
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column gives a null pointer and 0 bytes, which becomes an empty QString.
    return QString::fromUtf8(chars, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView Statement::utf8(int column) const
{
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QByteArrayView(chars, sqlite3_column_bytes(stmt_, column));
}

// The last argument 0 reads the counter without resetting it.
int Statement::machineSteps() const { return stmt_ ? sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_VM_STEP, 0) : 0; }

}  // namespace corvell::sqlite
