// The server engine on its own: every key-order page query (and the sum and
// locator queries) seeks on the key's index with no sort, in the one generic
// plan the connection keeps for each; advisory locks give shared and
// exclusive use of a file between connections; a lock wait ends Busy; a failed
// write inside a transaction undoes only itself; bookings of a connection that
// ended are abandoned; a lost session is joined again on the next step (a
// transaction fails whole) with the connection's locks and bookings; the
// setting takes only a shop's keywords; failures map to our kinds and never
// show the setting.
#include "platform/login_store.h"
#include "platform/pg_connection.h"
#include "platform/pg_reservations.h"
#include "platform/pg_sql.h"
#include "platform/record_buffer.h"
#include "platform/storage_open.h"
#include "platform/transaction.h"
#include "tests/support/test_data_dir.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

FileDecl orderDecl()
{
    FileDecl d;
    d.label = "Order";
    d.prefix = "ORD";
    d.diskName = "ORDERS";
    d.fields = {
        {"ORD:NO", FieldType::Long},
        {"ORD:CUST", FieldType::String, 20},
        {"ORD:DAY", FieldType::Long},
        {"ORD:CODE", FieldType::String, 10},
        {"ORD:TOTAL", FieldType::Decimal, 9, 2},
        {"ORD:PRICE", FieldType::Real},
    };
    d.keys = {
        {"ORD:NOKEY", "Number Key", {"ORD:NO"}, true, false, true},
        {"ORD:CUSTKEY", "Customer/Day Key", {"ORD:CUST", "ORD:DAY"}, false, true},   // case-insensitive
        {"ORD:CODEKEY", "Code Key", {"ORD:CODE"}, false, false, false, true},       // located
        {"ORD:DAYKEY", "Day/Code Key", {"ORD:DAY", "ORD:CODE"}, true, false},       // unique, two parts
    };
    return d;
}

enum Key { NoKey, CustKey, CodeKey, DayKey };

std::unique_ptr<PgConnection> openServer(const TestDataDir& dir)
{
    Status s;
    std::unique_ptr<StorageConnection> c = openStorage(dir.path(), &s);
    if (!c)
        qFatal("cannot open the server: %s", qPrintable(s.driverText()));
    auto* pg = dynamic_cast<PgConnection*>(c.get());
    if (!pg)
        qFatal("the test directory does not name the server");
    c.release();
    return std::unique_ptr<PgConnection>(pg);
}

struct Fixture {
    TestDataDir dir;
    LayoutPtr layout = RecordLayout::make(orderDecl());
    std::unique_ptr<PgConnection> c = openServer(dir);

    Fixture()
    {
        if (!c->createTable(*layout).ok())
            qFatal("cannot create the table");
    }
    Status add(long long no, const QString& cust, long long day, const QString& code, RowRef* ref = nullptr)
    {
        RecordBuffer r(layout);
        RowRef own;
        if (!r.setValue(0, no) || !r.setValue(1, cust) || !r.setValue(2, day) || !r.setValue(3, code))
            qFatal("cannot fill a record");
        return c->insert(*layout, r, ref ? ref : &own);
    }
    void fill(int n)
    {
        // One statement: the plan test needs enough rows that the planner prefers the index.
        const Status s = c->session().exec(QStringLiteral(
            "INSERT INTO \"ORDERS.dat\" (_ver, \"NO\", \"CUST\", \"_FOLD_CUST\", \"DAY\", \"CODE\", \"_FOLD_CODE\") "
            "SELECT 1, i, 'Cust' || (i % 97), 'cust' || (i % 97), i % 400, 'C' || i, 'c' || i "
            "FROM generate_series(1, %1) AS i; ANALYZE \"ORDERS.dat\"").arg(n));
        if (!s.ok())
            qFatal("cannot fill the table: %s", qPrintable(s.driverText()));
    }
    // The plan the connection's prepared `sql` runs with `values`, each given as SQL text.
    QString plan(const QString& sql, const QStringList& values)
    {
        pg::Session& db = c->session();
        (void)db.exec(QStringLiteral("DEALLOCATE ALL"));
        if (!db.exec(QStringLiteral("PREPARE probe AS ") + sql).ok())
            return QStringLiteral("cannot prepare: ") + sql;
        pg::Result r;
        const QString args = values.isEmpty() ? QString() : QStringLiteral("(%1)").arg(values.join(u','));
        if (!db.exec(QStringLiteral("EXPLAIN EXECUTE probe") + args, {}, &r).ok())
            return QStringLiteral("cannot explain: ") + sql;
        QStringList lines;
        for (int i = 0; i < r.rows(); ++i)
            lines << r.text(i, 0);
        return lines.join(u'\n');
    }
};

