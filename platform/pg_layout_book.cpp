/*
 * Keeps the layout book on the server: one row per table holding its layout version and its JSON
 * declaration. Reading first asks whether the book exists, so a database without it reads as "no
 * row" rather than as an error. Writing creates the book when missing. It then deletes every row
 * whose name matches case-insensitively before inserting, so a table has at most one row whatever
 * case its name was written in.
 */
#include "pg_layout_book.h"

#include "platform/layout_book.h"
#include "platform/pg_session.h"
#include "platform/sql_text.h"

#include <QDateTime>

namespace corvell::pg {

namespace {

// Quoted, so to_regclass and the statements keep the name's exact case.
QString bookName() { return sql::quotedName(QString::fromLatin1(kLayoutBookTable)); }

}  // namespace

Status readStoredLayout(Session& session, const QString& table, std::optional<StoredLayout>* stored)
{
    stored->reset();
    Result exists;
    if (Status s = session.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {bookName()}, &exists); !s.ok())
        return s;
    // The server's boolean comes back as text, with "t" for true.
    if (exists.text(0, 0) != QLatin1String("t"))
        return Status::good();
    Result row;
    if (Status s = session.exec(QStringLiteral("SELECT version, layout FROM %1 WHERE lower(table_name) = lower($1)").arg(bookName()),
                                {table}, &row);
        !s.ok())
        return s;
    if (row.rows() == 0)
        return Status::good();
    // A row whose JSON does not parse leaves stored empty, but still reports success.
    if (std::optional<FileDecl> decl = layoutFromJson(row.text(0, 1), table))
        *stored = StoredLayout{int(row.toLongLong(0, 0)), std::move(*decl)};
    return Status::good();
}

Status writeStoredLayout(Session& session, const QString& table, int version, const FileDecl& decl)
{
    if (Status s = session.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_name TEXT COLLATE \"C\" PRIMARY KEY, "
                                               "label TEXT NOT NULL, version BIGINT NOT NULL, layout TEXT NOT NULL, "
                                               "written TEXT NOT NULL)")
                                    .arg(bookName()));
        !s.ok())
        return s;
    // The primary key compares case-sensitively, so this delete is what replaces a row stored
    // under a name differing only in case.
    if (Status s = session.exec(QStringLiteral("DELETE FROM %1 WHERE lower(table_name) = lower($1)").arg(bookName()), {table});
        !s.ok())
        return s;
    // written is the current UTC time in ISO form.
    return session.exec(QStringLiteral("INSERT INTO %1 (table_name, label, version, layout, written) VALUES ($1, $2, $3, $4, $5)")
                            .arg(bookName()),
                        {table, decl.label, QVariant(qlonglong(version)), layoutToJson(decl),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
}

}  // namespace corvell::pg
