// Several workstations on one server database, each a process of its own or a
// connection of its own: numbering gives no number twice and loses no record
// while four of them save invoices at once, and a file opened for maintenance
// by one is refused to the others (and theirs to it) until it lets go, or its
// process dies; a save of a record another station is saving waits for that
// station and is then refused or goes through; after a fast restart of the
// server a workstation joins again with its open files and bookings. The test
// binary runs itself again as the workstations.
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/pg_connection.h"
#include "platform/pg_sql.h"
#include "platform/storage_open.h"
#include "tests/support/invoice_worker.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>

#include <memory>
#include <set>
#include <thread>

using namespace corvell;

namespace {

constexpr auto kLockHolder = "--lock-holder";
constexpr int kWorkers = 4;
constexpr int kInvoicesEach = 1000;

// A workstation holding the Invoice file open exclusively until its input closes.
int runLockHolder(const QString& dir)
{
    Catalog catalog;
    declareRecords(catalog);
    Status s;
    auto conn = openStorage(dir, &s);
    if (!conn || !(s = conn->lockExclusive(*catalog.find(u"Invoice"))).ok()) {
        std::printf("no lock: %s\n", qPrintable(s.driverText()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

using PgConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// The first cell of `sql` run straight on the server database of `dir`; "<error: ...>" when it fails.
QString onServer(const test::TestDataDir& dir, const char* sql)
{
    PgConn conn(PQconnectdb(dir.server().toUtf8().constData()), &PQfinish);
    PGresult* r = PQexec(conn.get(), sql);
    const QString out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                            ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                            : "<error: " + QString::fromUtf8(PQerrorMessage(conn.get())) + ">";
    PQclear(r);
    return out;
}

enum class Open { Shared, Exclusive };

Status take(StorageConnection& conn, const RecordLayout& layout, Open how)
{
    return how == Open::Shared ? conn.lockShared(layout) : conn.lockExclusive(layout);
}

}  // namespace

Q_DECLARE_METATYPE(Open)

class TestWorkstations : public QObject {
    Q_OBJECT
private slots:
    void numberingBetweenWorkstations();
    void exclusiveOpenBetweenWorkstations_data();
    void exclusiveOpenBetweenWorkstations();
    void aStoppedWorkstationLetsGo();
    void anUpdateWaitsForTheOtherStation_data();
    void anUpdateWaitsForTheOtherStation();
    void aFastRestartIsJoinedAgain();
};

void TestWorkstations::numberingBetweenWorkstations()
{
    test::TestDataDir dir;
    QVERIFY(!dir.server().isEmpty());
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    auto presenter = std::make_shared<test::ScriptedPresenter>();
    reporter.setPresenter(presenter);
    ContextReporter sink(reporter);
    DataContext data(catalog, dir.path(), sink);
    FileManager& invoice = data.file(u"Invoice");
    QCOMPARE(invoice.open(), Level::Benign);  // the table exists before the workstations race

    const QStringList failures = test::runInvoiceWorkers(dir.path(), kWorkers, kInvoicesEach, 300000);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));

    // The records are on the server, every one once, under a number of its own.
    const QString total = QString::number(kWorkers * kInvoicesEach);
    QCOMPARE(onServer(dir, "SELECT count(*) FROM \"Invoice.dat\""), total);
    QCOMPARE(onServer(dir, "SELECT count(DISTINCT \"NO\") FROM \"Invoice.dat\""), total);
    std::vector<Row> rows;
    QVERIFY(invoice.readPage(-1, Direction::Forward, nullptr, true, 1000000, &rows).ok());
    QCOMPARE(int(rows.size()), kWorkers * kInvoicesEach);
    std::set<long long> numbers;
    std::set<QString> names;
    for (const Row& r : rows) {
        numbers.insert(r.record.integer(r.record.layout().fieldIndex(u"INV:NO")));
        names.insert(r.record.text(r.record.layout().fieldIndex(u"INV:NAME")));
    }
    QCOMPARE(int(numbers.size()), kWorkers * kInvoicesEach);
    QCOMPARE(*numbers.begin(), 1LL);
    QCOMPARE(*numbers.rbegin(), qlonglong(kWorkers * kInvoicesEach));
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 1; i <= kInvoicesEach; ++i)
            QVERIFY2(names.count(test::invoiceWorkerName(w, i)) == 1, qPrintable(test::invoiceWorkerName(w, i)));
    invoice.close();
}

void TestWorkstations::exclusiveOpenBetweenWorkstations_data()
{
    QTest::addColumn<Open>("first");
    QTest::addColumn<Open>("second");
    QTest::addColumn<bool>("granted");
    QTest::newRow("exclusive, then exclusive") << Open::Exclusive << Open::Exclusive << false;
    QTest::newRow("exclusive, then shared") << Open::Exclusive << Open::Shared << false;
    QTest::newRow("shared, then exclusive") << Open::Shared << Open::Exclusive << false;
    QTest::newRow("shared, then shared") << Open::Shared << Open::Shared << true;
}

void TestWorkstations::exclusiveOpenBetweenWorkstations()
{
    QFETCH(Open, first);
    QFETCH(Open, second);
    QFETCH(bool, granted);
    test::TestDataDir dir;
    Catalog catalog;
    declareRecords(catalog);
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    const RecordLayout& customer = *catalog.find(u"Customer");
    Status s;
    auto one = openStorage(dir.path(), &s);
    QVERIFY2(one, qPrintable(s.driverText()));
    auto two = openStorage(dir.path(), &s);
    QVERIFY2(two, qPrintable(s.driverText()));

    QVERIFY(take(*one, invoice, first).ok());
    // The lock is the server's: another workstation sees it there.
    const QByteArray fileLocks = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 2 "
                                 "AND classid = " + QByteArray::number(pgsql::kFileLockClass) +
                                 " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())";
    QCOMPARE(onServer(dir, fileLocks.constData()), QString("1"));
    s = take(*two, invoice, second);
    QCOMPARE(s.ok(), granted);
    if (!granted)
        QCOMPARE(s.kind(), Status::Kind::Locked);
    // Another file is not held by the first.
    QVERIFY(two->lockExclusive(customer).ok());
    two->unlock(customer);

    // Once the first lets go, the second gets the file to itself.
    one->unlock(invoice);
    if (granted)
        two->unlock(invoice);
    QVERIFY(two->lockExclusive(invoice).ok());
    QCOMPARE(one->lockShared(invoice).kind(), Status::Kind::Locked);
}

void TestWorkstations::aStoppedWorkstationLetsGo()
{
    test::TestDataDir dir;
    Catalog catalog;
    declareRecords(catalog);
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLockHolder), dir.path()});
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    Status s;
    auto mine = openStorage(dir.path(), &s);
    QVERIFY2(mine, qPrintable(s.driverText()));
    QCOMPARE(mine->lockExclusive(invoice).kind(), Status::Kind::Locked);
    holder.kill();  // the workstation stops without letting go
    QVERIFY(holder.waitForFinished(30000));
    // The server ends the dead workstation's session (and its locks) as its socket closes.
    bool mineNow = false;
    QTRY_VERIFY_WITH_TIMEOUT(mineNow || (mineNow = mine->lockExclusive(invoice).ok()), 10000);
}