// A literal for a parameter compared with `term`.
QString literalFor(const RecordLayout& layout, const sql::Term& term)
{
    if (term.column < 0)
        return QStringLiteral("1000");
    return isText(layout.field(layout.column(term.column).field).type) ? QStringLiteral("'cust5'") : QStringLiteral("7");
}

}  // namespace

class TestPgEngine : public QObject {
    Q_OBJECT
private slots:
    void failuresMapToKinds_data();
    void failuresMapToKinds();
    void settingKeywords_data();
    void settingKeywords();
    void serverDefaultsDoNotChangeTheSession();
    void unreachableServerIsNamedByHostAndPort();
    void pageQueriesSeekOnTheKeysIndex_data();
    void pageQueriesSeekOnTheKeysIndex();
    void sumAndLocateSeekToo();
    void fileLocksBetweenConnections();
    void lockWaitEndsBusy();
    void failedWriteInTransactionUndoesOnlyItself();
    void bookingsOfAnEndedConnectionAreAbandoned();
    void checkKeysSeesAMissingIndex();
    void aLockThatCannotGoNowGoesWhenTheTransactionEnds();
    void schemaIsMadeOnceNotOnEveryOpen();
    void aLostSessionIsJoinedAgainOnTheNextStep();
    void aRunningWorkstationKeepsItsBookingsOverALostSession();
    void aRunningProgramKeepsItsLoginOverALostSession();
    void queuedStatementsFailWithTheNext();
    void failedBookingFailsItsTransaction();
};

void TestPgEngine::failuresMapToKinds_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("kind");
    QTest::newRow("unique violation") << QByteArray("23505") << int(Status::Kind::DuplicateKey);
    QTest::newRow("lock timeout") << QByteArray("55P03") << int(Status::Kind::Busy);
    QTest::newRow("serialization failure") << QByteArray("40001") << int(Status::Kind::Busy);
    QTest::newRow("deadlock") << QByteArray("40P01") << int(Status::Kind::Busy);
    QTest::newRow("read-only transaction") << QByteArray("25006") << int(Status::Kind::ReadOnly);
    QTest::newRow("no such table") << QByteArray("42P01") << int(Status::Kind::NoFile);
    QTest::newRow("anything else") << QByteArray("22012") << int(Status::Kind::Io);
}

void TestPgEngine::failuresMapToKinds()
{
    QFETCH(QByteArray, state);
    QFETCH(int, kind);
    const Status s = pg::statusOf(state, QStringLiteral("the server's words"));
    QCOMPARE(int(s.kind()), kind);
    QVERIFY(s.driverText().contains(QStringLiteral("the server's words")));
}

void TestPgEngine::settingKeywords_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("said");
    QTest::newRow("application name") << "application_name=till2" << true << "";
    QTest::newRow("connect timeout") << "connect_timeout=7" << true << "";
    QTest::newRow("ssl mode") << "sslmode=disable" << true << "";
    QTest::newRow("password") << "password=hunter2" << false << "password";
    QTest::newRow("ssl key's password") << "sslpassword=hunter2" << false << "password";
    QTest::newRow("text encoding") << "client_encoding=LATIN1" << false << "client_encoding";
    QTest::newRow("session settings") << "options='-c search_path=hunter2'" << false << "options";
    QTest::newRow("a service file") << "service=hunter2" << false << "service";
    QTest::newRow("a password file") << "passfile=/tmp/hunter2" << false << "passfile";
}

