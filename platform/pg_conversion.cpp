/*
 * Reads a table's columns and indexes from the server's catalog, and rebuilds a table to a
 * declared layout. convertTable locks the old table, creates a fresh "_new$" table, and streams
 * the old rows through a server cursor in batches. Each row is rebuilt with carryRecord and
 * inserted into the fresh table. Only when no text was cut does it drop the old table's indexes,
 * rename the old table to a kept name, and rename the fresh one into its place. It then runs the
 * remaining schema statements and resyncs the identity. readIndexes serves both the conversion and
 * the comparison of found indexes with declared ones.
 */
#include "pg_conversion.h"

#include "platform/pg_session.h"
#include "platform/record_buffer.h"
#include "platform/sql_text.h"

#include <QDateTime>

#include <algorithm>

namespace corvell::pg {

namespace {

using sql::quotedName;

// A batch shorter than this also tells the copy loop that the cursor is exhausted.
constexpr int kFetchRows = 1000;    // records read from the old table at a time
constexpr int kMaxNameBytes = 63;   // the server's limit on a name

// The name a conversion keeps the old table under, within the server's limit.
QString keptName(const QString& table)
{
    // The stamp goes down to milliseconds ("zzz"), so the stamp alone is 18 characters including
    // the '$'.
    const QString stamp = QLatin1Char('$') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString base = table;
    // Only the table part is trimmed, one character at a time, until the whole name fits in 63
    // UTF-8 bytes. With the 8-byte prefix and 18-byte stamp, at most 37 bytes of the table name
    // survive, so a 50-character ASCII name loses its last 13.
    while ((QString::fromLatin1(kKeptTablePrefix) + base + stamp).toUtf8().size() > kMaxNameBytes)
        base.chop(1);
    return QString::fromLatin1(kKeptTablePrefix) + base + stamp;
}

}  // namespace

// The shape is reset first, so a failed query leaves it empty. exists is true only when the
// catalog returns at least one column.
Status readTableShape(Session& session, const QString& table, TableShape* shape)
{
    *shape = TableShape{};
    Result r;
    if (Status s = session.exec(QStringLiteral("SELECT upper(column_name), data_type FROM information_schema.columns "
                                               "WHERE table_schema = current_schema() AND table_name = $1 "
                                               "ORDER BY ordinal_position"),
                                {table}, &r);
        !s.ok())
        return s;
    shape->exists = r.rows() > 0;
    for (int i = 0; i < r.rows(); ++i) {
        const QString type = r.text(i, 1);
        // Server type names are folded to the embedded engine's three words. "character varying"
        // becomes TEXT, "real" becomes REAL and "smallint" becomes INTEGER. Any other type keeps
        // the server's name in upper case, e.g. "numeric" becomes "NUMERIC".
        const QString named = type == QLatin1String("text") || type.startsWith(QLatin1String("character"))
                                  ? QStringLiteral("TEXT")
                              : type == QLatin1String("double precision") || type == QLatin1String("real")
                                  ? QStringLiteral("REAL")
                              : type == QLatin1String("bigint") || type == QLatin1String("integer")
                                      || type == QLatin1String("smallint")
                                  ? QStringLiteral("INTEGER")
                                  : type.toUpper();
        shape->columns.append({r.text(i, 0), named});
    }
    return Status::good();
}

Status readIndexes(Session& session, const QString& table, QList<IndexInfo>* indexes)
{
    indexes->clear();
    Result r;
    if (Status s = session.exec(pgsql::indexesOf(), {table}, &r); !s.ok())
        return s;
    for (int i = 0; i < r.rows(); ++i)
        indexes->append({r.text(i, 0), r.text(i, 1) == QLatin1String("t"), r.text(i, 2).split(QChar(0x1f), Qt::SkipEmptyParts)});
    return Status::good();
}

QList<IndexInfo> declaredIndexes(const RecordLayout& layout)
{
    QList<IndexInfo> out;
    for (const IndexInfo& index : pgsql::indexShapes(layout))
        out.append(index);
    return out;
}

// Both lists are taken by value, so sorting them by name leaves the caller's lists untouched.
// Column lists must match in order, not just as sets.
bool sameIndexes(QList<IndexInfo> found, QList<IndexInfo> declared)
{
    auto byName = [](const IndexInfo& a, const IndexInfo& b) { return a.name < b.name; };
    std::sort(found.begin(), found.end(), byName);
    std::sort(declared.begin(), declared.end(), byName);
    if (found.size() != declared.size())
        return false;
    for (qsizetype i = 0; i < found.size(); ++i)
        if (found[i].name != declared[i].name || found[i].unique != declared[i].unique
            || found[i].columns != declared[i].columns)
            return false;
    return true;
}

Status convertTable(Session& session, const RecordLayout& target, const AlternateNames& alternates,
                    const RecordSource& source, const QString& label, QList<TextLoss>* losses, QString* kept)
{
    const RecordLayout& from = *source.layout;
    const QString table = target.tableName();
    // The fresh table is built beside the old one and takes the old name only after every record
    // has been copied.
    const QString fresh = QStringLiteral("_new$") + table;
    // Nobody writes the old table while its records are copied.
    if (Status s = session.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(quotedName(table))); !s.ok())
        return s;
    if (Status s = session.exec(pgsql::createTable(target, fresh)); !s.ok())
        return s;

