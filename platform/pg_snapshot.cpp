/*
 * Copies the server's record tables and its layout book into a new embedded-engine database file,
 * all read under one read-only, repeatable-read snapshot. copyToSqlite connects, writes into a
 * ".partial" file beside the target and renames it into place only when every step succeeded.
 * copyAll picks the tables and wraps every copyTable in one embedded transaction. copyTable
 * recreates a table's columns, streams its rows through a server cursor in batches, then recreates
 * its indexes; the cursor's name is fixed, so tables are copied strictly one after another on the
 * one session.
 */
#include "pg_snapshot.h"

#include "platform/data_permissions.h"
#include "platform/layout_book.h"
#include "platform/pg_conversion.h"
#include "platform/pg_session.h"
#include "platform/sql_text.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_statement.h"

#include <QFile>
#include <QFileInfo>

namespace corvell::pg {

namespace {

using sql::quotedName;

// Rows per FETCH; a batch shorter than this ends the loop, so a table of exactly 1000 rows costs
// one more, empty, fetch.
constexpr int kFetchRows = 1000;

// The embedded engine's declaration of a column of `type` ("INTEGER", "REAL", "TEXT").
QString sqliteColumn(const QString& name, const QString& type)
{
    // Compared without case, so the hidden identity and version get their fixed declarations
    // whatever type the server reported for them.
    const QString upper = name.toUpper();
    if (upper == QLatin1String("_ID"))
        return QStringLiteral("_id INTEGER PRIMARY KEY");
    if (upper == QLatin1String("_VER"))
        return QStringLiteral("_ver INTEGER NOT NULL DEFAULT 0");
    // Every other column is NOT NULL with an empty or zero default; any kind but TEXT and REAL is
    // declared INTEGER.
    const QString declared = type == QLatin1String("TEXT")   ? QStringLiteral("TEXT NOT NULL DEFAULT ''")
                             : type == QLatin1String("REAL") ? QStringLiteral("REAL NOT NULL DEFAULT 0")
                                                             : QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    return quotedName(name) + u' ' + declared;
}

// Copies one table's rows and keys. `book`: the layout book, created as the embedded engine creates it.
Status copyTable(Session& server, sqlite::Database& target, const QString& table, bool book)
{
    // Columns in table order: the cursor's SELECT list, the insert's ?N marks and types[c] all
    // follow this order, so a fetched cell's column number picks its kind and its mark.
    Result columns;
    if (Status s = server.exec(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                              "WHERE table_schema = current_schema() AND table_name = $1 "
                                              "ORDER BY ordinal_position"),
                               {table}, &columns);
        !s.ok())
        return s;
    QStringList names, declared, types;
    for (int i = 0; i < columns.rows(); ++i) {
        const QString type = columns.text(i, 1);
        // Text and character types become TEXT, double precision and real become REAL, and every
        // other server type becomes INTEGER, read later with toLongLong.
        const QString kind = type == QLatin1String("text") || type.startsWith(QLatin1String("character")) ? QStringLiteral("TEXT")
                             : type == QLatin1String("double precision") || type == QLatin1String("real")
                                 ? QStringLiteral("REAL")
                                 : QStringLiteral("INTEGER");
        names << quotedName(columns.text(i, 0));
        types << kind;
        declared << sqliteColumn(columns.text(i, 0), kind);
    }
    // The book gets fixed columns rather than the server's; the insert below still names the
    // server's columns, so these must cover them.
    const QString create = book ? QStringLiteral("CREATE TABLE %1 (table_name TEXT PRIMARY KEY COLLATE NOCASE, "
                                                 "label TEXT NOT NULL, version INTEGER NOT NULL, layout TEXT NOT NULL, "
                                                 "written TEXT NOT NULL)")
                                      .arg(quotedName(table))
                                : QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(table), declared.join(QStringLiteral(", ")));
    if (Status s = target.exec(create); !s.ok())
        return s;

    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    // One statement is prepared per table and reused for each row, with its marks bound by
    // position.
    sqlite::Statement insert(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(quotedName(table), names.join(u','), marks.join(u',')));
    if (!insert.ready())
        return insert.status();
    // The cursor lives inside the snapshot transaction copyAll opened, so every batch sees the
    // same rows.
    if (Status s = server.exec(QStringLiteral("DECLARE corvell_copy_rows NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                                   .arg(names.join(u','), quotedName(table)));
        !s.ok())
        return s;
    for (;;) {
        Result rows;
        if (Status s = server.exec(QStringLiteral("FETCH FORWARD %1 FROM corvell_copy_rows").arg(kFetchRows), {}, &rows); !s.ok())
            return s;
        for (int r = 0; r < rows.rows(); ++r) {
            for (int c = 0; c < rows.columns(); ++c) {
                // Each cell is bound by the kind chosen for its column; a null cell is bound as
                // NULL.
                if (rows.isNull(r, c))
                    insert.bind(c + 1, QVariant());
                else if (types[c] == QLatin1String("TEXT"))
                    insert.bind(c + 1, rows.text(r, c));
                else if (types[c] == QLatin1String("REAL"))
                    insert.bind(c + 1, rows.toDouble(r, c));
                else
                    insert.bindInteger(c + 1, rows.toLongLong(r, c));
            }
            if (Status s = insert.run(); !s.ok())
                return s;
            // Reset clears the last run so the same statement can take the next row's values.
            insert.reset();
        }
        if (rows.rows() < kFetchRows)
            break;
    }
    // Closing frees the cursor's name for the next table's DECLARE.
    if (Status s = server.exec(QStringLiteral("CLOSE corvell_copy_rows")); !s.ok())
        return s;

    QList<IndexInfo> indexes;
    if (Status s = readIndexes(server, table, &indexes); !s.ok())
        return s;
    for (const IndexInfo& index : std::as_const(indexes)) {
        // On the server a key that allows duplicates ends with the identity;
        // the embedded engine's keys break ties by it without naming it.
        QStringList columns = index.columns;
        // For example a non-unique key (name, _id) is created as (name); a unique key, or one made
        // of _id alone, keeps every column.
        if (!index.unique && columns.size() > 1 && columns.last() == QLatin1String("_id"))
            columns.removeLast();
        QStringList cols;
        for (const QString& c : std::as_const(columns))
            cols << quotedName(c);
        if (Status s = target.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                       .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quotedName(index.name),
                                            quotedName(table), cols.join(QStringLiteral(", "))));
            !s.ok())
            return s;
    }
    return Status::good();
}

