/*
 * Both functions run one information_schema query through the given session, limited to
 * current_schema(), and append its rows to the caller's list. On failure they return the driver's
 * text; on success, an empty string. Because they append rather than replace, any entries the
 * caller's list already holds stay in front.
 */
#include "tools/admin/server_tables.h"

namespace corvell::admin {

QString serverTables(pg::Session& server, QStringList* tables)
{
    pg::Result r;
    const Status s = server.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() ORDER BY table_name"),
                                 {}, &r);
    // On failure `tables` is left untouched.
    if (!s.ok())
        return s.driverText();
    for (int i = 0; i < r.rows(); ++i)
        tables->append(r.text(i, 0));
    return {};
}

QString serverColumns(pg::Session& server, const QString& table, QList<ServerColumn>* columns)
{
    pg::Result r;
    const Status s = server.exec(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                                "WHERE table_schema = current_schema() AND table_name = $1 "
                                                "ORDER BY ordinal_position"),
                                 {table}, &r);
    if (!s.ok())
        return s.driverText();
    for (int i = 0; i < r.rows(); ++i)
        columns->append({r.text(i, 0), r.text(i, 1)});
    // No rows is reported as the table not existing in the session's current schema, so callers
    // get a reason instead of an empty layout.
    if (columns->isEmpty())
        return QStringLiteral("the server has no table %1").arg(table);
    return {};
}

}  // namespace corvell::admin
