/*
 * Gives each test a temporary working directory and, when the test engine is postgres, a freshly
 * created database on the test cluster, named in the directory's Corvell.INI. The constructor
 * switches the directory first, then builds the database name, its connection string and the
 * database, stopping the process with qFatal at any failed step. The destructor restores the
 * previous directory and drops the database only if one was made. Each statement on the cluster
 * opens its own short-lived libpq connection.
 */
#include "test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>
#include <libpq-fe.h>

#include <memory>

namespace corvell::test {

namespace {

using PgConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// One keyword's value for a connection string, quoted only where it must be.
QByteArray quoted(const char* value)
{
    QByteArray v(value);
    // A non-empty value without spaces, quotes or backslashes stays bare. Otherwise backslashes
    // are doubled first, then quotes escaped, and the whole is wrapped in single quotes, so it's
    // becomes 'it\'s'.
    if (!v.isEmpty() && !v.contains(' ') && !v.contains('\'') && !v.contains('\\'))
        return v;
    v.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + v + '\'';
}

// `conninfo` with its database replaced by `database`; empty when it cannot be parsed.
QByteArray withDatabase(const QByteArray& conninfo, const QString& database)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &error);
    if (!options) {
        PQfreemem(error);
        return {};
    }
    QByteArray out;
    // Copies every keyword that has a value except dbname, which is appended last with the new
    // name.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || qstrcmp(o->keyword, "dbname") == 0)
            continue;
        out += QByteArray(o->keyword) + '=' + quoted(o->val) + ' ';
    }
    PQconninfoFree(options);
    return out + "dbname=" + database.toUtf8();
}

// Runs one statement on the cluster's maintenance database; the server's message when it fails.
QString runOnCluster(const QByteArray& sql)
{
    PgConn conn(PQconnectdb(TestDataDir::cluster().constData()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return QString::fromUtf8(PQerrorMessage(conn.get())).trimmed();
    PGresult* r = PQexec(conn.get(), sql.constData());
    // Only PGRES_COMMAND_OK counts as success, which fits the CREATE and DROP statements run here.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok ? QString() : (error.isEmpty() ? QStringLiteral("the statement failed") : error);
}

}  // namespace

bool TestDataDir::serverRun() { return qgetenv("CORVELL_TEST_ENGINE") == "postgres"; }

QByteArray TestDataDir::cluster()
{
    const QByteArray set = qgetenv("CORVELL_TEST_PG").trimmed();
    if (!set.isEmpty())
        return set;
    // CTest's fixture writes its cluster's line here (tests/server.cmake); no file, no cluster.
    const QString path = qEnvironmentVariable("CORVELL_TEST_PG_FILE");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine().trimmed();
}

TestDataDir::TestDataDir() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
    if (!serverRun())
        return;
    const QByteArray cluster = TestDataDir::cluster();
    if (cluster.isEmpty())
        qFatal("This is a server test (label postgres) and neither CORVELL_TEST_PG nor CTest's fixture names a "
               "cluster: run it through ctest in build/ or scripts/test, or start one with scripts/pg-cluster start "
               "and eval \"$(scripts/pg-cluster env)\".");
    // The low 48 bits of a random number become 12 zero-padded hex digits, so the name is a plain
    // lowercase identifier in the SQL below.
    const QString name = QStringLiteral("corvell_t_%1")
                             .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
    const QByteArray server = withDatabase(cluster, name);
    if (server.isEmpty())
        qFatal("The test cluster's connection string is not valid.");
    if (const QString error = runOnCluster("CREATE DATABASE " + name.toUtf8() + " ENCODING 'UTF8' TEMPLATE template0");
        !error.isEmpty())
        qFatal("The test database could not be made on the cluster: %s", qPrintable(error));
    // Stored only after CREATE succeeded, so the destructor drops only a database this object
    // made.
    database_ = name;
    server_ = QString::fromUtf8(server);
    QFile ini(dir_.filePath(QStringLiteral("Corvell.INI")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Storage]\nServer=" + server + "\n") < 0)
        qFatal("Corvell.INI could not be written in the test directory.");
}

TestDataDir::~TestDataDir()
{
    // Restoring the directory comes before the early return, so it also happens on the embedded
    // engine.
    QDir::setCurrent(previous_);
    if (database_.isEmpty())
        return;
    // FORCE: a connection the test left open must not keep the database alive.
    if (const QString error = runOnCluster("DROP DATABASE IF EXISTS " + database_.toUtf8() + " WITH (FORCE)");
        !error.isEmpty())
        qWarning("The test database %s could not be dropped: %s", qPrintable(database_), qPrintable(error));
}

}  // namespace corvell::test