    // The plan says which old columns and memos are read, in the order the cursor returns them
    // after _id and _ver.
    const CarryPlan plan = planCarry(target, source, alternates);

    // The new table's insert, identity and version first.
    const std::vector<sql::Slot> binds = sql::insertSlots(target);
    // _id and _ver always bind to $1 and $2, and the slots follow from $3 in insertSlots order.
    // The params built per row below use that same order.
    QStringList into{QStringLiteral("_id"), QStringLiteral("_ver")}, values{QStringLiteral("$1"), QStringLiteral("$2")};
    for (const sql::Slot& slot : binds) {
        into << quotedName(slot.kind == sql::Slot::Kind::Memo ? target.memoSqlName(slot.index)
                           : slot.kind == sql::Slot::Kind::Fold ? sql::foldColumn(target.column(slot.index).sqlName)
                                                                : target.column(slot.index).sqlName);
        // The number is taken before appending, so the first slot gets $3, the second $4, and so
        // on.
        values << QStringLiteral("$%1").arg(values.size() + 1);
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quotedName(fresh), into.join(u','), values.join(u','));

    // Each fetched row is read positionally: _id at 0, _ver at 1, then plan.readColumns in order,
    // then plan.readMemos.
    if (Status s = session.exec(QStringLiteral("DECLARE corvell_convert_rows NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY _id")
                                    .arg(plan.selected.join(u','), quotedName(table)));
        !s.ok())
        return s;
    QList<TextLoss> cut;
    // Both buffers are reused for every row. stored is cleared per row, so no cell leaks from one
    // record into the next.
    RecordBuffer stored(source.layout);
    RecordBuffer record(target.shared_from_this());
    for (;;) {
        Result rows;
        if (Status s = session.exec(QStringLiteral("FETCH FORWARD %1 FROM corvell_convert_rows").arg(kFetchRows), {}, &rows);
            !s.ok())
            return s;
        for (int r = 0; r < rows.rows(); ++r) {
            const long long id = rows.toLongLong(r, 0);
            int at = 2;
            stored.clear();
            for (int c : plan.readColumns) {
                const FieldType t = from.field(from.column(c).field).type;
                // The old field's type picks how the cell is read: text as a string, Real as a
                // double, anything else as a 64-bit integer.
                stored.setCell(c, isText(t) ? QVariant(rows.text(r, at))
                                  : t == FieldType::Real ? QVariant(rows.toDouble(r, at))
                                                         : QVariant(qlonglong(rows.toLongLong(r, at))));
                ++at;
            }
            for (int m : plan.readMemos)
                stored.setMemo(m, rows.text(r, at++));

            // Cut text is collected in cut rather than failing the row. Any other failure aborts,
            // and the caller rolls the transaction back.
            if (Status s = carryRecord(target, from, plan, stored, id, label, &record, &cut); !s.ok())
                return s;

            Params params{QVariant(qlonglong(id)), QVariant(qlonglong(rows.toLongLong(r, 1)))};
            for (const sql::Slot& slot : binds)
                params.push_back(sql::slotValue(slot, record));
            if (Status s = session.exec(insert, params); !s.ok())
                return s;
        }
        // A short batch ends the copy. With exactly 2000 rows, the fetches return 1000, 1000 and
        // then 0.
        if (rows.rows() < kFetchRows)
            break;
    }
    if (Status s = session.exec(QStringLiteral("CLOSE corvell_convert_rows")); !s.ok())
        return s;
    // Losses are judged only after every row, so the caller gets the complete list. The old table
    // has not been renamed yet.
    if (!cut.isEmpty()) {
        if (losses)
            *losses = cut;
        return lossFailure(label, cut);
    }

    // The old table stays on the server without its keys, whose names the new table takes.
    QList<IndexInfo> old;
    // Index names are unique per schema on the server, so the old table's indexes must go before
    // the schema statements recreate them under the same names.
    if (Status s = readIndexes(session, table, &old); !s.ok())
        return s;
    for (const IndexInfo& index : std::as_const(old))
        if (Status s = session.exec(QStringLiteral("DROP INDEX %1").arg(quotedName(index.name))); !s.ok())
            return s;
    const QString keptAs = keptName(table);
    if (Status s = session.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(table), quotedName(keptAs)));
        !s.ok())
        return s;
    if (Status s = session.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(fresh), quotedName(table)));
        !s.ok())
        return s;
    const QStringList schema = pgsql::schema(target);
    // Statement 0 is skipped because the fresh table already exists. The rest are the statements
    // rebuildKeys runs as index statements.
    for (qsizetype i = 1; i < schema.size(); ++i)
        if (Status s = session.exec(schema[i]); !s.ok())
            return s;
    // New records continue the numbering past every copied one.
    if (Status s = session.exec(pgsql::resyncIdentity(target)); !s.ok())
        return s;
    // The kept name is handed out only once the swap has fully succeeded.
    if (kept)
        *kept = keptAs;
    return Status::good();
}

}  // namespace corvell::pg
