// The server engine's maintenance side over a real server database: a key
// rebuild reports each key, refreshes the fold columns and, cancelled, leaves
// the keys exactly as they were; pack compacts a table keeping every record
// and identity; the integrity check names what differs from the declaration;
// a conversion keeps every record and the old table; a copy of the database
// is an embedded database the embedded engine reads and finds sound; the
// change mark moves when another workstation commits.
#include "platform/layout_book.h"
#include "platform/pg_conversion.h"
#include "platform/pg_layout_book.h"
#include "platform/pg_connection.h"
#include "platform/pg_session.h"
#include "platform/record_buffer.h"
#include "platform/sql_text.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "tests/support/test_data_dir.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

// Declares the Item file the maintenance tests build on: four fields, three keys and one memo.
// NAMEKEY is the key whose fold column (_FOLD_NAME) the tests edit by hand, and CODEKEY is the key
// the rebuild test expects reported last.
FileDecl itemDecl()
{
    FileDecl d;
    d.label = QStringLiteral("Item");
    d.prefix = QStringLiteral("ITM");
    d.diskName = QStringLiteral("ITEM.DAT");
    // Field order is what makeTable's setValue indices follow: 0 number, 1 name, 2 code, 3 price.
    // The column names the raw SQL uses ("NO", "NAME", "CODE", "PRICE") come from these fields.
    d.fields = {
        {"ITM:NO", FieldType::Long},
        {"ITM:NAME", FieldType::String, 30},
        {"ITM:CODE", FieldType::String, 10},
        {"ITM:PRICE", FieldType::Decimal, 9, 2},
    };
    // The position of a key here is the index sql::indexName takes: 1 is NAMEKEY and 2 is CODEKEY.
    // A rebuild reports the keys in this order.
    d.keys = {
        {"ITM:NOKEY", "Number Key", {"ITM:NO"}, true, false, true},
        {"ITM:NAMEKEY", "Name Key", {"ITM:NAME"}, false, true, false},
        {"ITM:CODEKEY", "Code Key", {"ITM:CODE", "ITM:NO"}, false, false, false, true},
    };
    // Memo 0 is what setMemo(0, …) fills, and records() reads it back from the "MEMO_NOTES"
    // column.
    d.memos = {{"ITM:NOTES", 1000}};
    return d;
}

// A data directory on the test server with the server engine's connection to it.
class ServerDatabase {
public:
    // Aborts the whole test program instead of skipping when there is no test server, because
    // every case here needs the server engine. The dynamic_cast gives null both when openStorage
    // failed and when it opened another engine, so one check covers both.
    ServerDatabase()
    {
        if (!TestDataDir::serverRun())
            qFatal("this test runs on the server only");
        Status s;
        connection = openStorage(dir.path(), &s);
        engine = dynamic_cast<PgConnection*>(connection.get());
        if (!engine)
            qFatal("the server engine did not open: %s", qPrintable(s.text()));
    }
    // engine is known to be non-null here, because the constructor aborts otherwise.
    pg::Session& session() { return engine->session(); }
    StorageMaintenance& maintenance() { return connection->maintenance(); }
    // Another workstation's session.
    pg::Session connect() const
    {
        Status s;
        pg::Session other = pg::Session::connect(dir.server(), &s);
        if (!s.ok())
            qFatal("cannot reach the test database: %s", qPrintable(s.text()));
        return other;
    }

    // Declared before connection, so it is built first and destroyed last: the engine's connection
    // closes before the data directory goes away.
    TestDataDir dir;
    // Owns the engine. engine below is a downcast view of the same object and is never deleted on
    // its own.
    std::unique_ptr<StorageConnection> connection;
    PgConnection* engine = nullptr;
};

