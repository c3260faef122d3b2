#include "tools/admin/server_copy.h"

#include "platform/file_lock.h"
#include "platform/layout_book.h"
#include "platform/login_place.h"
#include "platform/login_store.h"
#include "platform/moved_database.h"
#include "platform/pg_login_store.h"
#include "platform/session_locks.h"
#include "platform/sqlite_database.h"
#include "platform/pg_connection.h"
#include "platform/pg_session.h"
#include "platform/pg_sql.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_reservations.h"
#include "tools/admin/server_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace corvell::admin {

namespace {

using sql::quotedName;

// One column of a table in the embedded database.
struct SourceColumn {
    QString name;
    QString type;  // as declared, upper case
    int primaryKey = 0;  // its place in the primary key (1, 2, ...); 0 when not in it
    bool notNull = false;
};

// The embedded database, opened read-only and read inside one transaction, so
// that the copy is one moment's data even while others keep working.
class Source {
public:
    ~Source()
    {
        if (db_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db_);
        }
    }

    QString open(const QString& dataDir)
    {
        const QString path = QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
        if (!QFileInfo::exists(path))
            return QStringLiteral("%1 has no embedded database (%2).").arg(dataDir, SqliteConnection::kDatabaseName);
        return openFile(path);
    }

    QString openFile(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return QStringLiteral("the embedded database %1 could not be opened: %2").arg(path, error());
        sqlite3_busy_timeout(db_, SqliteConnection::kBusyTimeoutMs);
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return QStringLiteral("the embedded database could not be read: %1").arg(error());
        return {};
    }

    // Ends the read; the copy has every row it needs.
    void finish()
    {
        if (db_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    QString error() const { return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory"); }

    // Runs `sql` with optional text parameters; `row` sees each row. Empty when it went well.
    QString query(const QString& sql, const QStringList& params, const std::function<void(sqlite3_stmt*)>& row) const
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return error();
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, params[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? QString() : error();
    }

    QString tables(QStringList* names) const
    {
        return query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                    "ESCAPE '\\' ORDER BY name"),
                     {}, [&](sqlite3_stmt* s) { names->append(text(s, 0)); });
    }

    QString columns(const QString& table, QList<SourceColumn>* columns) const
    {
        return query(QStringLiteral("SELECT name, upper(type), pk, \"notnull\" FROM pragma_table_info(?1) ORDER BY cid"),
                     {table}, [&](sqlite3_stmt* s) {
                         columns->append({text(s, 0), text(s, 1), sqlite3_column_int(s, 2), sqlite3_column_int(s, 3) != 0});
                     });
    }

    static QString text(sqlite3_stmt* s, int c)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    }

private:
    sqlite3* db_ = nullptr;
};

// One row of the server's COPY text format at a time, sent in large pieces.
class CopyIn {
public:
    explicit CopyIn(PGconn* conn) : conn_(conn) {}