void TestPgEngine::settingKeywords()
{
    QFETCH(QString, extra);
    QFETCH(bool, taken);
    QFETCH(QString, said);
    TestDataDir dir;
    QFile ini(dir.filePath("Corvell.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Storage]\nServer=" + dir.server().toUtf8() + " " + extra.toUtf8() + "\n");
    ini.close();
    Status s;
    auto c = openStorage(dir.path(), &s);
    QCOMPARE(bool(c), taken);
    if (taken) {
        // Whatever the setting adds, the session's text is UTF-8.
        auto* pg = dynamic_cast<PgConnection*>(c.get());
        QVERIFY(pg);
        pg::Result r;
        QVERIFY(pg->session().exec("SHOW client_encoding", {}, &r).ok());
        QCOMPARE(r.text(0, 0), QString("UTF8"));
        return;
    }
    QVERIFY2(s.driverText().contains(said), qPrintable(s.driverText()));
    QVERIFY2(!s.driverText().contains("hunter2"), qPrintable(s.driverText()));
}

void TestPgEngine::serverDefaultsDoNotChangeTheSession()
{
    // A database whose defaults differ from what the engine relies on.
    TestDataDir dir;
    {
        Status s;
        pg::Session admin = pg::Session::connect(dir.server(), &s);
        QVERIFY2(admin.isOpen(), qPrintable(s.driverText()));
        const QString db = dir.databaseName();
        QVERIFY(admin.exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = 'serializable'; "
                                          "ALTER DATABASE %1 SET client_encoding = 'LATIN1'")
                               .arg(db))
                    .ok());
    }
    std::unique_ptr<PgConnection> c = openServer(dir);
    QVERIFY(c->begin().ok());
    pg::Result r;
    QVERIFY(c->session().exec("SELECT current_setting('transaction_isolation'), current_setting('client_encoding')", {},
                              &r)
                .ok());
    QCOMPARE(r.text(0, 0), QString("read committed"));
    QCOMPARE(r.text(0, 1), QString("UTF8"));
    c->rollback();
    // Every session of the platform (the user list's too) is made the same way.
    Status s;
    pg::Session plain = pg::Session::connect(dir.server(), &s);
    QVERIFY(plain.exec("BEGIN; SET LOCAL lock_timeout = 0").ok());
    QVERIFY(plain.exec("SELECT current_setting('transaction_isolation')", {}, &r).ok());
    QCOMPARE(r.text(0, 0), QString("read committed"));
}

void TestPgEngine::unreachableServerIsNamedByHostAndPort()
{
    TestDataDir dir;
    QFile ini(dir.filePath("Corvell.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Storage]\nServer=host=" + dir.path().toUtf8() + " port=5999 dbname=hiddenname user=hiddenuser\n");
    ini.close();
    Status s;
    QVERIFY(!openStorage(dir.path(), &s));
    QCOMPARE(s.kind(), Status::Kind::Io);
    QVERIFY2(s.driverText().contains(dir.path() + ":5999"), qPrintable(s.driverText()));
    QVERIFY2(!s.driverText().contains("hiddenname") && !s.driverText().contains("hiddenuser"), qPrintable(s.driverText()));
    QCOMPARE(serverPlace(dir.path()), dir.path() + ":5999");

    // A server that answers but refuses the database: its words, without the name.
    TestDataDir real;
    QString setting = real.server();
    setting.replace(real.databaseName(), "nosuchshopdb");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Storage]\nServer=" + setting.toUtf8() + "\n");
    ini.close();
    QVERIFY(!openStorage(dir.path(), &s));
    QVERIFY2(s.driverText().contains(serverPlace(dir.path())) && s.driverText().contains("does not exist")
                 && !s.driverText().contains("nosuchshopdb"),
             qPrintable(s.driverText()));
}

void TestPgEngine::pageQueriesSeekOnTheKeysIndex_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("narrow");
    for (bool narrow : {false, true}) {
        const char* n = narrow ? "narrow" : "whole";
        QTest::addRow("file order, %s", n) << -1 << narrow;
        QTest::addRow("unique number, %s", n) << int(NoKey) << narrow;
        QTest::addRow("case-insensitive pair, %s", n) << int(CustKey) << narrow;
        QTest::addRow("located, %s", n) << int(CodeKey) << narrow;
        QTest::addRow("unique pair, %s", n) << int(DayKey) << narrow;
    }
}

