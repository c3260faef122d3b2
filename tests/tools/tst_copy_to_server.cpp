// corvell-admin copy-to-server run as a person would: a small filled data
// directory copied into a fresh server database and read back through the
// server engine equal to the source (ids, versions, folded keys, memos, the
// layout book), a second copy refused, and a copy that fails midway leaving
// the server database empty and the embedded one untouched.
#include "dictionary/catalog.h"
#include "dictionary/declarations.h"
#include "platform/layout_book.h"
#include "platform/login_place.h"
#include "platform/login_store.h"
#include "platform/pg_layout_book.h"
#include "platform/pg_session.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/storage_open.h"
#include "tests/support/test_data_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>

using namespace corvell;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString errors;
};

Run admin(const QString& dataDir, const QStringList& args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/../../tools/admin/corvell-admin",
            QStringList{"--data-dir", dataDir} + args);
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Every file of `dir` with a digest of its bytes: what "untouched" means.
// A read-only reader of the database may leave SQLite's empty companion
// files (-wal, -shm) behind where there were none, and the copy takes the
// record files' locks; they hold no data.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        if ((f.fileName().endsWith("-wal") && f.size() == 0) || f.fileName().endsWith("-shm") ||
            f.fileName().endsWith(".lck"))
            continue;
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

using PgConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// The rows of `sql` on the server database of `dir`, cells joined by "|"; "<error>" when it fails.
QStringList onServer(const test::TestDataDir& dir, const char* sql)
{
    PgConn conn(PQconnectdb(dir.server().toUtf8().constData()), &PQfinish);
    PGresult* r = PQexec(conn.get(), sql);
    QStringList rows;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        rows << "<error> " + QString::fromUtf8(PQresultErrorMessage(r));
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
        QStringList cells;
        for (int c = 0; c < PQnfields(r); ++c)
            cells << QString::fromUtf8(PQgetvalue(r, i, c));
        rows << cells.join(u'|');
    }
    PQclear(r);
    return rows;
}