// The table of `layout` with `count` records, written by the engine; names
// repeat in several letter cases.
void makeTable(ServerDatabase& db, const LayoutPtr& layout, int count)
{
    // Every insert runs inside one engine transaction that is committed at the end, so the table
    // appears with all `count` records at once.
    QVERIFY(db.connection->createTable(*layout).ok());
    // Six names, picked by i % 6, so each name comes back every six records. For example, record 5
    // gets names[5] = "ZOË", which the copy test checks. Upper- and lower-case variants of the
    // same name give the case-insensitive key's fold column real work.
    static const QStringList names{"Émile", "adams", "ÉMILE", "Baker", "zoë", "ZOË"};
    RecordBuffer r(layout);
    QVERIFY(db.connection->begin().ok());
    for (int i = 1; i <= count; ++i) {
        // Cleared for each record, so no value or memo carries over from the record before.
        r.clear();
        QVERIFY(r.setValue(0, i));
        QVERIFY(r.setValue(1, names[i % names.size()]));
        // Codes cycle through C0 to C6, so many records share a code.
        QVERIFY(r.setValue(2, QStringLiteral("C%1").arg(i % 7)));
        // Prices follow the record number; record 5 gets "5.25".
        QVERIFY(r.setValue(3, QStringLiteral("%1.25").arg(i)));
        r.setMemo(0, QStringLiteral("note %1").arg(i));
        RowRef ref;
        const Status s = db.connection->insert(*layout, r, &ref);
        QVERIFY2(s.ok(), qPrintable(s.text()));
    }
    QVERIFY(db.connection->commit().ok());
}

// The tables of the database whose names start with `prefix`.
QStringList tablesLike(pg::Session& db, const QString& prefix)
{
    pg::Result r;
    // left(…, length($1)) = $1 matches the prefix literally. A LIKE pattern would treat the '_' in
    // prefixes such as "_new$" as a wildcard. The listing is sorted and limited to the current
    // schema, so comparisons are stable.
    if (Status s = db.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() "
                                          "AND left(tablename, length($1)) = $1 ORDER BY tablename"),
                           {prefix}, &r);
        !s.ok())
        qFatal("cannot list the tables: %s", qPrintable(s.text()));
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0);
    return out;
}

// Aborts on a read failure, so callers can compare the list directly with sameIndexes.
QList<pg::IndexInfo> indexesOf(pg::Session& db, const QString& table)
{
    QList<pg::IndexInfo> out;
    const Status s = pg::readIndexes(db, table, &out);
    if (!s.ok())
        qFatal("cannot read the indexes: %s", qPrintable(s.text()));
    return out;
}

// Every record as "id|ver|no|name|code|price|notes", by identity.
QStringList records(pg::Session& db, const QString& table, const QString& code = QStringLiteral("CODE"))
{
    pg::Result r;
    // Ordering by _id makes two listings comparable even after pack or a conversion has rewritten
    // the table. The `code` column is a parameter so that a table from before a rename can be read
    // under its old column name, "OLDCODE".
    const Status s = db.exec(QStringLiteral("SELECT _id, _ver, \"NO\", \"NAME\", %2, \"PRICE\", \"MEMO_NOTES\" FROM %1 ORDER BY _id")
                                 .arg(sql::quotedName(table), sql::quotedName(code)),
                             {}, &r);
    if (!s.ok())
        qFatal("cannot read the records: %s", qPrintable(s.text()));
    QStringList out;
    for (int i = 0; i < r.rows(); ++i) {
        QStringList cells;
        // One string per record with the cells joined by '|', so a whole table compares with a
        // single QCOMPARE.
        for (int c = 0; c < r.columns(); ++c)
            cells << r.text(i, c);
        out << cells.join(u'|');
    }
    return out;
}

}  // namespace

class TestPgMaintenance : public QObject {
    Q_OBJECT
private slots:
    void rebuildReportsEachKeyAndRefreshesFolds();
    void cancelledRebuildLeavesKeysAsTheyWere();
    void packKeepsRecordsAndGivesSpaceBack();
    void packRefusesAnUnconvertedTable();
    void integrityCheckNamesWhatDiffers_data();
    void integrityCheckNamesWhatDiffers();
    void missingTable();
    void conversionKeepsRecordsAndTheOldTable();
    void conversionThatWouldCutTextChangesNothing();
    void copyIsAnEmbeddedDatabase();
    void changeMarkMovesWhenAnotherCommits();
    void upgradeInspectionsTakeTurns();
    void descriptionNamesNoSecret();
};

