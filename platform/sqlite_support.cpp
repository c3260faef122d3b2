/*
 * Maps a connection's last error to a Status, runs SQL that returns no rows, and provides a
 * lighter Statement prepared with sqlite3_prepare_v2 whose inline calls go straight to the handle.
 */
#include "sqlite_support.h"

namespace corvell::sqlite {

Status lastFailure(sqlite3* db)
{
    const int rc = sqlite3_extended_errcode(db);
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE (2067) & 0xff
    // gives 19, SQLITE_CONSTRAINT. Busy and locked both become Busy.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Status::make(Status::Kind::Busy, rc, text);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Status::make(Status::Kind::ReadOnly, rc, text);
    case SQLITE_CONSTRAINT:
        // Only unique and primary-key violations become DuplicateKey; NOT NULL, CHECK and
        // foreign-key failures fall through to Io.
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return Status::make(Status::Kind::DuplicateKey, rc, text);
        return Status::make(Status::Kind::Io, rc, text);
    default:
        return Status::make(Status::Kind::Io, rc, text);
    }
}

Status execSql(sqlite3* db, const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    // sqlite3_exec runs every statement in the text in turn and stops at the first failure; no
    // error message is requested because lastFailure reads it from the connection.
    return sqlite3_exec(db, utf8.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? Status::good()
                                                                                       : lastFailure(db);
}

Statement::Statement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr) != SQLITE_OK)
        status_ = lastFailure(db);
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        // The copy is needed because utf8 is destroyed when this case ends.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    default:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    }
}

QString Statement::text(int column) const
{
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(chars, sqlite3_column_bytes(stmt_, column));
}

}  // namespace corvell::sqlite