// Both sides stay in a transaction until every table is copied; on any failure it returns without
// committing either, leaving the caller to discard the file.
Status copyAll(Session& server, sqlite::Database& target)
{
    // One snapshot for every table.
    if (Status s = server.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")); !s.ok())
        return s;
    // Record files' tables hold the hidden identity and version; the book is ours too.
    Result tables;
    if (Status s = server.exec(QStringLiteral("SELECT c.table_name, c.table_name = $1 FROM information_schema.tables c "
                                              "WHERE c.table_schema = current_schema() AND c.table_type = 'BASE TABLE' "
                                              "AND (c.table_name = $1 OR (left(c.table_name, 1) <> '_' "
                                              "AND EXISTS (SELECT 1 FROM information_schema.columns i WHERE i.table_schema = c.table_schema "
                                              "AND i.table_name = c.table_name AND i.column_name = '_id') "
                                              "AND EXISTS (SELECT 1 FROM information_schema.columns v WHERE v.table_schema = c.table_schema "
                                              "AND v.table_name = c.table_name AND v.column_name = '_ver'))) "
                                              "ORDER BY c.table_name"),
                               {QString::fromLatin1(kLayoutBookTable)}, &tables);
        !s.ok())
        return s;
    // One embedded transaction for all tables, so inserts are not committed row by row.
    if (Status s = target.exec(QStringLiteral("BEGIN")); !s.ok())
        return s;
    for (int i = 0; i < tables.rows(); ++i)
        if (Status s = copyTable(server, target, tables.text(i, 0), tables.text(i, 1) == QLatin1String("t")); !s.ok())
            return s;
    if (Status s = target.exec(QStringLiteral("COMMIT")); !s.ok())
        return s;
    // The snapshot ends only after the embedded data is committed.
    return server.exec(QStringLiteral("COMMIT"));
}

}  // namespace

Status copyToSqlite(const QString& server, const QString& path)
{
    Status status;
    Session session = Session::connect(server, &status);
    if (!status.ok())
        return status;
    // For example "records.db" is built as "records.db.partial", so a reader of the target never
    // sees a half-written copy.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);  // a copy left half-written by a run that died
    // The copy holds the business's records: made with the data directory's rule, whatever the mask.
    if (status = createPrivateFile(partial, QFileInfo(path).absolutePath()); !status.ok())
        return status;
    sqlite::Database target = sqlite::Database::open(partial, sqlite::Database::Mode::ReadWriteCreate, &status);
    if (status.ok())
        status = copyAll(session, target);
    // The file must be closed before it is renamed; a close failure is reported only when nothing
    // failed earlier.
    const Status closed = target.isOpen() ? target.close() : Status::good();
    if (status.ok() && !closed.ok())
        status = closed;
    // QFile::rename does not replace an existing file, so a file already at `path` makes the copy
    // fail here.
    if (status.ok() && !QFile::rename(partial, path))
        status = Status::make(Status::Kind::Io, 0, QStringLiteral("The copy %1 could not be renamed to %2").arg(partial, path));
    // On any failure the partial file is removed, so `path` is either the complete copy or left as
    // it was.
    if (!status.ok())
        QFile::remove(partial);
    return status;
}

}  // namespace corvell::pg