void TestPgMaintenance::rebuildReportsEachKeyAndRefreshesFolds()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 50);
    // A hand edit of a fold column, and a key gone.
    QVERIFY(db.session().exec(QStringLiteral("UPDATE \"ITEM.DAT\" SET \"_FOLD_NAME\" = 'wrong' WHERE _id = 3")).ok());
    // Drops CODEKEY's index, so that both a key and a fold value differ from the declaration
    // before the rebuild.
    QVERIFY(db.session().exec(QStringLiteral("DROP INDEX %1").arg(sql::quotedName(sql::indexName(*layout, 2)))).ok());
    StorageMaintenance& m = db.maintenance();
    IntegrityReport report;
    QCOMPARE(m.checkIntegrity(*layout, &report).kind(), Status::Kind::DamagedKeys);

    QStringList keys;
    int lastPercent = -1;
    bool ascending = true;
    // The callback collapses consecutive reports of the same key into one entry. keys therefore
    // records the order in which work moved between keys, not how many progress calls each key
    // got. Returning true lets the rebuild go on.
    const Status s = m.rebuildKeys(*layout, [&](const QString& key, int percent) {
        if (keys.isEmpty() || keys.last() != key)
            keys << key;
        // Progress must never go back, and the run must end at exactly 100.
        ascending = ascending && percent >= lastPercent;
        lastPercent = percent;
        return true;
    });
    QVERIFY2(s.ok(), qPrintable(s.text()));
    QVERIFY(ascending);
    QCOMPARE(lastPercent, 100);
    // The fold columns first (no key named), then every index, the located key's twice.
    QCOMPARE(keys, (QStringList{QString(), "ITM:NOKEY", "ITM:NAMEKEY", "ITM:CODEKEY", QString()}));
    // The dropped index is back and the indexes now match the declaration.
    QVERIFY(pg::sameIndexes(indexesOf(db.session(), layout->tableName()), pg::declaredIndexes(*layout)));
    report = {};
    const Status checked = m.checkIntegrity(*layout, &report);
    QVERIFY2(checked.ok(), qPrintable(report.problems.join(u'\n')));
    // The rebuild leaves no transaction open on the engine's session.
    QVERIFY(!db.session().inTransaction());
}

void TestPgMaintenance::cancelledRebuildLeavesKeysAsTheyWere()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 20);
    // A key that differs from its declaration, which a finished rebuild would put right.
    QVERIFY(db.session().exec(QStringLiteral("DROP INDEX %1").arg(sql::quotedName(sql::indexName(*layout, 1)))).ok());
    QVERIFY(db.session().exec(QStringLiteral("CREATE INDEX \"stray\" ON \"ITEM.DAT\" (\"CODE\")")).ok());
    QVERIFY(db.session().exec(QStringLiteral("UPDATE \"ITEM.DAT\" SET \"_FOLD_NAME\" = 'wrong' WHERE _id = 3")).ok());
    const QList<pg::IndexInfo> before = indexesOf(db.session(), layout->tableName());
    const QStringList rowsBefore = records(db.session(), layout->tableName());
    StorageMaintenance& m = db.maintenance();
    // The callback cancels on the first report of CODEKEY, after NOKEY and NAMEKEY have already
    // been reported. The checks below show that even that earlier work is undone.
    const Status s = m.rebuildKeys(*layout, [](const QString& key, int) { return key != QLatin1String("ITM:CODEKEY"); });
    QCOMPARE(s.kind(), Status::Kind::Cancelled);
    QVERIFY(!db.session().inTransaction());
    QVERIFY(pg::sameIndexes(indexesOf(db.session(), layout->tableName()), before));
    pg::Result fold;
    QVERIFY(db.session().exec(QStringLiteral("SELECT \"_FOLD_NAME\" FROM \"ITEM.DAT\" WHERE _id = 3"), {}, &fold).ok());
    QCOMPARE(fold.text(0, 0), QStringLiteral("wrong"));
    QCOMPARE(records(db.session(), layout->tableName()), rowsBefore);
}