    // Starts COPY into `columns` of `table`; empty when the server is ready for rows.
    QString start(const QString& table, const QStringList& columns)
    {
        QStringList quoted;
        for (const QString& c : columns)
            quoted << quotedName(c);
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quotedName(table), quoted.join(u", "));
        PGresult* r = PQexec(conn_, sql.toUtf8().constData());
        const bool ready = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        return ready ? QString() : serverError();
    }

    void null() { cell("\\N", false); }
    void value(const QByteArray& text) { cell(text, true); }
    void endRow()
    {
        buffer_.back() = '\n';  // the last separator ends the row
    }
    QString flushIfFull() { return buffer_.size() >= 1 << 20 ? send() : QString(); }

    // Sends what is left and ends the COPY; empty when the server took every row.
    QString finish()
    {
        if (QString e = send(); !e.isEmpty())
            return e;
        if (PQputCopyEnd(conn_, nullptr) != 1)
            return serverError();
        QString failure;
        while (PGresult* r = PQgetResult(conn_)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
                failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        return failure;
    }

    // Gives up a COPY under way (the caller then rolls back).
    void abandon()
    {
        PQputCopyEnd(conn_, "copy abandoned");
        while (PGresult* r = PQgetResult(conn_))
            PQclear(r);
    }

private:
    void cell(const QByteArray& text, bool escape)
    {
        if (!escape) {
            buffer_ += text;
        } else {
            for (char ch : text) {
                switch (ch) {
                case '\\': buffer_ += "\\\\"; break;
                case '\t': buffer_ += "\\t"; break;
                case '\n': buffer_ += "\\n"; break;
                case '\r': buffer_ += "\\r"; break;
                default: buffer_ += ch;
                }
            }
        }
        buffer_ += '\t';
    }
    QString send()
    {
        if (!buffer_.isEmpty() && PQputCopyData(conn_, buffer_.constData(), int(buffer_.size())) != 1)
            return serverError();
        buffer_.clear();
        return {};
    }
    QString serverError() const { return QString::fromUtf8(PQerrorMessage(conn_)).trimmed(); }

    PGconn* conn_;
    QByteArray buffer_;
};

// The text of a stored cell for the server's COPY: numbers as their digits,
// binary data as bytea hex when the column takes it.
QByteArray cellText(sqlite3_stmt* s, int c, bool bytea)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER: return QByteArray::number(sqlite3_column_int64(s, c));
    case SQLITE_FLOAT: return pg::paramText(sqlite3_column_double(s, c));
    case SQLITE_BLOB: {
        const QByteArray raw(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
        return bytea ? "\\x" + raw.toHex() : raw;
    }
    default:
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    }
}

// Where each column the server table has comes from in the embedded table.
struct ColumnSource {
    int column = -1;    // the embedded table's column (its value, or the value folded)
    bool fold = false;  // the server column holds our fold of that column's text
    bool bytea = false; // the server column holds binary data
};

// Matches the server table's columns to the embedded one's: every column on
// either side must have its counterpart (fold columns are written anew from
// the text they fold), or the copy would lose or invent data.
QString matchColumns(const QString& table, const QList<SourceColumn>& source, const QList<ServerColumn>& server,
                     QList<ColumnSource>* plan)
{
    QHash<QString, int> byName;  // upper-case name -> embedded column
    QHash<QString, int> byFold;  // upper-case fold column name -> the embedded column it folds
    for (int i = 0; i < source.size(); ++i) {
        byName.insert(source[i].name.toUpper(), i);
        byFold.insert(sql::foldColumn(source[i].name).toUpper(), i);
    }
    QSet<int> used;
    for (const ServerColumn& c : server) {
        ColumnSource from;
        from.bytea = c.type == QLatin1String("bytea");
        if (sql::isFoldColumn(c.name) && byFold.contains(c.name.toUpper())) {
            from.column = byFold.value(c.name.toUpper());
            from.fold = true;
        } else if (byName.contains(c.name.toUpper())) {
            from.column = byName.value(c.name.toUpper());
            used.insert(from.column);
        } else {
            return QStringLiteral("the table %1 in the embedded database has no column %2 that its declaration has: "
                                  "open the data with Corvell once, so that it brings the file up to date, then copy again.")
                .arg(table, c.name);
        }
        plan->append(from);
    }
    for (int i = 0; i < source.size(); ++i)
        if (!used.contains(i) && !sql::isFoldColumn(source[i].name))
            return QStringLiteral("the table %1 in the embedded database has a column %2 that its declaration lacks: "
                                  "open the data with Corvell once, so that it brings the file up to date, then copy again.")
                .arg(table, source[i].name);
    return {};
}