void TestWorkstations::anUpdateWaitsForTheOtherStation_data()
{
    QTest::addColumn<bool>("firstSaves");
    QTest::newRow("the first saves: the second is refused, not written over it") << true;
    QTest::newRow("the first gives up: the second saves") << false;
}

void TestWorkstations::anUpdateWaitsForTheOtherStation()
{
    QFETCH(bool, firstSaves);
    test::TestDataDir dir;
    Catalog catalog;
    declareRecords(catalog);
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    const int name = invoice.fieldIndex(u"INV:NAME");
    Status s;
    auto first = openStorage(dir.path(), &s);
    auto second = openStorage(dir.path(), &s);
    QVERIFY2(first && second, qPrintable(s.driverText()));
    QVERIFY(first->createTable(invoice).ok());
    RecordBuffer record(catalog.find(u"Invoice"));
    QVERIFY(record.setValue(invoice.fieldIndex(u"INV:NO"), 1) && record.setValue(name, QStringLiteral("as read")));
    RowRef ref;
    QVERIFY(first->insert(invoice, record, &ref).ok());
    RowRef firstRef = ref, secondRef = ref;  // both stations read the record at this version

    QVERIFY(first->begin().ok());
    RecordBuffer mine = record;
    QVERIFY(mine.setValue(name, QStringLiteral("first")));
    QVERIFY(first->update(invoice, mine, &firstRef).ok());

    // The second station's save of the same record, on a thread of its own, waits for the first's.
    Status secondSaved;
    RecordBuffer theirs = record;
    QVERIFY(theirs.setValue(name, QStringLiteral("second")));
    std::thread station([&] { secondSaved = second->update(invoice, theirs, &secondRef); });
    bool waiting = false;
    QTRY_VERIFY((waiting = onServer(dir, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                         "AND datname = current_database()") == "1"));
    if (firstSaves)
        QVERIFY(first->commit().ok());
    else
        first->rollback();
    station.join();
    QVERIFY(waiting);
    if (firstSaves)
        QCOMPARE(secondSaved.kind(), Status::Kind::ChangedElsewhere);
    else
        QVERIFY2(secondSaved.ok(), qPrintable(secondSaved.driverText()));
    RecordBuffer stored(catalog.find(u"Invoice"));
    RowRef now;
    QVERIFY(first->fetchRow(invoice, ref.id, &stored, &now).ok());
    QCOMPARE(stored.text(name), firstSaves ? QString("first") : QString("second"));
    QCOMPARE(now.version, ref.version + 1);
}