void TestPgEngine::pageQueriesSeekOnTheKeysIndex()
{
    QFETCH(int, key);
    QFETCH(bool, narrow);
    Fixture f;
    f.fill(20000);
    const std::vector<int> columns{0, 1};
    const std::vector<sql::Term> terms = sql::keyTerms(*f.layout, key);
    const QString index = key < 0 ? QStringLiteral("ORDERS.dat_pkey") : sql::indexName(*f.layout, key);
    for (const QString& sql : pgsql::pageQueries(*f.layout, key, narrow ? &columns : nullptr)) {
        // The values its placeholders take: key terms in order, then the limit.
        QStringList values;
        const int params = int(sql.count(u'$'));
        for (int i = 0; i + 1 < params; ++i)
            values << literalFor(*f.layout, terms[size_t(i)]);
        values << QStringLiteral("30");
        const QString plan = f.plan(sql, values);
        QVERIFY2((plan.contains("Index Scan") || plan.contains("Index Only Scan")) && plan.contains(index)
                     && !plan.contains("Sort"),
                 qPrintable(plan + "\n" + sql));
    }
}

void TestPgEngine::sumAndLocateSeekToo()
{
    Fixture f;
    f.fill(20000);
    QString plan = f.plan(pgsql::sum(*f.layout, CustKey, 1, {4, 5}), {"'cust5'"});
    QVERIFY2(plan.contains("Index") && plan.contains(sql::indexName(*f.layout, CustKey)), qPrintable(plan));
    plan = f.plan(pgsql::locate(*f.layout, CodeKey), {"'c5'"});
    QVERIFY2(plan.contains("Index Scan") && plan.contains(sql::locateIndexName(*f.layout, CodeKey))
                 && !plan.contains("Sort"),
             qPrintable(plan));
    plan = f.plan(pgsql::maxNumber(*f.layout, DayKey, 1), {"7"});
    QVERIFY2(plan.contains("Index") && !plan.contains("Seq Scan"), qPrintable(plan));
}

void TestPgEngine::fileLocksBetweenConnections()
{
    Fixture f;
    std::unique_ptr<PgConnection> other = openServer(f.dir);
    QVERIFY(f.c->lockShared(*f.layout).ok());
    QVERIFY(other->lockShared(*f.layout).ok());
    QCOMPARE(other->lockExclusive(*f.layout).kind(), Status::Kind::Locked);  // its own open counts too
    other->unlock(*f.layout);
    QCOMPARE(other->lockExclusive(*f.layout).kind(), Status::Kind::Locked);  // the first still has it open
    f.c->unlock(*f.layout);
    QVERIFY(other->lockExclusive(*f.layout).ok());
    QCOMPARE(f.c->lockShared(*f.layout).kind(), Status::Kind::Locked);
    other.reset();  // a connection that ends gives its locks back, once the server has seen it go
    QTRY_VERIFY(f.c->lockShared(*f.layout).ok());
}

void TestPgEngine::lockWaitEndsBusy()
{
    Fixture f;
    RowRef ref;
    QVERIFY(f.add(1, "A", 1, "X", &ref).ok());
    std::unique_ptr<PgConnection> other = openServer(f.dir);
    // The waits are 2 s in use; a few milliseconds show the same ending here.
    QVERIFY(other->session().exec("SET lock_timeout = '20ms'").ok());
    Transaction holder(*f.c);
    QVERIFY(holder.begin().ok());
    RecordBuffer r(f.layout);
    RowRef read;
    QVERIFY(f.c->fetchRow(*f.layout, ref.id, &r, &read).ok());
    QVERIFY(r.setValue(1, QStringLiteral("B")));
    QVERIFY(f.c->update(*f.layout, r, &read).ok());
    Transaction waiter(*other);
    QVERIFY(waiter.begin().ok());
    RowRef stale = ref;
    QCOMPARE(other->update(*f.layout, r, &stale).kind(), Status::Kind::Busy);
    waiter.rollback();
    QVERIFY(holder.commit().ok());
}