void TestPgMaintenance::packKeepsRecordsAndGivesSpaceBack()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    // 2000 records are written, and the delete below keeps only ids 4, 8, …, 2000, which is 500
    // records. Three quarters of the rows are left as dead space for pack to return.
    makeTable(db, layout, 2000);
    QVERIFY(db.session().exec(QStringLiteral("DELETE FROM \"ITEM.DAT\" WHERE _id % 4 <> 0")).ok());
    const QStringList kept = records(db.session(), layout->tableName());
    // The measured size includes indexes and TOAST storage. The exec status is ignored here
    // because the size comparison fails anyway if nothing was read.
    auto size = [&] {
        pg::Result r;
        (void)db.session().exec(QStringLiteral("SELECT pg_total_relation_size('\"ITEM.DAT\"')"), {}, &r);
        return r.toLongLong(0, 0);
    };
    const long long before = size();
    StorageMaintenance& m = db.maintenance();
    const Status s = m.pack(*layout);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    // Pack must bring the table below two thirds of its size before it ran, computed with integer
    // division.
    QVERIFY2(size() < before * 2 / 3, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(size())));
    // Every kept record, with its id and version, survives the compaction unchanged.
    QCOMPARE(records(db.session(), layout->tableName()), kept);
    IntegrityReport report;
    QVERIFY(m.checkIntegrity(*layout, &report).ok());
    // Not inside a transaction: the server compacts a table only on its own.
    QVERIFY(db.session().begin().ok());
    QCOMPARE(m.pack(*layout).kind(), Status::Kind::Io);
    QVERIFY(db.session().rollback().ok());
}

void TestPgMaintenance::packRefusesAnUnconvertedTable()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 5);
    // NOT NULL DEFAULT lets the column be added to a table that already has rows. The table then
    // holds a column the declaration lacks.
    QVERIFY(db.session().exec(QStringLiteral("ALTER TABLE \"ITEM.DAT\" ADD COLUMN \"OLD\" BIGINT NOT NULL DEFAULT 7")).ok());
    StorageMaintenance& m = db.maintenance();
    const Status s = m.pack(*layout);
    QCOMPARE(s.kind(), Status::Kind::Io);
    // The refusal's message contains "freshen".
    QVERIFY2(s.text().contains(QLatin1String("freshen")), qPrintable(s.text()));
}

void TestPgMaintenance::integrityCheckNamesWhatDiffers_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("problem");
    // An empty damage string means the table is left as made and must check sound.
    QTest::newRow("sound") << QString() << QString();
    QTest::newRow("key gone") << "DROP INDEX \"ITEM.DAT$NAMEKEY\"" << "The keys differ";
    // The same index name comes back on the same column, but without uniqueness. The check must
    // therefore compare more than index names.
    QTest::newRow("key not unique") << "DROP INDEX \"ITEM.DAT$NOKEY\"; CREATE INDEX \"ITEM.DAT$NOKEY\" ON \"ITEM.DAT\" (\"NO\")"
                                    << "The keys differ";
    QTest::newRow("extra column") << "ALTER TABLE \"ITEM.DAT\" ADD COLUMN \"OLD\" BIGINT" << "columns differ";
    // The expected message gives both the number of stale records and their ids, in this case 2
    // and 5.
    QTest::newRow("fold edited by hand") << "UPDATE \"ITEM.DAT\" SET \"_FOLD_NAME\" = 'x' WHERE _id IN (2, 5)"
                                         << "2 record(s) have case-insensitive key values out of date: 2, 5";
}