// The tables on the server, but for the bookings table that every connection
// of the server engine makes (while it has no bookings).
QStringList tablesOnServer(const test::TestDataDir& dir)
{
    if (onServer(dir, "SELECT count(*) FROM information_schema.tables WHERE table_name = '_reservations'") == QStringList{"1"}
        && onServer(dir, "SELECT count(*) FROM _reservations") != QStringList{"0"})
        return {"_reservations holds bookings"};
    return onServer(dir, "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                         "AND table_name <> '_reservations' ORDER BY table_name");
}

// Every record of every file of `catalog` that `conn` has, in file order.
QMap<QString, std::vector<Row>> everyRecord(const Catalog& catalog, StorageConnection& conn)
{
    QMap<QString, std::vector<Row>> all;
    for (const LayoutPtr& layout : catalog.files()) {
        bool exists = false;
        if (all.contains(layout->tableName()) || !conn.tableExists(*layout, &exists).ok() || !exists)
            continue;
        std::vector<Row> rows;
        if (conn.readPage(*layout, -1, Direction::Forward, nullptr, true, 100000, &rows).ok())
            all.insert(layout->tableName(), std::move(rows));
    }
    return all;
}

bool put(RecordBuffer& b, const char* field, const QVariant& v) { return b.setValue(QString::fromLatin1(field), v); }

// A small shop in an embedded database: customers (one deleted, leaving a gap
// in the ids; one rewritten, so its version is past 1; names that fold beyond
// ASCII), invoices with a memo-less header and items, and the layout book.
void fillShop(const Catalog& catalog, const QString& dir)
{
    Status s;
    auto conn = openStorage(dir, &s);
    QVERIFY2(conn, qPrintable(s.driverText()));
    const RecordLayout& customer = *catalog.find(u"Customer");
    const RecordLayout& invoice = *catalog.find(u"Invoice");
    const RecordLayout& item = *catalog.find(u"InvItem");
    for (const RecordLayout* l : {&customer, &invoice, &item})
        QVERIFY(conn->createTable(*l).ok());
    QVERIFY(conn->begin().ok());
    RowRef ref, gap;
    const QStringList names{"Émile Zola", "émile zola jr", "Adams", "Øster", "Baker"};
    for (int i = 0; i < names.size(); ++i) {
        RecordBuffer c(catalog.find(u"Customer"));
        QVERIFY(put(c, "CST:NO", i + 1) && put(c, "CST:LNAME", names[i]) && put(c, "CST:ADDRESS", "1 Rue\tdu Four\\") &&
                put(c, "CST:PHONE", 5551234567LL));
        c.setMemo(customer.memoIndex(u"CST:NOTES"), "pays late\nbut pays");
        QVERIFY(conn->insert(customer, c, &ref).ok());
        if (i == 1)
            gap = ref;
        if (i == 3) {
            QVERIFY(put(c, "CST:LNAME", "Øster & Sons"));
            QVERIFY(conn->update(customer, c, &ref).ok());
            QVERIFY(conn->update(customer, c, &ref).ok());
        }
    }
    QVERIFY(conn->remove(customer, gap).ok());  // id 2 stays unused
    for (int n = 1; n <= 3; ++n) {
        RecordBuffer inv(catalog.find(u"Invoice"));
        QVERIFY(put(inv, "INV:NO", n) && put(inv, "INV:CSTNO", n) && put(inv, "INV:NAME", names[n - 1]) &&
                put(inv, "INV:TOTAL", 1234.56 * n) && put(inv, "INV:BALANCE", "99.95"));
        QVERIFY(conn->insert(invoice, inv, &ref).ok());
        for (int row = 1; row <= 4; ++row) {
            RecordBuffer it(catalog.find(u"InvItem"));
            QVERIFY(put(it, "ITM:INVNO", n) && put(it, "ITM:ROW", (n - 1) * 4 + row) && put(it, "ITM:PRICE", "12.34"));
            QVERIFY(conn->insert(item, it, &ref).ok());
        }
    }
    QVERIFY(conn->commit().ok());
    conn.reset();

    sqlite::Database db = sqlite::Database::open(QDir(dir).filePath(SqliteConnection::kDatabaseName),
                                                 sqlite::Database::Mode::ReadWrite, &s);
    QVERIFY(db.exec("BEGIN IMMEDIATE").ok());
    QVERIFY(writeStoredLayout(db, customer.tableName(), 3, customer.decl()).ok());
    QVERIFY(db.exec("COMMIT").ok());
}

}  // namespace

class TestCopyToServer : public QObject {
    Q_OBJECT
private slots:
    void copiesEveryRecordAsItWas();
    void refusals_data();
    void refusals();
    void aFailureMidwayLeavesTheServerEmpty();
};