void TestPgEngine::failedWriteInTransactionUndoesOnlyItself()
{
    Fixture f;
    Transaction t(*f.c);
    QVERIFY(t.begin().ok());
    QVERIFY(f.add(1, "A", 1, "X").ok());
    QCOMPARE(f.add(1, "B", 2, "Y").kind(), Status::Kind::DuplicateKey);
    int clash = -1;
    RecordBuffer probe(f.layout);
    QVERIFY(probe.setValue(0, 1));
    QVERIFY(f.c->firstClash(*f.layout, probe, 0, &clash).ok());  // the transaction reads on
    QCOMPARE(clash, int(NoKey));
    QVERIFY(f.add(2, "C", 3, "Z").ok());
    QVERIFY(t.commit().ok());
    long long n = 0;
    QVERIFY(f.c->count(*f.layout, &n).ok());
    QCOMPARE(n, 2LL);
}

void TestPgEngine::bookingsOfAnEndedConnectionAreAbandoned()
{
    Fixture f;
    std::unique_ptr<PgConnection> owner = openServer(f.dir);
    RowRef ref;
    {
        Transaction t(*owner);
        QVERIFY(t.begin().ok());
        RecordBuffer r(f.layout);
        QVERIFY(r.setValue(0, 7));
        QVERIFY(owner->insert(*f.layout, r, &ref).ok());
        QVERIFY(owner->reserve(*f.layout, ref.id).ok());
        QVERIFY(t.commit().ok());
    }
    std::vector<long long> ids;
    QVERIFY(f.c->maintenance().abandonedReservations(*f.layout, &ids).ok());
    QVERIFY(ids.empty());  // its owner is still connected
    bool claimed = true;
    QVERIFY(f.c->maintenance().claimAbandoned(*f.layout, ref.id, &claimed).ok());
    QVERIFY(!claimed);
    owner.reset();
    QTRY_VERIFY(f.c->maintenance().abandonedReservations(*f.layout, &ids).ok() && !ids.empty());
    QCOMPARE(ids, std::vector<long long>{ref.id});
    QVERIFY(f.c->maintenance().claimAbandoned(*f.layout, ref.id, &claimed).ok());
    QVERIFY(claimed);
    QVERIFY(f.c->maintenance().abandonedReservations(*f.layout, &ids).ok());
    QVERIFY(ids.empty());
}

namespace {

// Ends `victim`'s server session from another one, as a supervisor (or a server shutting down) does.
void endSession(const TestDataDir& dir, PgConnection& victim)
{
    const int pid = victim.session().backendPid();
    Status s;
    pg::Session admin = pg::Session::connect(dir.server(), &s);
    QVERIFY(admin.isOpen());
    QVERIFY(admin.exec("SELECT pg_terminate_backend($1)", {pid}).ok());
    // Gone once its process has ended: its end of the link is closed then.
    QTRY_VERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
}

}  // namespace

void TestPgEngine::aLockThatCannotGoNowGoesWhenTheTransactionEnds()
{
    Fixture f;
    std::unique_ptr<PgConnection> other = openServer(f.dir);
    QVERIFY(f.c->lockExclusive(*f.layout).ok());
    QVERIFY(f.c->begin().ok());
    QVERIFY(!f.c->session().exec("SELECT 1/0").ok());  // the transaction has failed: nothing more runs in it
    f.c->unlock(*f.layout);
    QCOMPARE(other->lockShared(*f.layout).kind(), Status::Kind::Locked);
    f.c->rollback();
    QVERIFY(other->lockShared(*f.layout).ok());
    other->unlock(*f.layout);
    QVERIFY(f.c->lockExclusive(*f.layout).ok());
}

void TestPgEngine::schemaIsMadeOnceNotOnEveryOpen()
{
    Fixture f;  // the first connection on the database made what the engine needs
    {
        Status s;
        QVERIFY(LoginStore::open(f.dir.path(), &s, LoginStore::HashCost::Minimal));
    }
    // From here on any schema statement fails loudly.
    QVERIFY(f.c->session()
                .exec("CREATE FUNCTION refuse_ddl() RETURNS event_trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN RAISE EXCEPTION 'schema work: %', tg_tag; END $$; "
                      "CREATE EVENT TRIGGER refuse_ddl ON ddl_command_start EXECUTE FUNCTION refuse_ddl()")
                .ok());
    std::unique_ptr<PgConnection> later = openServer(f.dir);  // a later start, or a list's background sort
    Status s;
    QVERIFY2(LoginStore::open(f.dir.path(), &s, LoginStore::HashCost::Minimal), qPrintable(s.driverText()));
    IntegrityReport report;
    s = later->maintenance().checkIntegrity(*f.layout, &report);
    QVERIFY2(s.ok() && report.problems.isEmpty(), qPrintable(s.driverText() + report.problems.join(u'\n')));
    pg::Result r;
    QVERIFY(later->session().exec("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'", {}, &r).ok());
    QCOMPARE(r.text(0, 0), QString("0"));
}