// A table of no record file (the layout book, a copy kept before a conversion):
// made on the server with the same columns, typed by their declared types, text
// compared byte by byte as the server engine's text is (and as the server's
// layout book is made).
QString createPlainTable(pg::Session& server, const QString& table, const QList<SourceColumn>& columns)
{
    QStringList defs;
    QMap<int, QString> primary;
    for (const SourceColumn& c : columns) {
        QString type = QStringLiteral("text COLLATE \"C\"");
        if (c.type.contains(QLatin1String("INT")))
            type = QStringLiteral("bigint");
        else if (c.type.contains(QLatin1String("REAL")) || c.type.contains(QLatin1String("FLOA")) ||
                 c.type.contains(QLatin1String("DOUB")))
            type = QStringLiteral("double precision");
        else if (c.type.contains(QLatin1String("BLOB")))
            type = QStringLiteral("bytea");
        defs << quotedName(c.name) + u' ' + type + (c.notNull ? QStringLiteral(" NOT NULL") : QString());
        if (c.primaryKey > 0)
            primary.insert(c.primaryKey, quotedName(c.name));
    }
    if (!primary.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (%1)").arg(QStringList(primary.values()).join(u", "));
    const Status s = server.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(table), defs.join(u", ")));
    return s.ok() ? QString() : s.driverText();
}

// Copies every row of `table`; `rows` receives how many.
QString copyRows(const Source& source, pg::Session& server, const QString& table, const QString& targetTable,
                 const QList<SourceColumn>& columns, const QList<ServerColumn>& target, const QList<ColumnSource>& plan,
                 long long* rows)
{
    QStringList selected, names;
    for (const SourceColumn& c : columns)
        selected << quotedName(c.name);
    for (const ServerColumn& c : target)
        names << c.name;
    // COPY goes by the raw connection: what the session still queues goes first.
    if (Status s = server.flush(); !s.ok())
        return QStringLiteral("the table %1 could not be written on the server: %2").arg(table, s.driverText());
    CopyIn copy(server.get());
    if (QString e = copy.start(targetTable, names); !e.isEmpty())
        return QStringLiteral("the table %1 could not be written on the server: %2").arg(table, e);
    QString failure;
    *rows = 0;
    const QString read = source.query(
        QStringLiteral("SELECT %1 FROM %2").arg(selected.join(u", "), quotedName(table)), {}, [&](sqlite3_stmt* s) {
            if (!failure.isEmpty())
                return;
            for (const ColumnSource& from : plan) {
                if (sqlite3_column_type(s, from.column) == SQLITE_NULL)
                    copy.null();
                else if (from.fold)
                    copy.value(sql::foldedValue(Source::text(s, from.column)).toString().toUtf8());
                else
                    copy.value(cellText(s, from.column, from.bytea));
            }
            copy.endRow();
            ++*rows;
            failure = copy.flushIfFull();
        });
    if (!read.isEmpty() || !failure.isEmpty()) {
        copy.abandon();
        return read.isEmpty() ? QStringLiteral("the table %1 could not be written on the server: %2").arg(table, failure)
                              : QStringLiteral("the table %1 could not be read: %2").arg(table, read);
    }
    if (QString e = copy.finish(); !e.isEmpty())
        return QStringLiteral("the table %1 could not be written on the server: %2").arg(table, e);
    return {};
}


// The user list of the data directory (CorvellLogin.db), read in one moment:
// users with their hashes, rights, the names of rights and the counted wrong
// tries, so that every wait still running goes along.
struct UserList {
    struct User {
        long long id;
        QString name;
        QString hash;
        long long supervisor;
    };
    QList<User> users;
    QList<QStringList> rights;       // user id, procedure, mask
    QList<QStringList> accessNames;  // procedure, names
    QList<QStringList> attempts;     // name, failures, last failure
    QList<long long> sessions;       // open sessions' handles
    bool tasksGiven = false;         // the list gave the named tasks to its users already
};

