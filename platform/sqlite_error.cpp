/*
 * Turns SQLite result codes into Status values. statusOf picks a kind from the primary code, and
 * for constraints and generic errors also from the extended code or the message. lastFailure reads
 * the last code and message from a connection and passes them through statusOf.
 */
#include "sqlite_error.h"

#include <sqlite3.h>

namespace corvell::sqlite {

Status statusOf(int rc, const QString& text)
{
    // Masking with 0xff keeps the primary code, so an extended code such as SQLITE_BUSY_SNAPSHOT
    // lands in its primary case. The unmasked rc is still what the Status keeps.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Status::good();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Status::make(Status::Kind::Busy, rc, text);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Status::make(Status::Kind::ReadOnly, rc, text);
    case SQLITE_CONSTRAINT:
        // Only unique and primary key violations are told apart by their extended code. Other
        // constraint failures, such as NOT NULL or CHECK, fall to Io.
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return Status::make(Status::Kind::DuplicateKey, rc, text);
        return Status::make(Status::Kind::Io, rc, text);
    case SQLITE_CORRUPT:
        return Status::make(Status::Kind::DamagedKeys, rc, text);
    case SQLITE_INTERRUPT:
        return Status::make(Status::Kind::Cancelled, rc, text);
    case SQLITE_ERROR:
        // SQLite says "no such table" only as text; a missing table is a missing file.
        if (text.startsWith(QLatin1String("no such table")))
            return Status::make(Status::Kind::NoFile, rc, text);
        return Status::make(Status::Kind::Io, rc, text);
    default:
        return Status::make(Status::Kind::Io, rc, text);
    }
}

Status lastFailure(sqlite3* db)
{
    // A null handle is taken as an open that ran out of memory, and its message then comes from
    // sqlite3_errstr for that code.
    const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const Status s = statusOf(rc, text);
    // A call reported as failed never reads as a success.
    return s.ok() ? Status::make(Status::Kind::Io, rc, text) : s;
}

}  // namespace corvell::sqlite
