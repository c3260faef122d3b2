/*
 * Opens its own connection to the data directory's database, optionally runs ANALYZE, and asks
 * SQLite for the plan of the SQL the engine would run for a key's page queries, a located seek or
 * a sum. Each entry point builds its SQL with the sql text helpers and hands it to explain, which
 * collects the plan's detail column.
 */
#include "sqlite_query_plans.h"

#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_statement.h"

#include <QDir>
#include <sqlite3.h>

namespace corvell {

namespace {

sqlite::Database openPlanned(const QString& dataDir, bool analyze, Status* s)
{
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
    // Opened read-write because ANALYZE writes its statistics into the database.
    sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadWrite, s);
    if (!s->ok())
        return db;
    // Registers the engine's own SQL functions on this connection before any query is prepared.
    SqliteConnection::addFunctions(db);  // a query that calls one of ours cannot be planned without it
    if (analyze)
        *s = sqlite::Statement(db, QStringLiteral("ANALYZE")).run();
    return db;
}

Status explain(const sqlite::Database& db, const QString& query, QueryPlan* plan)
{
    sqlite::Statement explain(db, QStringLiteral("EXPLAIN QUERY PLAN ") + query);
    if (!explain.ready())
        return explain.status();
    QStringList details;
    int rc;
    while ((rc = explain.step()) == SQLITE_ROW)
        details << explain.text(3);
    if (rc != SQLITE_DONE)
        return explain.failure();
    *plan = {query, details.join(QStringLiteral(" | "))};
    return Status::good();
}

}  // namespace

Status explainPageQueries(const QString& dataDir, const RecordLayout& layout, int key, bool analyze,
                          std::vector<QueryPlan>* plans)
{
    // Cleared first. On a failure, plans holds only those explained before it.
    plans->clear();
    Status s;
    const sqlite::Database db = openPlanned(dataDir, analyze, &s);
    if (!s.ok())
        return s;
    for (const QString& query : sql::pageQueries(layout, key)) {
        QueryPlan plan;
        if (s = explain(db, query, &plan); !s.ok())
            return s;
        plans->push_back(plan);
    }
    return Status::good();
}

Status explainLocate(const QString& dataDir, const RecordLayout& layout, int key, bool analyze, QueryPlan* plan)
{
    // Refused before anything is opened when the key has no located component.
    if (sql::locatedComponent(layout, key) < 0)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The key is not located without regard to case"));
    Status s;
    const sqlite::Database db = openPlanned(dataDir, analyze, &s);
    return s.ok() ? explain(db, sql::locate(layout, key), plan) : s;
}

Status explainSum(const QString& dataDir, const RecordLayout& layout, int key, int leading,
                  const std::vector<int>& fields, bool analyze, QueryPlan* plan)
{
    Status s;
    const sqlite::Database db = openPlanned(dataDir, analyze, &s);
    return s.ok() ? explain(db, sql::sum(layout, key, size_t(leading), fields), plan) : s;
}

}  // namespace corvell