void TestCopyToServer::copiesEveryRecordAsItWas()
{
    QVERIFY(test::TestDataDir::serverRun());
    Catalog catalog;
    declareRecords(catalog);
    QTemporaryDir shop;
    fillShop(catalog, shop.path());
    if (QTest::currentTestFailed())
        return;
    Status s;
    QMap<QString, std::vector<Row>> want;
    {
        auto source = openStorage(shop.path(), &s);
        QVERIFY(source);
        want = everyRecord(catalog, *source);
    }
    auto before = snapshot(shop.path());
    test::TestDataDir server;

    const Run run = admin(shop.path(), {"copy-to-server", "--server", server.server()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.errors));
    QVERIFY2(run.out.contains(QRegularExpression("Customer\\.dat\\s+4 records")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("INVITEM\\.dat\\s+12 records")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("_layout_versions\\s+1 records")), qPrintable(run.out));
    // Only the embedded database changed: it now says where its data went, and is not opened any more.
    auto after = snapshot(shop.path());
    for (const QString& name : {QString(SqliteConnection::kDatabaseName), SqliteConnection::kDatabaseName + QString("-wal")}) {
        after.remove(name);
        before.remove(name);
    }
    QCOMPARE(after, before);
    const QString where = serverPlace(server.path()) + "/" + server.databaseName();
    QVERIFY2(run.out.contains(where), qPrintable(run.out));
    QVERIFY(!openStorage(shop.path(), &s));
    QVERIFY2(s.driverText().contains("moved to the database server " + where) && s.driverText().contains("Corvell.INI")
                 && s.driverText().contains("[Storage]"),
             qPrintable(s.driverText()));

    // Read back through the server engine: the same records, ids and versions.
    auto copy = openStorage(server.path(), &s);
    QVERIFY2(copy, qPrintable(s.driverText()));
    const auto got = everyRecord(catalog, *copy);
    QCOMPARE(got.keys(), want.keys());
    for (const QString& table : want.keys()) {
        // A const map's [] gives a copy: hold the rows, not a reference into a temporary.
        const std::vector<Row> wantRows = want.value(table);
        const std::vector<Row> gotRows = got.value(table);
        QCOMPARE(gotRows.size(), wantRows.size());
        for (size_t i = 0; i < wantRows.size(); ++i) {
            const Row& w = wantRows[i];
            const Row& g = gotRows[i];
            QCOMPARE(g.ref.id, w.ref.id);
            QCOMPARE(g.ref.version, w.ref.version);
            QVERIFY2(g.record == w.record, qPrintable(QStringLiteral("%1 record %2").arg(table).arg(w.ref.id)));
        }
    }
    // Case-insensitive keys find the copied records by their folded names.
    const RecordLayout& customer = *catalog.find(u"Customer");
    RecordBuffer probe(catalog.find(u"Customer")), found(catalog.find(u"Customer"));
    QVERIFY(put(probe, "CST:LNAME", "ÉMILE ZOLA"));
    RowRef ref;
    QVERIFY(copy->fetchByKey(customer, customer.keyIndex(u"CST:LASTNAMEKEY"), probe, &found, &ref).ok());
    QCOMPARE(found.text(customer.fieldIndex(u"CST:LNAME")), QString("Émile Zola"));
    // A record added on the server gets an id past every copied one.
    RecordBuffer next(catalog.find(u"Customer"));
    QVERIFY(put(next, "CST:NO", 6) && put(next, "CST:LNAME", "New"));
    QVERIFY(copy->insert(customer, next, &ref).ok());
    QCOMPARE(ref.id, 6LL);
    // The layout book came along, as the server's upgrade service reads it.
    QCOMPARE(onServer(server, "SELECT table_name, label, version FROM _layout_versions"),
             QStringList{"Customer.dat|Customer|3"});
    pg::Session session = pg::Session::connect(server.server(), &s);
    std::optional<StoredLayout> stored;
    QVERIFY(pg::readStoredLayout(session, "customer.dat", &stored).ok());
    QVERIFY(stored);
    QCOMPARE(stored->version, 3);
}

void TestCopyToServer::refusals_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("a second copy") << "again" << "was moved to the server";
    QTest::newRow("another shop's copy") << "another shop" << "already holds Corvell's tables";
    QTest::newRow("a file open at a workstation") << "open" << "a workstation has Invoice open";
    QTest::newRow("a user logged in") << "logged in" << "someone is logged in";
    QTest::newRow("a lost user list") << "lost list" << "is missing";
    QTest::newRow("a setting that changes the session") << "options" << "may not use options";
    QTest::newRow("a password on the command line") << "password" << "password";
    QTest::newRow("no server named") << "unnamed" << "name the server";
    QTest::newRow("a server that is not there") << "nowhere" << "no-such-host";
}