void TestPgEngine::aLostSessionIsJoinedAgainOnTheNextStep()
{
    Fixture f;
    std::unique_ptr<PgConnection> other = openServer(f.dir);
    QVERIFY(f.c->lockShared(*f.layout).ok());
    QVERIFY(f.add(1, "A", 1, "X").ok());
    endSession(f.dir, *f.c);
    if (QTest::currentTestFailed())
        return;
    // The next save joins the server again first and goes through; the file is still open here, as it was.
    Status s = f.add(2, "B", 2, "Y");
    QVERIFY2(s.ok(), qPrintable(s.driverText()));
    QCOMPARE(other->lockExclusive(*f.layout).kind(), Status::Kind::Locked);

    // Lost between two saves of one transaction: the transaction fails whole.
    {
        Transaction t(*f.c);
        QVERIFY(t.begin().ok());
        QVERIFY(f.add(3, "C", 3, "Z").ok());
        endSession(f.dir, *f.c);
        s = f.add(4, "D", 4, "W");
        QVERIFY(!s.ok());
        QVERIFY2(s.driverText().contains("connection to the database server was lost"), qPrintable(s.driverText()));
        s = t.commit();
        QVERIFY(!s.ok());
        QVERIFY2(s.driverText().contains("was not saved"), qPrintable(s.driverText()));
    }
    long long n = 0;
    QVERIFY(f.c->count(*f.layout, &n).ok());
    QCOMPARE(n, 2LL);
    QVERIFY(f.add(3, "C", 3, "Z").ok());
    QVERIFY(f.c->count(*f.layout, &n).ok());
    QCOMPARE(n, 3LL);
}

void TestPgEngine::aRunningWorkstationKeepsItsBookingsOverALostSession()
{
    Fixture f;
    std::unique_ptr<PgConnection> owner = openServer(f.dir);
    RowRef ref;
    RecordBuffer r(f.layout);
    {
        Transaction t(*owner);
        QVERIFY(t.begin().ok());
        QVERIFY(r.setValue(0, 7));
        QVERIFY(owner->insert(*f.layout, r, &ref).ok());
        QVERIFY(owner->reserve(*f.layout, ref.id).ok());
        QVERIFY(t.commit().ok());
    }
    const int before = owner->session().backendPid();
    endSession(f.dir, *owner);
    if (QTest::currentTestFailed())
        return;
    // The workstation notices while idle and is back at once, holding its bookings again.
    QTRY_VERIFY(owner->session().backendPid() != 0 && owner->session().backendPid() != before);
    std::vector<long long> ids;
    QVERIFY(f.c->maintenance().abandonedReservations(*f.layout, &ids).ok());
    QVERIFY(ids.empty());
    bool claimed = true;
    QVERIFY(f.c->maintenance().claimAbandoned(*f.layout, ref.id, &claimed).ok());
    QVERIFY(!claimed);
    // And it saves the record it booked.
    QVERIFY(r.setValue(1, QStringLiteral("kept")));
    QVERIFY(owner->update(*f.layout, r, &ref).ok());
}