void TestPgMaintenance::integrityCheckNamesWhatDiffers()
{
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 12);
    if (!damage.isEmpty())
        QVERIFY(db.session().exec(damage).ok());
    StorageMaintenance& m = db.maintenance();
    IntegrityReport report;
    const Status s = m.checkIntegrity(*layout, &report);
    if (problem.isEmpty()) {
        QVERIFY2(s.ok(), qPrintable(s.text()));
        QVERIFY(report.ok());
    } else {
        QCOMPARE(s.kind(), Status::Kind::DamagedKeys);
        // Each kind of damage must give exactly one problem line.
        QCOMPARE(report.problems.size(), 1);
        QVERIFY2(report.problems.first().contains(problem), qPrintable(report.problems.first()));
    }
    // Inside a transaction the check leaves it usable.
    QVERIFY(db.session().begin().ok());
    (void)m.checkIntegrity(*layout, &report);
    // Whatever the check found, the transaction it ran in must not be left failed.
    QVERIFY(!db.session().transactionFailed());
    QVERIFY(db.session().rollback().ok());
}

void TestPgMaintenance::missingTable()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    StorageMaintenance& m = db.maintenance();
    IntegrityReport report;
    long long n = 0;
    // No makeTable call is made here, so the table does not exist: every operation reports NoFile,
    // and rebuildKeys is given an empty progress callback.
    QCOMPARE(m.rebuildKeys(*layout, {}).kind(), Status::Kind::NoFile);
    QCOMPARE(m.pack(*layout).kind(), Status::Kind::NoFile);
    QCOMPARE(m.checkIntegrity(*layout, &report).kind(), Status::Kind::NoFile);
    QCOMPARE(m.count(*layout, &n).kind(), Status::Kind::NoFile);
    StoredTable table;
    // An inspection succeeds on a missing table and reports the absence through `exists` instead
    // of failing.
    QVERIFY(m.inspect(*layout, &table).ok());
    QVERIFY(!table.exists);
}

void TestPgMaintenance::conversionKeepsRecordsAndTheOldTable()
{
    ServerDatabase db;
    FileDecl old = itemDecl();
    // The column name follows the field name, which is why records() reads this table's code from
    // "OLDCODE".
    old.fields[2].name = "ITM:OLDCODE";  // renamed since
    // CODEKEY is removed because one of its parts is ITM:CODE, which the old declaration no longer
    // has.
    old.keys.removeLast();
    const LayoutPtr oldLayout = RecordLayout::make(old);
    makeTable(db, oldLayout, 30);
    StorageMaintenance& m = db.maintenance();
    QVERIFY(db.session().begin().ok());
    // Version 1 of the declaration is booked in its own transaction and committed, so inspect
    // finds it later.
    QVERIFY(m.book(oldLayout->tableName(), 1, old).ok());
    QVERIFY(db.session().commit().ok());
    const QStringList before = records(db.session(), oldLayout->tableName(), "OLDCODE");

    FileDecl now = itemDecl();
    // The added field means the stored table no longer holds the declaration, so inspect reports
    // holdsDeclared false.
    now.fields.append({"ITM:STOCK", FieldType::Long});
    const LayoutPtr layout = RecordLayout::make(now);
    StoredTable stored;
    QVERIFY(m.inspect(*layout, &stored).ok());
    QVERIFY(stored.exists && stored.recordTable && !stored.holdsDeclared);
    QVERIFY(stored.booked);
    QCOMPARE(stored.booked->version, 1);

    QVERIFY(db.session().begin().ok());
    QList<TextLoss> losses;
    // Maps the new ITM:CODE from the old ITM:OLDCODE and passes the booked version-1 declaration
    // as the table's old shape. The conversion and the booking of version 2 are committed
    // together.
    const Status s = m.convert(*layout, {{"ITM:CODE", "ITM:OLDCODE"}}, &*stored.booked, "Item", &losses);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    QVERIFY(m.book(layout->tableName(), 2, now).ok());
    QVERIFY(db.session().commit().ok());

    QVERIFY(m.inspect(*layout, &stored).ok());
    QVERIFY(stored.holdsDeclared);
    QCOMPARE(stored.booked->version, 2);
    // Identities, versions and values kept; the renamed field read by its old name.
    QCOMPARE(records(db.session(), "ITEM.DAT"), before);
    QVERIFY(pg::sameIndexes(indexesOf(db.session(), "ITEM.DAT"), pg::declaredIndexes(*layout)));
    IntegrityReport report;
    QVERIFY2(m.checkIntegrity(*layout, &report).ok(), qPrintable(report.problems.join(u'\n')));
    // The old table stays on the server, every record in it.
    const QStringList keptTables = tablesLike(db.session(), QString::fromLatin1(pg::kKeptTablePrefix));
    QCOMPARE(keptTables.size(), 1);
    pg::Result kept;
    QVERIFY(db.session().exec(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quotedName(keptTables.first())), {}, &kept).ok());
    // All 30 records are still in the kept copy.
    QCOMPARE(kept.toLongLong(0, 0), 30LL);
    // New records are numbered past the copied ones.
    pg::Result added;
    QVERIFY(db.session().exec(QStringLiteral("INSERT INTO \"ITEM.DAT\" (_ver) VALUES (1) RETURNING _id"), {}, &added).ok());
    // The copied records hold ids 1 to 30, so the first new record gets id 31.
    QCOMPARE(added.toLongLong(0, 0), 31LL);
}