QString readUserList(const QString& path, UserList* list)
{
    Source login;
    if (QString e = login.openFile(path); !e.isEmpty())
        return e;
    // A list an earlier version made may lack the later tables: what is not there holds nothing.
    QStringList tables;
    if (QString e = login.tables(&tables); !e.isEmpty())
        return e;
    auto rows = [&](const char* sql, int columns, QList<QStringList>* out) {
        if (!tables.contains(QString::fromLatin1(sql).section(u' ', -1)))
            return QString();
        return login.query(QString::fromLatin1(sql), {}, [&](sqlite3_stmt* st) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << Source::text(st, c);
            out->append(row);
        });
    };
    if (QString e = login.query(QStringLiteral("SELECT id, name, hash, supervisor FROM users ORDER BY id"), {},
                                [&](sqlite3_stmt* st) {
                                    list->users.append({sqlite3_column_int64(st, 0), Source::text(st, 1),
                                                        Source::text(st, 2), sqlite3_column_int64(st, 3)});
                                });
        !e.isEmpty())
        return e;
    if (QString e = rows("SELECT user_id, procedure, mask FROM rights", 3, &list->rights); !e.isEmpty())
        return e;
    if (QString e = rows("SELECT procedure, names FROM access_names", 2, &list->accessNames); !e.isEmpty())
        return e;
    if (QString e = rows("SELECT name, failures, last_failure FROM attempts", 3, &list->attempts); !e.isEmpty())
        return e;
    QList<QStringList> conversions;
    if (QString e = rows("SELECT name FROM conversions", 1, &conversions); !e.isEmpty())
        return e;
    for (const QStringList& c : std::as_const(conversions))
        list->tasksGiven = list->tasksGiven || c.value(0) == QLatin1String(LoginStore::kTaskRightsConversion);
    if (!tables.contains(QStringLiteral("sessions")))
        return {};
    return login.query(QStringLiteral("SELECT handle FROM sessions"), {},
                       [&](sqlite3_stmt* st) { list->sessions.append(sqlite3_column_int64(st, 0)); });
}

// Writes `list` into the server's user list tables (made where missing), in
// the session's transaction; refused where the server has users already.
QString writeUserList(pg::Session& server, const UserList& list)
{
    if (Status s = PgLoginStore::createTables(server); !s.ok())
        return QStringLiteral("the user list could not be made on the server: %1").arg(s.driverText());
    pg::Result any;
    if (Status s = server.exec(QStringLiteral("SELECT 1 FROM \"_login_users\" LIMIT 1"), {}, &any); !s.ok())
        return QStringLiteral("the server's user list could not be read: %1").arg(s.driverText());
    if (any.rows() > 0)
        return QStringLiteral("the server database already has a user list; the shop's users cannot be put beside it. "
                              "Copy into an empty database.");
    for (const UserList::User& u : list.users)
        if (Status s = server.exec(QStringLiteral("INSERT INTO \"_login_users\" (id, name, hash, supervisor) "
                                                  "VALUES ($1, $2, $3, $4)"),
                                   {qlonglong(u.id), u.name, u.hash, qlonglong(u.supervisor)});
            !s.ok())
            return QStringLiteral("the user %1 could not be copied: %2").arg(u.name, s.driverText());
    // Users added on the server later get numbers past the copied ones.
    if (Status s = server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"_login_users\"', 'id'), "
                                              "coalesce((SELECT max(id) FROM \"_login_users\"), 0) + 1, false)"));
        !s.ok())
        return QStringLiteral("the numbering of the user list could not be set: %1").arg(s.driverText());
    for (const QStringList& r : list.rights)
        if (Status s = server.exec(QStringLiteral("INSERT INTO \"_login_rights\" (user_id, procedure, mask) "
                                                  "VALUES ($1, $2, $3)"),
                                   {r[0], r[1], r[2]});
            !s.ok())
            return QStringLiteral("the rights could not be copied: %1").arg(s.driverText());
    // The server's list must not give the tasks again to users whose rights were set since.
    if (Status s = PgLoginStore::recordTasksGiven(server, list.tasksGiven); !s.ok())
        return QStringLiteral("the rights could not be copied: %1").arg(s.driverText());
    for (const QStringList& r : list.accessNames)
        if (Status s = server.exec(QStringLiteral("INSERT INTO \"_login_access_names\" (procedure, names) VALUES ($1, $2)"),
                                   {r[0], r[1]});
            !s.ok())
            return QStringLiteral("the names of the rights could not be copied: %1").arg(s.driverText());
    for (const QStringList& r : list.attempts)
        if (Status s = server.exec(QStringLiteral("INSERT INTO \"_login_attempts\" (name, failures, last_failure) "
                                                  "VALUES ($1, $2, $3)"),
                                   {r[0], r[1], r[2]});
            !s.ok())
            return QStringLiteral("the counted wrong passwords could not be copied: %1").arg(s.driverText());
    return {};
}

}  // namespace

