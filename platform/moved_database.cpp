/*
 * Keeps and reads a note inside the embedded database that its data was copied to a server.
 * movedTo() first looks for the note's table in sqlite_master, then reads the newest place.
 * markMoved() creates the table if needed and appends the place with the current UTC time.
 * movedRefusal() turns a found place into the Io status that blocks opening.
 */
#include "moved_database.h"

#include "platform/sqlite_database.h"
#include "platform/sqlite_statement.h"

#include <QDateTime>

#include <sqlite3.h>

namespace corvell {

Status movedTo(const sqlite::Database& db, QString* where)
{
    where->clear();
    // One look at the schema: a database that never moved has no such table.
    sqlite::Statement probe(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                                    .arg(QLatin1String(kMovedTable)));
    if (!probe.ready())
        return probe.status();
    const int rc = probe.step();
    // No such table: the data stayed, so `where` stays cleared and the result is good.
    if (rc == SQLITE_DONE)
        return Status::good();
    if (rc != SQLITE_ROW)
        return probe.failure();
    // Each copy appends a row, so the highest rowid holds the latest place; earlier places are
    // ignored.
    sqlite::Statement note(db, QStringLiteral("SELECT place FROM \"%1\" ORDER BY rowid DESC LIMIT 1")
                                   .arg(QLatin1String(kMovedTable)));
    if (!note.ready())
        return note.status();
    const int step = note.step();
    if (step == SQLITE_ROW)
        *where = note.text(0);
    // An empty table ends DONE at once: still good, with `where` left empty.
    return step == SQLITE_ROW || step == SQLITE_DONE ? Status::good() : note.failure();
}

Status markMoved(sqlite::Database& db, const QString& where)
{
    if (Status s = db.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (place TEXT NOT NULL, moved TEXT NOT NULL)")
                .arg(QLatin1String(kMovedTable)));
        !s.ok())
        return s;
    sqlite::Statement insert(db, QStringLiteral("INSERT INTO \"%1\" (place, moved) VALUES (?1, ?2)")
                                     .arg(QLatin1String(kMovedTable)));
    if (!insert.ready())
        return insert.status();
    insert.bind(1, where);
    // The move's time, as ISO text, is stored alongside; movedTo() reads only the place.
    insert.bind(2, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return insert.step() == SQLITE_DONE ? Status::good() : insert.failure();
}

Status movedRefusal(const QString& where)
{
    // Code 0: the refusal carries no driver code, only the text.
    return Status::make(Status::Kind::Io, 0,
                        QStringLiteral("The data of this directory was moved to the database server %1, and "
                                       "Corvell.db is no longer in use. To work on the data there, add under [Storage] "
                                       "in this directory's Corvell.INI the line "
                                       "Server=host=... port=... dbname=... user=... naming that server and database.")
                            .arg(where));
}

}  // namespace corvell