void TestPgMaintenance::conversionThatWouldCutTextChangesNothing()
{
    ServerDatabase db;
    const LayoutPtr oldLayout = RecordLayout::make(itemDecl());
    makeTable(db, oldLayout, 8);
    FileDecl shorter = itemDecl();
    shorter.fields[1].size = 4;  // "adams", "Baker", "Émile" no longer fit
    const LayoutPtr layout = RecordLayout::make(shorter);
    StorageMaintenance& m = db.maintenance();
    const QStringList before = records(db.session(), "ITEM.DAT");
    QVERIFY(db.session().begin().ok());
    QList<TextLoss> losses;
    // No renames and no booked declaration are given; the new layout alone shortens the name
    // field.
    const Status s = m.convert(*layout, {}, nullptr, "Item", &losses);
    QVERIFY(!s.ok());
    QVERIFY2(s.text().contains(QLatin1String("would cut the text")), qPrintable(s.text()));
    QVERIFY(db.session().rollback().ok());
    // With 8 records, ids 1, 2, 3, 6, 7 and 8 carry five-letter names ("adams", "ÉMILE", "Baker",
    // "Émile"), while ids 4 and 5 carry "zoë" and "ZOË", which fit. That gives six losses, and the
    // check asks for at least four.
    QVERIFY(losses.size() >= 4);
    QCOMPARE(losses.first().field, QStringLiteral("ITM:NAME"));
    QCOMPARE(records(db.session(), "ITEM.DAT"), before);
    // No half-built new table is left behind, and no copy of the old one is kept.
    QVERIFY(tablesLike(db.session(), "_new$").isEmpty());
    QVERIFY(tablesLike(db.session(), QString::fromLatin1(pg::kKeptTablePrefix)).isEmpty());
}

void TestPgMaintenance::copyIsAnEmbeddedDatabase()
{
    ServerDatabase db;
    QTemporaryDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 25);
    StorageMaintenance& m = db.maintenance();
    QVERIFY(db.session().begin().ok());
    // Booking version 3 lets the copy's inspection below show that bookings travel with the data.
    QVERIFY(m.book(layout->tableName(), 3, itemDecl()).ok());
    QVERIFY(db.session().commit().ok());
    // Work not yet committed is not in the copy.
    pg::Session other = db.connect();
    QVERIFY(other.begin().ok());
    // Deletes ids 1 to 9 in another session and leaves them uncommitted while the copy runs; the
    // copy must still hold all 25 records.
    QVERIFY(other.exec(QStringLiteral("DELETE FROM \"ITEM.DAT\" WHERE _id < 10")).ok());

    const QString path = dir.filePath("Corvell.db");
    const Status s = m.copyDatabase(path);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    QVERIFY(other.rollback().ok());
    // Once the copy has finished, no ".partial" file is left beside it.
    QVERIFY(!QFileInfo::exists(path + ".partial"));

    // The embedded engine opens it as a data directory's database and finds it sound.
    Status opened;
    // The copy is opened as an ordinary embedded data directory, through the same folder it was
    // written into.
    auto copy = SqliteConnection::open(dir.path(), &opened);
    QVERIFY2(copy, qPrintable(opened.text()));
    long long n = 0;
    QVERIFY(copy->count(*layout, &n).ok());
    QCOMPARE(n, 25LL);
    IntegrityReport report;
    const Status checked = copy->maintenance().checkIntegrity(*layout, &report);
    QVERIFY2(checked.ok(), qPrintable(report.problems.join(u'\n')));
    StoredTable stored;
    QVERIFY(copy->maintenance().inspect(*layout, &stored).ok());
    QVERIFY(stored.holdsDeclared);
    QVERIFY(stored.booked);
    QCOMPARE(stored.booked->version, 3);
    std::vector<Row> rows;
    QVERIFY(copy->readPage(*layout, 0, Direction::Forward, nullptr, true, 100, &rows).ok());
    QCOMPARE(int(rows.size()), 25);
    // rows[4] is record 5. It was never updated, so its version is 1. Its name is names[5 % 6] =
    // "ZOË", its price "5.25" and its memo "note 5".
    QCOMPARE(rows[4].ref.id, 5LL);
    QCOMPARE(rows[4].ref.version, 1LL);
    QCOMPARE(rows[4].record.text(1), QStringLiteral("ZOË"));
    QCOMPARE(rows[4].record.text(3), QStringLiteral("5.25"));
    QCOMPARE(rows[4].record.memo(0), QStringLiteral("note 5"));
}

