// The raw baselines of the server benchmarks: statements run straight through
// libpq, each prepared once on the server and run again and again as the
// engine runs its cached ones, reading every cell of every row; and a table
// filled by the server's COPY, the hidden folded columns written from each
// value as the engine writes them.
#pragma once

#include "platform/case_fold.h"
#include "platform/record_layout.h"
#include "platform/sql_text.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <vector>

namespace corvell::bench {

// A parameter's text in the server's text format.
inline QByteArray pgText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "t" : "f";
    return v.toString().toUtf8();
}

// One statement prepared once on the server and run with text parameters.
class RawPgStatement {
public:
    RawPgStatement(PGconn* conn, const QByteArray& sql) : conn_(conn)
    {
        static std::atomic<int> next{0};
        name_ = "raw_" + QByteArray::number(next++);
        PGresult* r = PQprepare(conn_, name_.constData(), sql.constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            std::printf("raw statement not prepared: %s\n%s\n", PQresultErrorMessage(r), sql.constData());
        PQclear(r);
    }
    RawPgStatement(const RawPgStatement&) = delete;
    RawPgStatement& operator=(const RawPgStatement&) = delete;

    // The rows read; every cell of each is touched. `first` receives the first row's first cell.
    int run(const std::vector<QVariant>& parameters, long long* first = nullptr)
    {
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        texts.reserve(parameters.size());
        for (const QVariant& p : parameters)
            texts.push_back(p.isNull() ? QByteArray() : pgText(p));
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(parameters[i].isNull() ? nullptr : texts[i].constData());
        PGresult* r = PQexecPrepared(conn_, name_.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && !failed_) {
            failed_ = true;  // a baseline that fails measures nothing: say so, once
            std::printf("raw statement failed: %s\n", PQresultErrorMessage(r));
        }
        const int rows = PQntuples(r);
        const int columns = PQnfields(r);
        long long sink = 0;
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < columns; ++c)
                sink += PQgetvalue(r, row, c)[0] + PQgetlength(r, row, c);
        if (first && rows > 0)
            *first = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        PQclear(r);
        if (sink == 42)
            std::puts("");
        return rows;
    }

private:
    PGconn* conn_;
    QByteArray name_;
    bool failed_ = false;
};

// Runs SQL that returns no rows; false (after saying why) when it fails.
inline bool pgExec(PGconn* conn, const char* sql)
{
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        std::printf("%s: %s\n", sql, PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// Fills records 1..rows of `layout`'s table by the server's COPY, identities
// and versions given; then numbers the table's identity past them. `value(field,
// row)` gives each cell once (text, a double or an integer; an invalid variant
// stores blank text or zero). False when the server refused.
inline bool fillPgTable(PGconn* conn, const RecordLayout& layout, long long rows,
                        const std::function<QVariant(int field, long long row)>& value)
{
    QStringList columns{sql::quotedName("_id"), sql::quotedName("_ver")};
    for (int c = 0; c < layout.columnCount(); ++c)
        columns << sql::quotedName(layout.column(c).sqlName);
    const std::vector<int> folded = sql::foldedColumns(layout);
    for (int c : folded)
        columns << sql::quotedName(sql::foldColumn(layout.column(c).sqlName));
    const QString table = sql::quotedName(layout.tableName());
    const QByteArray copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u',')).toUtf8();
    PGresult* r = PQexec(conn, copy.constData());
    const bool ready = PQresultStatus(r) == PGRES_COPY_IN;
    if (!ready)
        std::printf("COPY refused: %s\n", PQresultErrorMessage(r));
    PQclear(r);
    if (!ready)
        return false;
    const auto escaped = [](const QByteArray& text, QByteArray* out) {
        for (char ch : text) {
            switch (ch) {
            case '\\': *out += "\\\\"; break;
            case '\t': *out += "\\t"; break;
            case '\n': *out += "\\n"; break;
            case '\r': *out += "\\r"; break;
            default: *out += ch;
            }
        }
    };
    QByteArray buffer;
    std::vector<QVariant> cells(size_t(layout.columnCount()));
    for (long long row = 1; row <= rows; ++row) {
        buffer += QByteArray::number(row) + "\t1";
        for (int c = 0; c < layout.columnCount(); ++c) {
            const int f = layout.column(c).field;
            QVariant v = value(f, row);
            if (!v.isValid())
                v = isText(layout.field(f).type) ? QVariant(QString()) : QVariant(0);
            buffer += '\t';
            escaped(pgText(v), &buffer);
            cells[size_t(c)] = std::move(v);
        }
        for (int c : folded) {
            buffer += '\t';
            escaped(foldCase(cells[size_t(c)].toString()).toUtf8(), &buffer);
        }
        buffer += '\n';
        if (buffer.size() > (1 << 20) || row == rows) {
            if (PQputCopyData(conn, buffer.constData(), int(buffer.size())) != 1)
                return false;
            buffer.clear();
        }
    }
    bool ok = PQputCopyEnd(conn, nullptr) == 1;
    while (PGresult* done = PQgetResult(conn)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK) {
            std::printf("COPY failed: %s\n", PQresultErrorMessage(done));
            ok = false;
        }
        PQclear(done);
    }
    const QByteArray numbering =
        QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '_id'), %2)").arg(table).arg(rows).toUtf8();
    return ok && pgExec(conn, numbering.constData());
}

}  // namespace corvell::bench