namespace {

// A cluster of the test's own, so that restarting it disturbs no other test
// (scripts/pg-cluster with a state file of its own); stopped when it goes.
struct OwnCluster {
    QTemporaryDir dir;
    QString setting;

    OwnCluster()
    {
        QString line;
        if (run("start") && run("env", &line)) {
            // export CORVELL_TEST_PG='host=... port=... dbname=postgres user=...'
            const qsizetype from = line.indexOf(u'\'') + 1;
            setting = line.mid(from, line.lastIndexOf(u'\'') - from);
        }
    }
    ~OwnCluster() { run("stop"); }
    bool run(const char* command, QString* out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVELL_PG_STATE", dir.filePath("state"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORVELL_SOURCE_DIR "/scripts/pg-cluster"), {QString::fromLatin1(command)});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("scripts/pg-cluster %s: %s", command, p.readAllStandardError().constData());
            return false;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        return true;
    }
};

int backendOf(StorageConnection& c)
{
    auto* pg = dynamic_cast<PgConnection*>(&c);
    return pg ? pg->session().backendPid() : -1;
}

}  // namespace

void TestWorkstations::aFastRestartIsJoinedAgain()
{
    OwnCluster cluster;
    QVERIFY(!cluster.setting.isEmpty());
    QTemporaryDir data;
    QFile ini(data.filePath("Corvell.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write("[Storage]\nServer=" + cluster.setting.toUtf8() + "\n") > 0);
    ini.close();
    Catalog catalog;
    declareRecords(catalog);
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    Status s;
    // A workstation with the file open and a record booked by an unsaved form, and one just reading.
    auto booking = openStorage(data.path(), &s);
    auto reading = openStorage(data.path(), &s);
    QVERIFY2(booking && reading, qPrintable(s.driverText()));
    QVERIFY(booking->createTable(invoice).ok());
    QVERIFY(booking->lockShared(invoice).ok());
    RecordBuffer record(catalog.find(u"Invoice"));
    RowRef ref;
    QVERIFY(booking->begin().ok());
    QVERIFY(booking->insert(invoice, record, &ref).ok());
    QVERIFY(booking->reserve(invoice, ref.id).ok());
    QVERIFY(booking->commit().ok());
    const int before = backendOf(*booking);

    QVERIFY(cluster.run("restart"));

    // The booking workstation is back by itself, with its file and its booking.
    QTRY_VERIFY_WITH_TIMEOUT(backendOf(*booking) > 0 && backendOf(*booking) != before, 20000);
    auto other = openStorage(data.path(), &s);
    QVERIFY2(other, qPrintable(s.driverText()));
    std::vector<long long> abandoned;
    QVERIFY(other->maintenance().abandonedReservations(invoice, &abandoned).ok());
    QVERIFY(abandoned.empty());
    QCOMPARE(other->lockExclusive(invoice).kind(), Status::Kind::Locked);
    QVERIFY(record.setValue(invoice.fieldIndex(u"INV:NAME"), QStringLiteral("saved after the restart")));
    QVERIFY(booking->update(invoice, record, &ref).ok());
    // The reading one joins again on its next step, which goes through.
    long long n = 0;
    s = reading->count(invoice, &n);
    QVERIFY2(s.ok(), qPrintable(s.driverText()));
    QCOMPARE(n, 1LL);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], test::kInvoiceWorker) == 0)
        return test::runInvoiceWorker(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 3 && qstrcmp(argv[1], kLockHolder) == 0)
        return runLockHolder(QString::fromLocal8Bit(argv[2]));
    TestWorkstations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workstations.moc"