void TestPgMaintenance::changeMarkMovesWhenAnotherCommits()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 3);
    StorageMaintenance& m = db.maintenance();
    const ChangeMark first = m.changeMark();
    QVERIFY(first.othersCommits >= 0);
    // With no commits by others, the mark stays the same between reads.
    QCOMPARE(m.changeMark(), first);
    pg::Session other = db.connect();
    // This single statement is committed on its own by the other session, and that one commit must
    // move the mark.
    QVERIFY(other.exec(QStringLiteral("UPDATE \"ITEM.DAT\" SET _ver = _ver + 1 WHERE _id = 1")).ok());
    QVERIFY(m.changeMark() != first);
}

void TestPgMaintenance::upgradeInspectionsTakeTurns()
{
    ServerDatabase db;
    const LayoutPtr layout = RecordLayout::make(itemDecl());
    makeTable(db, layout, 2);
    // Another workstation on the same data, waiting only briefly for locks.
    Status s;
    std::unique_ptr<StorageConnection> other = openStorage(db.dir.path(), &s);
    QVERIFY2(other, qPrintable(s.text()));
    // The 20 ms lock wait makes the blocked inspection below end as Busy quickly.
    QVERIFY(dynamic_cast<PgConnection&>(*other).session().exec(QStringLiteral("SET lock_timeout = '20ms'")).ok());

    StoredTable table;
    QVERIFY(db.connection->begin().ok());
    // An inspection inside a transaction holds the table until that transaction ends. A second
    // in-transaction inspection on another connection therefore waits out its lock timeout.
    QVERIFY(db.maintenance().inspect(*layout, &table).ok());
    QVERIFY(other->begin().ok());
    QCOMPARE(other->maintenance().inspect(*layout, &table).kind(), Status::Kind::Busy);
    other->rollback();
    // Outside a transaction an inspection only reads.
    QVERIFY(other->maintenance().inspect(*layout, &table).ok());
    // After the commit the hold is released, and the other connection's in-transaction inspection
    // goes through.
    QVERIFY(db.connection->commit().ok());
    QVERIFY(other->begin().ok());
    QVERIFY(other->maintenance().inspect(*layout, &table).ok());
    other->rollback();
}

void TestPgMaintenance::descriptionNamesNoSecret()
{
    ServerDatabase db;
    StorageMaintenance& m = db.maintenance();
    QCOMPARE(m.dataDir(), db.dir.path());
    // The description gives only the database name and serverPlace's host and port, nothing else
    // from the setting.
    QCOMPARE(m.databasePath(), QStringLiteral("database %1 on %2").arg(db.dir.databaseName(), serverPlace(db.dir.path())));
}

QTEST_GUILESS_MAIN(TestPgMaintenance)
#include "tst_pg_maintenance.moc"