CopyOutcome copyToServer(const Catalog& catalog, const QString& dataDir, const QString& serverSetting,
                         const std::function<void(const CopiedTable&)>& progress)
{
    CopyOutcome out;
    const auto fail = [&](const QString& why) {
        out.tables.clear();
        out.failure = why;
        return out;
    };

    Source source;
    if (QString e = source.open(dataDir); !e.isEmpty())
        return fail(e);
    QStringList tables;
    if (QString e = source.tables(&tables); !e.isEmpty())
        return fail(QStringLiteral("the embedded database could not be read: %1").arg(e));

    // Data that went to a server once is there; a second copy would fork it.
    const QString movedTable = QString::fromLatin1(kMovedTable);
    if (tables.contains(movedTable)) {
        QString where;
        const QString e = source.query(QStringLiteral("SELECT place FROM %1").arg(quotedName(movedTable)), {},
                                       [&](sqlite3_stmt* st) { where = Source::text(st, 0); });
        return fail(e.isEmpty() ? QStringLiteral("the data of %1 was moved to the server %2 already; nothing was copied.")
                                      .arg(dataDir, where)
                                : QStringLiteral("the embedded database could not be read: %1").arg(e));
    }

    // Record files' tables by name, made from their base files' declarations
    // (an alias file shares its base file's table).
    QHash<QString, LayoutPtr> records;
    for (const LayoutPtr& layout : catalog.files())
        if (layout->decl().aliasOf.isEmpty())
            records.insert(layout->tableName().toUpper(), layout);

    // Every record file to itself while it is copied and marked as moved:
    // refused while a station has one open, and none opens one meanwhile.
    std::vector<std::unique_ptr<FileLock>> held;
    for (const LayoutPtr& layout : std::as_const(records)) {
        Status locked;
        auto lock = FileLock::exclusive(FileLock::lockFileIn(dataDir), layout->tableName(), &locked);
        if (!lock)
            return fail(locked.is(Status::Kind::Locked)
                            ? QStringLiteral("a workstation has %1 open: close Corvell everywhere, then copy again. "
                                             "Nothing was copied.")
                                  .arg(layout->decl().label)
                            : QStringLiteral("the lock of %1 could not be taken: %2").arg(layout->decl().label,
                                                                                          locked.driverText()));
        held.push_back(std::move(lock));
    }

    // The users go along; a shop that had users and lost its list is not copied without them.
    UserList users;
    const QString listPath = QDir(dataDir).filePath(QString::fromLatin1(LoginStore::kFileName));
    const bool hasList = QFileInfo::exists(listPath);
    if (hasList) {
        if (QString e = readUserList(listPath, &users); !e.isEmpty())
            return fail(QStringLiteral("the user list %1 could not be read: %2").arg(listPath, e));
        Status opened;
        auto sessions = SessionLocks::open(QDir(dataDir).filePath(QString::fromLatin1(LoginStore::kSessionLockName)),
                                           dataDir, &opened);
        if (!sessions)
            return fail(QStringLiteral("the login sessions could not be checked: %1").arg(opened.driverText()));
        for (long long handle : std::as_const(users.sessions))
            if (sessions->inUse(handle))
                return fail(QStringLiteral("someone is logged in to Corvell on this data: close Corvell everywhere, "
                                           "then copy again. Nothing was copied."));
    } else {
        bool hadUsers = false;
        if (tables.contains(QString::fromLatin1(kUsersSetUpTable))) {
            const QString e = source.query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quotedName(kUsersSetUpTable)), {},
                                           [&](sqlite3_stmt*) { hadUsers = true; });
            if (!e.isEmpty())
                return fail(QStringLiteral("the embedded database could not be read: %1").arg(e));
        }
        if (hadUsers)
            return fail(QStringLiteral("the user list %1 is missing, though this data had users: put it back from a "
                                       "backup, then copy again. Nothing was copied.")
                            .arg(listPath));
    }

    // Bookings belong to the workstation that made them, and a booked record is
    // only half made: a copy now would turn it into a saved one.
    const QString reservations = QString::fromLatin1(kReservationTable);
    if (tables.contains(reservations)) {
        long long booked = 0;
        const QString e = source.query(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(reservations)), {},
                                       [&](sqlite3_stmt* s) { booked = sqlite3_column_int64(s, 0); });
        if (!e.isEmpty())
            return fail(QStringLiteral("the embedded database could not be read: %1").arg(e));
        if (booked > 0)
            return fail(QStringLiteral("%1 records are booked by forms that were not saved (someone is still working, or "
                                       "a workstation stopped): close Corvell everywhere and release them "
                                       "(Maintenance, Release), then copy again. Nothing was copied.")
                            .arg(booked));
        tables.removeAll(reservations);
    }
    if (tables.isEmpty())
        return fail(QStringLiteral("the embedded database of %1 holds no tables; there is nothing to copy.").arg(dataDir));

    Status s;
    std::unique_ptr<PgConnection> engine = PgConnection::open(serverSetting, dataDir, &s);
    if (!engine)
        return fail(s.driverText());
    pg::Session& server = engine->session();

    // Our tables in the server database already: never overwrite a shop's data.
    QSet<QString> ours;
    for (const QString& t : tables)
        ours.insert(t.toUpper());
    for (const LayoutPtr& layout : catalog.files())
        ours.insert(layout->tableName().toUpper());
    ours.insert(QString::fromLatin1(kLayoutBookTable).toUpper());
    // The server engine's bookings table is made by every connection, this one's too: it is no sign of data.
    QStringList present;
    if (QString e = serverTables(server, &present); !e.isEmpty())
        return fail(QStringLiteral("the server database could not be read: %1").arg(e));
    QStringList clash;
    for (const QString& t : present)
        if (ours.contains(t.toUpper()))
            clash << t;
    if (!clash.isEmpty())
        return fail(QStringLiteral("the server database already holds Corvell's tables (%1); nothing was copied. "
                                   "Copy into an empty database.")
                        .arg(clash.join(u", ")));

    if (s = engine->begin(); !s.ok())
        return fail(QStringLiteral("the server refused to begin the copy: %1").arg(s.driverText()));
    // From here on a failure rolls everything back: the server database stays empty.
    const auto abandon = [&](const QString& why) {
        engine->rollback();
        return fail(why + QStringLiteral(" Nothing was copied."));
    };
    for (const QString& table : tables) {
        QList<SourceColumn> columns;
        if (QString e = source.columns(table, &columns); !e.isEmpty())
            return abandon(QStringLiteral("the table %1 could not be read: %2").arg(table, e));
        const LayoutPtr layout = records.value(table.toUpper());
        QString made;
        if (!layout)
            made = createPlainTable(server, table, columns);
        else if (const Status c = engine->createTable(*layout); !c.ok())
            made = c.driverText().isEmpty() ? c.text() : c.driverText();
        if (!made.isEmpty())
            return abandon(QStringLiteral("the table %1 could not be made on the server: %2").arg(table, made));
        // The name the server knows it by (a record file's table as its declaration spells it).
        const QString target = layout ? layout->tableName() : table;
        QList<ServerColumn> targetColumns;
        if (QString e = serverColumns(server, target, &targetColumns); !e.isEmpty())
            return abandon(QStringLiteral("the table %1 on the server could not be read: %2").arg(target, e));
        QList<ColumnSource> plan;
        if (QString e = matchColumns(table, columns, targetColumns, &plan); !e.isEmpty())
            return abandon(e);
        CopiedTable copied{target, 0};
        if (QString e = copyRows(source, server, table, target, columns, targetColumns, plan, &copied.records); !e.isEmpty())
            return abandon(e);
        // The server numbers new records past the copied ones.
        if (layout)
            if (s = server.exec(pgsql::resyncIdentity(*layout)); !s.ok())
                return abandon(QStringLiteral("the numbering of the table %1 could not be set: %2").arg(target, s.driverText()));
        out.tables.append(copied);
        if (progress)
            progress(copied);
    }
    if (hasList)
        if (QString e = writeUserList(server, users); !e.isEmpty())
            return abandon(e);
    // The server's own key checker, for Fix, where this role may set it up; without it Fix counts keys instead.
    if (s = server.exec(QStringLiteral("SAVEPOINT checker; CREATE EXTENSION IF NOT EXISTS amcheck; RELEASE SAVEPOINT checker"));
        !s.ok())
        if (s = server.exec(QStringLiteral("ROLLBACK TO SAVEPOINT checker; RELEASE SAVEPOINT checker")); !s.ok())
            return abandon(QStringLiteral("the copy could not go on: %1").arg(s.driverText()));
    source.finish();

    // The embedded database says where its data went, from the moment the
    // server holds it: written first, kept only when the server kept the copy.
    pg::Result name;
    if (s = server.exec(QStringLiteral("SELECT current_database()"), {}, &name); !s.ok())
        return abandon(QStringLiteral("the server database could not be named: %1").arg(s.driverText()));
    const QString where = pg::Session::placeOf(serverSetting) + u'/' + name.text(0, 0);
    sqlite::Database note = sqlite::Database::open(
        QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)), sqlite::Database::Mode::ReadWrite, &s);
    if (!note.isOpen())
        return abandon(QStringLiteral("the embedded database could not be marked as moved: %1").arg(s.driverText()));
    note.setBusyTimeout(SqliteConnection::kBusyTimeoutMs);
    if (s = note.exec(QStringLiteral("BEGIN IMMEDIATE")); !s.ok())
        return abandon(QStringLiteral("the embedded database could not be marked as moved: %1").arg(s.driverText()));
    if (s = markMoved(note, where); !s.ok()) {
        (void)note.exec(QStringLiteral("ROLLBACK"));
        return abandon(QStringLiteral("the embedded database could not be marked as moved: %1").arg(s.driverText()));
    }
    if (s = engine->commit(); !s.ok()) {
        (void)note.exec(QStringLiteral("ROLLBACK"));
        return abandon(QStringLiteral("the server did not keep the copy: %1").arg(s.driverText()));
    }
    if (s = note.exec(QStringLiteral("COMMIT")); !s.ok()) {
        (void)note.exec(QStringLiteral("ROLLBACK"));
        out.failure = QStringLiteral("the data was copied to %1, but %2 could not be marked as moved (%3): no "
                                     "workstation may use it any more; point every workstation's Corvell.INI at the "
                                     "server.")
                          .arg(where, QString::fromLatin1(SqliteConnection::kDatabaseName), s.driverText());
        return out;
    }
    out.movedTo = where;
    return out;
}

}  // namespace corvell::admin