void TestCopyToServer::refusals()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    Catalog catalog;
    declareRecords(catalog);
    QTemporaryDir shop;
    fillShop(catalog, shop.path());
    if (QTest::currentTestFailed())
        return;
    test::TestDataDir server;
    QStringList args{"copy-to-server", "--server", server.server()};
    Status s;
    std::unique_ptr<StorageConnection> station;
    std::unique_ptr<LoginStore> users;
    if (how == "again") {
        QCOMPARE(admin(shop.path(), args).exitCode, 0);
    } else if (how == "another shop") {
        QTemporaryDir other;
        fillShop(catalog, other.path());
        QCOMPARE(admin(other.path(), args).exitCode, 0);
    } else if (how == "open") {
        station = openStorage(shop.path(), &s);
        QVERIFY(station && station->lockShared(*catalog.find(u"Invoice")).ok());
    } else if (how == "logged in" || how == "lost list") {
        users = LoginStore::open(shop.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY(users && users->createSupervisor("Boss", "bosspassword").ok());
        QVERIFY(recordUsersSetUp(shop.path()).ok());
        QVERIFY(users->login("Boss", "bosspassword").handle != 0);
        if (how == "lost list") {
            users.reset();
            for (const char* suffix : {"", "-wal", "-shm"})
                QVERIFY(QFile::remove(QDir(shop.path()).filePath(LoginStore::kFileName) + suffix) || *suffix);
        }
    } else if (how == "options") {
        args.last() += " options='-c search_path=elsewhere'";
    } else if (how == "password")
        args.last() += " password=secret";
    else if (how == "unnamed")
        args = QStringList{"copy-to-server"};
    else if (how == "nowhere")
        args.last() = "host=no-such-host.invalid port=5432 dbname=x user=y connect_timeout=2";
    const QStringList tablesBefore = tablesOnServer(server);
    const auto before = snapshot(shop.path());

    const Run run = admin(shop.path(), args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    QVERIFY2(!run.errors.contains("secret") && !run.out.contains("secret"), qPrintable(run.errors));
    QCOMPARE(tablesOnServer(server), tablesBefore);
    QCOMPARE(snapshot(shop.path()), before);
}

void TestCopyToServer::aFailureMidwayLeavesTheServerEmpty()
{
    Catalog catalog;
    declareRecords(catalog);
    QTemporaryDir shop;
    fillShop(catalog, shop.path());
    if (QTest::currentTestFailed())
        return;
    {
        // A table copied last whose text the server cannot hold (a NUL character).
        Status s;
        sqlite::Database db = sqlite::Database::open(QDir(shop.path()).filePath(SqliteConnection::kDatabaseName),
                                                     sqlite::Database::Mode::ReadWrite, &s);
        QVERIFY(db.exec("CREATE TABLE zz_kept (id INTEGER PRIMARY KEY, note TEXT);"
                        "INSERT INTO zz_kept (note) VALUES ('fine'), (CAST(X'41004200' AS TEXT));")
                    .ok());
    }
    const auto before = snapshot(shop.path());
    test::TestDataDir server;

    const Run run = admin(shop.path(), {"copy-to-server", "--server", server.server()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("zz_kept") && run.errors.contains("Nothing was copied"), qPrintable(run.errors));
    QCOMPARE(tablesOnServer(server), QStringList());
    QCOMPARE(snapshot(shop.path()), before);

    // Once the fault is mended the copy goes through into the same database.
    {
        Status s;
        sqlite::Database db = sqlite::Database::open(QDir(shop.path()).filePath(SqliteConnection::kDatabaseName),
                                                     sqlite::Database::Mode::ReadWrite, &s);
        QVERIFY(db.exec("DELETE FROM zz_kept WHERE note <> 'fine'").ok());
    }
    const Run again = admin(shop.path(), {"copy-to-server", "--server", server.server()});
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(onServer(server, "SELECT id, note FROM zz_kept"), QStringList{"1|fine"});
}

QTEST_GUILESS_MAIN(TestCopyToServer)
#include "tst_copy_to_server.moc"
