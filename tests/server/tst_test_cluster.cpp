// The server runs' test directories: each gets a database of its own on the
// throwaway cluster, named in its Corvell.INI and reachable through it, and
// dropped when the directory goes; the cluster is CORVELL_TEST_PG's or the one
// CTest's fixture names in its file; without either a server test fails loudly.
#include "tests/support/test_data_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>

#include <memory>

using corvell::test::TestDataDir;

namespace {

using PgConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

PgConn openConnection(const QString& conninfo) { return PgConn(PQconnectdb(conninfo.toUtf8().constData()), &PQfinish); }

// The first cell of `sql`'s answer; "<error>" when it fails.
QString scalar(PGconn* conn, const char* sql, const QString& param = {})
{
    const QByteArray p = param.toUtf8();
    const char* values[] = {p.constData()};
    PGresult* r = PQexecParams(conn, sql, param.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0);
    QString out = QStringLiteral("<error>");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return out;
}

}  // namespace

class TestTestCluster : public QObject {
    Q_OBJECT
private slots:
    void eachDirectoryHasItsOwnDatabase();
    void theClusterComesFromTheSettingOrTheFixturesFile_data();
    void theClusterComesFromTheSettingOrTheFixturesFile();
};

void TestTestCluster::eachDirectoryHasItsOwnDatabase()
{
    QVERIFY(TestDataDir::serverRun());
    PgConn cluster = openConnection(QString::fromUtf8(TestDataDir::cluster()));
    QCOMPARE(PQstatus(cluster.get()), CONNECTION_OK);
    QString first;
    PgConn left(nullptr, &PQfinish);  // outlives its directory
    {
        TestDataDir a;
        TestDataDir b;
        first = a.databaseName();
        QVERIFY(first.startsWith("corvell_t_"));
        QVERIFY(a.databaseName() != b.databaseName());

        QFile ini(a.filePath("Corvell.INI"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QCOMPARE(text, "[Storage]\nServer=" + a.server() + "\n");
        QVERIFY(!a.server().contains("password"));

        PgConn conn = openConnection(a.server());
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        QCOMPARE(scalar(conn.get(), "SELECT current_database()"), first);
        QCOMPARE(scalar(conn.get(), "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
        // A connection still open when the directory goes does not keep its database.
        left = std::move(conn);
    }
    QCOMPARE(scalar(cluster.get(), "SELECT count(*) FROM pg_database WHERE datname = $1", first), "0");
}

void TestTestCluster::theClusterComesFromTheSettingOrTheFixturesFile_data()
{
    QTest::addColumn<bool>("setting");     // CORVELL_TEST_PG names the cluster
    QTest::addColumn<QByteArray>("file");  // the fixture's file; null: CORVELL_TEST_PG_FILE names none
    QTest::addColumn<bool>("found");
    const QByteArray cluster = TestDataDir::cluster() + '\n';
    QTest::newRow("neither") << false << QByteArray() << false;
    QTest::newRow("the fixture's file") << false << cluster << true;
    QTest::newRow("a file named but absent") << false << QByteArray("") << false;
    QTest::newRow("the setting before the file") << true << QByteArray("host=/nonexistent\n") << true;
}

// Each case in a child process of its own: without a cluster TestDataDir stops the process.
void TestTestCluster::theClusterComesFromTheSettingOrTheFixturesFile()
{
    if (qEnvironmentVariableIsSet("TST_TEST_CLUSTER_CHILD")) {
        TestDataDir dir;
        QVERIFY(dir.databaseName().startsWith("corvell_t_"));
        return;
    }
    QFETCH(bool, setting);
    QFETCH(QByteArray, file);
    QFETCH(bool, found);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVELL_TEST_PG", setting ? QString::fromUtf8(TestDataDir::cluster()) : QString());
    env.remove("CORVELL_TEST_PG_FILE");
    if (!file.isNull()) {
        const QString path = tmp.filePath("test-pg.conninfo");
        env.insert("CORVELL_TEST_PG_FILE", path);
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(file) == file.size());
        }
    }
    env.insert("TST_TEST_CLUSTER_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"theClusterComesFromTheSettingOrTheFixturesFile:" + QString::fromUtf8(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(child.readAllStandardError() + child.readAllStandardOutput());
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    QVERIFY2(passed == found, qPrintable(said));
    if (!found)
        QVERIFY2(said.contains("scripts/test"), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestTestCluster)
#include "tst_test_cluster.moc"
