#include "sqlite_query_plans.h"

#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_statement.h"

#include <QDir>
#include <sqlite3.h>

namespace corvell {

Status explainPageQueries(const QString& dataDir, const RecordLayout& layout, int key, bool analyze,
                          std::vector<QueryPlan>* plans)
{
    plans->clear();
    Status s;
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName));
    const sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadWrite, &s);
    if (!s.ok())
        return s;
    if (analyze)
        if (s = sqlite::Statement(db, QStringLiteral("ANALYZE")).run(); !s.ok())
            return s;
    for (const QString& query : sql::pageQueries(layout, key)) {
        sqlite::Statement explain(db, QStringLiteral("EXPLAIN QUERY PLAN ") + query);
        if (!explain.ready())
            return explain.status();
        QStringList details;
        int rc;
        while ((rc = explain.step()) == SQLITE_ROW)
            details << explain.text(3);
        if (rc != SQLITE_DONE)
            return explain.failure();
        plans->push_back({query, details.join(QStringLiteral(" | "))});
    }
    return Status::good();
}

}  // namespace corvell