void TestPgEngine::aRunningProgramKeepsItsLoginOverALostSession()
{
    TestDataDir dir;
    Status s;
    auto running = LoginStore::open(dir.path(), &s, LoginStore::HashCost::Minimal);
    QVERIFY(running && running->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = running->login("Boss", "bosspassword").handle;
    QVERIFY(running->addUser(boss, "clerk", "clerkpassword").ok());
    // The server ends every session of the database (a restart does the same).
    pg::Session admin = pg::Session::connect(dir.server(), &s);
    QVERIFY(admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()").ok());
    pg::Result r;
    QTRY_VERIFY(admin.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()", {}, &r).ok()
                && r.text(0, 0) == "1");
    // Another workstation's login meanwhile cleans the sessions whose programs look gone.
    auto other = LoginStore::open(dir.path(), &s, LoginStore::HashCost::Minimal);
    QVERIFY(other);
    QVERIFY(other->login("clerk", "clerkpassword").handle != 0);
    // The running program still has its supervisor, on its next look.
    QCOMPARE(running->sessionUser(boss).name, QString("Boss"));
    QCOMPARE(running->allowed(boss, "Main"), LoginStore::kAllRights);
    QCOMPARE(other->sessionUser(boss).name, QString("Boss"));
}

void TestPgEngine::checkKeysSeesAMissingIndex()
{
    Fixture f;
    QVERIFY(f.c->checkKeys(*f.layout).ok());
    QVERIFY(f.c->session().exec("DROP INDEX \"ORDERS.dat$CODEKEY$FOLD\"").ok());
    std::unique_ptr<PgConnection> fresh = openServer(f.dir);
    QCOMPARE(fresh->checkKeys(*f.layout).kind(), Status::Kind::DamagedKeys);
    QVERIFY(fresh->rebuildKeys(*f.layout).ok());
    QVERIFY(fresh->checkKeys(*f.layout).ok());
}

void TestPgEngine::queuedStatementsFailWithTheNext()
{
    Fixture f;
    pg::Session& db = f.c->session();
    // A transaction that ran nothing never reaches the server.
    QVERIFY(db.begin().ok());
    QVERIFY(db.inTransaction());
    QVERIFY(db.commit().ok());
    QVERIFY(!db.inTransaction());

    // A queued failure is the next statement's; that statement and the rest of the queue do not run.
    QVERIFY(db.begin().ok());
    db.defer(QStringLiteral("CREATE TABLE queued_ok (n int)"));
    db.deferPrepared("queued_fails", QStringLiteral("SELECT 1 / $1::int"), {0});
    db.defer(QStringLiteral("CREATE TABLE queued_after (n int)"));
    pg::Result r;
    const Status s = db.exec(QStringLiteral("SELECT 42"), {}, &r);
    QCOMPARE(s.kind(), Status::Kind::Io);
    QVERIFY2(s.driverText().contains(QLatin1String("22012")), qPrintable(s.driverText()));
    QCOMPARE(r.rows(), 0);
    QVERIFY(db.transactionFailed());
    QVERIFY(db.rollback().ok());

    // The session goes on; the statement whose preparing was cut short is prepared again.
    QVERIFY(db.begin().ok());
    db.deferPrepared("queued_fails", QStringLiteral("SELECT 1 / $1::int"), {1});
    QVERIFY(db.exec(QStringLiteral("SELECT to_regclass('queued_ok') IS NULL, to_regclass('queued_after') IS NULL"), {},
                    &r)
                .ok());
    QCOMPARE(r.text(0, 0), QStringLiteral("t"));
    QCOMPARE(r.text(0, 1), QStringLiteral("t"));
    QVERIFY(db.commit().ok());
}

void TestPgEngine::failedBookingFailsItsTransaction()
{
    // A booking travels with the commit; when it fails, nothing of the transaction is kept.
    Fixture f;
    QVERIFY(f.add(1, "A", 1, "X").ok());
    std::unique_ptr<PgConnection> other = openServer(f.dir);
    QVERIFY(other->session().exec(QStringLiteral("DROP TABLE \"_reservations\"")).ok());
    Transaction t(*f.c);
    QVERIFY(t.begin().ok());
    RecordBuffer r(f.layout);
    QVERIFY(r.setValue(0, 2));
    RowRef ref;
    QVERIFY(f.c->insert(*f.layout, r, &ref).ok());
    QVERIFY(f.c->reserve(*f.layout, ref.id).ok());
    QCOMPARE(t.commit().kind(), Status::Kind::NoFile);
    QCOMPARE(f.c->transactionDepth(), 0);
    long long n = 0;
    QVERIFY(f.c->count(*f.layout, &n).ok());
    QCOMPARE(n, 1LL);
}

QTEST_GUILESS_MAIN(TestPgEngine)
#include "tst_pg_engine.moc"
