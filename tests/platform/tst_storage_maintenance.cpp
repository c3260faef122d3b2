// The maintenance side of the storage, reached through the connection's
// interface: a key rebuild reports its progress per key and, cancelled or
// failed, leaves the keys exactly as they were; it runs on a worker thread
// over a connection of its own; pack gives the space of deleted records back
// and keeps every record and identity; the integrity check finds damaged keys
// and damaged pages, and damage reads as damaged keys wherever it is met.
#include "platform/record_buffer.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_error.h"
#include "platform/sqlite_statement.h"
#include "tests/support/test_data_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <sqlite3.h>

#include <thread>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

// Builds a three-field file, NO, NAME and CODE, with one memo and three keys. CODEKEY orders by
// CODE, then NO. The tests below address the table built from this declaration as "ITEM.dat" and
// its keys as "ITEM.dat$<key>", and they treat "_FOLD_NAME" as its stored folded copy of NAME.
FileDecl itemDecl(const QString& label, const QString& prefix)
{
    FileDecl d;
    d.label = label;
    d.prefix = prefix;
    d.diskName = label.toUpper();
    d.fields = {
        {prefix + ":NO", FieldType::Long},
        {prefix + ":NAME", FieldType::String, 30},
        {prefix + ":CODE", FieldType::String, 10},
    };
    d.keys = {
        {prefix + ":NOKEY", "Number Key", {prefix + ":NO"}, true, false, true},
        {prefix + ":NAMEKEY", "Name Key", {prefix + ":NAME"}, false, true, false},
        {prefix + ":CODEKEY", "Code Key", {prefix + ":CODE", prefix + ":NO"}, false, false, false},
    };
    d.memos = {{prefix + ":NOTES", 1000}};
    return d;
}

std::unique_ptr<SqliteConnection> openDatabase(const QString& dir)
{
    Status s;
    auto c = SqliteConnection::open(dir, &s);
    if (!c)
        qFatal("cannot open the database: %s", qPrintable(s.text()));
    return c;
}

// Adds `count` records numbered from `first`; names repeat in several letter cases.
QList<long long> fill(SqliteConnection& c, const LayoutPtr& layout, int first, int count, int memoChars = 0)
{
    // Names repeat in several letter cases with a 0-6 suffix. For example, i=0 gives "Émile0" and
    // i=2 gives "ÉMILE2", so the folded values collide while the stored text differs.
    static const QStringList names{"Émile", "adams", "ÉMILE", "Baker", "zoë", "ZOË"};
    QList<long long> ids;
    // All inserts share one transaction. On any failure an empty list is returned, which callers
    // detect by comparing the size.
    if (!c.begin().ok())
        return ids;
    for (int i = first; i < first + count; ++i) {
        RecordBuffer r(layout);
        if (!r.setValue(0, i) || !r.setValue(1, names[i % names.size()] + QString::number(i % 7))
            || !r.setValue(2, QStringLiteral("C%1").arg(i % 13)))
            return {};
        // The memo is memoChars copies of one letter from i % 26; with the default 0, it is empty.
        r.setMemo(0, QString(memoChars, QChar(u'a' + i % 26)));
        RowRef ref;
        if (!c.insert(*layout, r, &ref).ok())
            return {};
        ids << ref.id;
    }
    return c.commit().ok() ? ids : QList<long long>{};
}

// The schema of a table's indexes, as a fresh connection reads it.
QSet<QString> indexSql(const QString& dir, const QString& table)
{
    // A separate read-only handle sees only what is committed. "sql IS NOT NULL" leaves out
    // SQLite's automatic indexes, which have no SQL text. The set makes the comparison independent
    // of order.
    Status s;
    const sqlite::Database db = sqlite::Database::open(dir + "/" + SqliteConnection::kDatabaseName,
                                                       sqlite::Database::Mode::ReadOnly, &s);
    sqlite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL");
    q.bind(1, table);
    QSet<QString> out;
    while (q.step() == SQLITE_ROW)
        out.insert(q.text(0));
    return out;
}

std::vector<Row> readAll(StorageConnection& c, const RecordLayout& layout, int key = -1)
{
    std::vector<Row> rows;
    // Key -1 reads in file order, with the limit set high enough to take every record. A failed
    // read returns an empty vector, so callers' size checks fail rather than compare partial data.
    if (!c.readPage(layout, key, Direction::Forward, nullptr, true, 1000000, &rows).ok())
        rows.clear();
    return rows;
}

// One call of the progress callback: the key being built and the percentage passed with it.
struct Report {
    QString key;
    int percent;
};

}  // namespace

class TestStorageMaintenance : public QObject {
    Q_OBJECT
private slots:
    void errorsReadAlikeEverywhere_data();
    void errorsReadAlikeEverywhere();
    void rebuildReportsProgressPerKey();
    void rebuildOfAnEmptyFile();
    void failedRebuildLeavesKeysAsTheyWere_data();
    void failedRebuildLeavesKeysAsTheyWere();
    void rebuildOnAWorkerThread();
    void packGivesSpaceBack_data();
    void packGivesSpaceBack();
    void packRefusesAnUnconvertedFile();
    void integrityCheckFindsDamage_data();
    void integrityCheckFindsDamage();
    void damagedPageReadsAsDamagedKeys();
    void openingAConnectionWritesNothing();
};

// Extended codes map like their base codes (BUSY_SNAPSHOT to Busy, CORRUPT_INDEX to DamagedKeys),
// but a NOT NULL constraint is Io rather than DuplicateKey. Plain SQLITE_ERROR is split by its
// message: "no such table" means NoFile, and anything else means Io.
void TestStorageMaintenance::errorsReadAlikeEverywhere_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("busy") << SQLITE_BUSY << "database is locked" << int(Status::Kind::Busy);
    QTest::newRow("busy snapshot") << SQLITE_BUSY_SNAPSHOT << "" << int(Status::Kind::Busy);
    QTest::newRow("locked") << SQLITE_LOCKED << "" << int(Status::Kind::Busy);
    QTest::newRow("read-only") << SQLITE_READONLY << "" << int(Status::Kind::ReadOnly);
    QTest::newRow("unique") << SQLITE_CONSTRAINT_UNIQUE << "" << int(Status::Kind::DuplicateKey);
    QTest::newRow("primary key") << SQLITE_CONSTRAINT_PRIMARYKEY << "" << int(Status::Kind::DuplicateKey);
    QTest::newRow("not null") << SQLITE_CONSTRAINT_NOTNULL << "" << int(Status::Kind::Io);
    QTest::newRow("corrupt") << SQLITE_CORRUPT << "database disk image is malformed" << int(Status::Kind::DamagedKeys);
    QTest::newRow("corrupt index") << SQLITE_CORRUPT_INDEX << "" << int(Status::Kind::DamagedKeys);
    QTest::newRow("no such table") << SQLITE_ERROR << "no such table: X.dat" << int(Status::Kind::NoFile);
    QTest::newRow("other error") << SQLITE_ERROR << "near \"x\": syntax error" << int(Status::Kind::Io);
    QTest::newRow("interrupted") << SQLITE_INTERRUPT << "" << int(Status::Kind::Cancelled);
    QTest::newRow("disk full") << SQLITE_FULL << "database or disk is full" << int(Status::Kind::Io);
    QTest::newRow("done") << SQLITE_DONE << "" << int(Status::Kind::Ok);
}

void TestStorageMaintenance::errorsReadAlikeEverywhere()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, kind);
    const Status s = sqlite::statusOf(code, text);
    QCOMPARE(int(s.kind()), kind);
    // The driver's code and text are kept verbatim only for a failure, so an Ok status is not
    // checked for them.
    if (!s.ok()) {
        QCOMPARE(s.driverCode(), code);
        QCOMPARE(s.driverText(), text);
    }
}

void TestStorageMaintenance::rebuildReportsProgressPerKey()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    QVERIFY(c->createTable(*layout).ok());
    QCOMPARE(fill(*c, layout, 1, 5000).size(), 5000);
    // The index schema is captured before the damage so that, after the rebuild, the keys can be
    // checked to be the declared ones again.
    const QSet<QString> declared = indexSql(dir.path(), layout->tableName());
    QVERIFY(c->exec("DROP INDEX \"ITEM.dat$NAMEKEY\"").ok());
    // Every third record gets a wrong folded value, which the rebuild must recompute, not just
    // reindex.
    QVERIFY(c->exec("UPDATE \"ITEM.dat\" SET \"_FOLD_NAME\" = 'stale' WHERE _id % 3 = 0").ok());
    const std::vector<Row> before = readAll(*c, *layout);

    std::vector<Report> reports;
    const Status s = c->maintenance().rebuildKeys(*layout, [&](const QString& key, int percent) {
        reports.push_back({key, percent});
        return true;
    });
    QVERIFY2(s.ok(), qPrintable(s.text()));

    // The records' case-insensitive values first, then each key in the file's order, up to 100 per cent.
    QStringList keys;
    // Runs of reports for one key collapse to one entry, giving the order of phases. The empty key
    // comes first, for preparing the folded values.
    for (const Report& r : reports)
        if (keys.isEmpty() || keys.last() != r.key)
            keys << r.key;
    QCOMPARE(keys, (QStringList{"", "ITM:NOKEY", "ITM:NAMEKEY", "ITM:CODEKEY"}));
    // The percentage is for the whole rebuild, so it never drops when a new key starts.
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY2(reports[i].percent >= reports[i - 1].percent, qPrintable(QString::number(i)));
    QCOMPARE(reports.back().percent, 100);
    // With 5000 records, one report per record would far exceed this.
    QVERIFY(reports.size() <= 110);  // about one report per per cent, not one per record

    QCOMPARE(indexSql(dir.path(), layout->tableName()), declared);
    auto fresh = openDatabase(dir.path());
    QVERIFY(fresh->checkKeys(*layout).ok());
    IntegrityReport report;
    QVERIFY(fresh->maintenance().checkIntegrity(*layout, &report).ok());
    const std::vector<Row> after = readAll(*fresh, *layout);
    QCOMPARE(after.size(), before.size());
    // The rebuild changes neither identities nor record contents nor the file order.
    for (size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].ref.id, before[i].ref.id);
        QVERIFY(after[i].record == before[i].record);
    }
}

void TestStorageMaintenance::rebuildOfAnEmptyFile()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    QVERIFY(c->createTable(*layout).ok());
    // An empty file still has its missing key recreated.
    QVERIFY(c->exec("DROP INDEX \"ITEM.dat$NOKEY\"").ok());
    std::vector<Report> reports;
    QVERIFY(c->maintenance().rebuildKeys(*layout, [&](const QString& key, int percent) {
        reports.push_back({key, percent});
        return true;
    }).ok());
    QVERIFY(!reports.empty());
    QCOMPARE(reports.back().percent, 100);
    QVERIFY(openDatabase(dir.path())->checkKeys(*layout).ok());
    // A file that does not exist is no file to rebuild.
    const LayoutPtr missing = RecordLayout::make(itemDecl("Missing", "MIS"));
    // An empty callback is accepted here, and a file with no table fails as NoFile.
    QCOMPARE(c->maintenance().rebuildKeys(*missing, {}).kind(), Status::Kind::NoFile);
}

void TestStorageMaintenance::failedRebuildLeavesKeysAsTheyWere_data()
{
    QTest::addColumn<QString>("stop");
    // An empty stop key cancels during the phase that prepares the records' folded values, before
    // any key is built.
    QTest::newRow("cancelled while the records are prepared") << "";
    QTest::newRow("cancelled in the second key") << "ITM:NAMEKEY";
    QTest::newRow("cancelled in the last key") << "ITM:CODEKEY";
    QTest::newRow("a unique key the records break") << "unique";
}

void TestStorageMaintenance::failedRebuildLeavesKeysAsTheyWere()
{
    QFETCH(QString, stop);
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    FileDecl decl = itemDecl("Item", "ITM");
    const LayoutPtr layout = RecordLayout::make(decl);
    QVERIFY(c->createTable(*layout).ok());
    QCOMPARE(fill(*c, layout, 1, 3000).size(), 3000);
    // CODEKEY is already missing and record 5 already stale before the rebuild. The checks
    // afterwards look for exactly this damage, neither mended nor worsened.
    QVERIFY(c->exec("DROP INDEX \"ITEM.dat$CODEKEY\"").ok());  // damaged before the rebuild, and still after it
    QVERIFY(c->exec("UPDATE \"ITEM.dat\" SET \"_FOLD_NAME\" = 'stale' WHERE _id = 5").ok());
    const QSet<QString> before = indexSql(dir.path(), layout->tableName());

    LayoutPtr rebuilt = layout;
    // Making CODEKEY unique on CODE alone cannot be built: the records hold only C0 to C12, so
    // 3000 records share 13 codes and the rebuild fails with no cancel.
    if (stop == "unique") {
        decl.keys[2].unique = true;
        decl.keys[2].components = QStringList{"ITM:CODE"};  // thirteen codes among 3000 records
        rebuilt = RecordLayout::make(decl);
    }
    int seenInStop = 0;
    const Status s = c->maintenance().rebuildKeys(*rebuilt, [&](const QString& key, int) {
        // The callback returns false on the second report for the stop key, so that key has
        // started before the cancel. The unique row never cancels.
        return stop == "unique" || key != stop || ++seenInStop < 2;
    });
    QCOMPARE(s.is(Status::Kind::Cancelled), stop != "unique");
    QVERIFY(!s.ok());
    // No transaction may stay open after a failed rebuild.
    QCOMPARE(c->transactionDepth(), 0);

    QCOMPARE(indexSql(dir.path(), layout->tableName()), before);
    IntegrityReport report;
    QVERIFY(c->maintenance().checkIntegrity(*layout, &report).is(Status::Kind::DamagedKeys));
    // Record 5's stale folded value survives, so the preparing phase was undone with everything
    // else.
    QVERIFY2(report.problems.join('\n').contains("out of date: 5"), qPrintable(report.problems.join('\n')));
    // Nothing was left half done: the next rebuild mends it all.
    QVERIFY(c->maintenance().rebuildKeys(*layout, {}).ok());
    QVERIFY(c->maintenance().checkIntegrity(*layout, &report).ok());
}

void TestStorageMaintenance::rebuildOnAWorkerThread()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    QVERIFY(c->createTable(*layout).ok());
    QCOMPARE(fill(*c, layout, 1, 3000).size(), 3000);
    QVERIFY(c->exec("DROP INDEX \"ITEM.dat$NAMEKEY\"").ok());
    // The first connection is closed so that only the worker's connection has the file open.
    c.reset();  // the file is not open here: the worker may have it to itself

    // The worker opens its connection here and takes it along, as the maintenance window will.
    std::unique_ptr<StorageConnection> worker = openDatabase(dir.path());
    // The status starts as a failure, so it stays one if the thread never assigns it.
    Status done = Status::make(Status::Kind::Io);
    std::vector<Report> reports;
    std::thread t([&] {
        Status s = worker->lockExclusive(*layout);
        if (s.ok())
            s = worker->maintenance().rebuildKeys(*layout, [&](const QString& key, int percent) {
                reports.push_back({key, percent});
                return true;
            });
        // Unlock runs even if the lock or the rebuild failed.
        worker->unlock(*layout);
        done = s;
    });
    // After the join, reports and done can be read with no further synchronisation.
    t.join();
    QVERIFY2(done.ok(), qPrintable(done.text()));
    QVERIFY(!reports.empty());
    QCOMPARE(reports.back().percent, 100);
    worker.reset();
    QVERIFY(openDatabase(dir.path())->checkKeys(*layout).ok());
}

void TestStorageMaintenance::packGivesSpaceBack_data()
{
    QTest::addColumn<bool>("olderDatabase");  // made before freed space could be given back
    QTest::newRow("a database made now") << false;
    QTest::newRow("an older database") << true;
}

void TestStorageMaintenance::packGivesSpaceBack()
{
    QFETCH(bool, olderDatabase);
    TestDataDir dir;
    const QString path = dir.filePath(SqliteConnection::kDatabaseName);
    // SQLite leaves auto_vacuum off by default, and a database that already has tables can change
    // it only through a VACUUM. This row therefore packs a file whose mode was fixed before the
    // connection existed.
    if (olderDatabase) {
        Status s;
        sqlite::Database old = sqlite::Database::open(path, sqlite::Database::Mode::ReadWriteCreate, &s);
        QVERIFY(old.exec("PRAGMA journal_mode=WAL; CREATE TABLE elsewhere (x)").ok());
    }
    auto c = openDatabase(dir.path());
    const LayoutPtr big = RecordLayout::make(itemDecl("Item", "ITM"));
    const LayoutPtr small = RecordLayout::make(itemDecl("Other", "OTH"));
    QVERIFY(c->createTable(*big).ok() && c->createTable(*small).ok());
    // Memos of 900 characters make the 3000 records large enough for the freed space to show in
    // the file size.
    const QList<long long> ids = fill(*c, big, 1, 3000, 900);
    QCOMPARE(ids.size(), 3000);
    QCOMPARE(fill(*c, small, 1, 50).size(), 50);
    // Most records go; a few scattered ones stay, with the versions of a change.
    QVERIFY(c->exec("DELETE FROM \"ITEM.dat\" WHERE _id % 50 <> 7").ok());
    QVERIFY(c->exec("UPDATE \"ITEM.dat\" SET _ver = _ver + 2 WHERE _id % 100 = 7").ok());
    // Truncating the write-ahead log puts every page in the main file, so the sizes before and
    // after are comparable.
    QVERIFY(c->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
    const qint64 sizeBefore = QFileInfo(path).size();
    const std::vector<Row> kept = readAll(*c, *big);
    const std::vector<Row> others = readAll(*c, *small);
    QCOMPARE(int(kept.size()), 60);

    QVERIFY(c->maintenance().pack(*big).ok());

    const qint64 sizeAfter = QFileInfo(path).size();
    QVERIFY2(sizeAfter < sizeBefore / 4, qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeAfter)));
    auto fresh = openDatabase(dir.path());
    // The small table is checked too, since a pack of one file must not disturb the others in the
    // database.
    for (const auto& [layout, expected] : {std::pair{big, kept}, std::pair{small, others}}) {
        const std::vector<Row> rows = readAll(*fresh, *layout);
        QCOMPARE(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].ref.id, expected[i].ref.id);
            QCOMPARE(rows[i].ref.version, expected[i].ref.version);
            QVERIFY(rows[i].record == expected[i].record);
        }
        IntegrityReport report;
        QVERIFY2(fresh->maintenance().checkIntegrity(*layout, &report).ok(), qPrintable(report.problems.join('\n')));
    }
    // Keys work as before, and a new record takes an identity past every kept one.
    QCOMPARE(int(readAll(*fresh, *big, 1).size()), 60);
    RowRef ref;
    RecordBuffer more(big);
    QVERIFY(more.setValue(0, 100000));
    QVERIFY(fresh->insert(*big, more, &ref).ok());
    // A new identity past the last kept one means identities freed by deletion are not handed out
    // again.
    QVERIFY(ref.id > kept.back().ref.id);
}

void TestStorageMaintenance::packRefusesAnUnconvertedFile()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    FileDecl decl = itemDecl("Item", "ITM");
    QVERIFY(c->createTable(*RecordLayout::make(decl)).ok());
    QCOMPARE(fill(*c, RecordLayout::make(decl), 1, 10).size(), 10);
    // The narrower declaration drops CODE and its key, while the stored table still has that
    // column.
    decl.fields.removeLast();  // a declaration that no longer lists a stored field
    decl.keys.removeLast();
    const LayoutPtr narrower = RecordLayout::make(decl);
    const Status s = c->maintenance().pack(*narrower);
    QVERIFY(!s.ok());
    QVERIFY2(s.text().contains("freshen"), qPrintable(s.text()));
    // The refusal leaves no transaction open, and all 10 records stay countable.
    QCOMPARE(c->transactionDepth(), 0);
    long long n = 0;
    QVERIFY(c->count(*narrower, &n).ok());
    QCOMPARE(n, 10LL);
}

void TestStorageMaintenance::integrityCheckFindsDamage_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("found");
    QTest::newRow("sound") << "" << "";
    QTest::newRow("a key missing") << "DROP INDEX \"ITEM.dat$CODEKEY\"" << "keys differ";
    // The recreated CODEKEY covers CODE alone instead of CODE and NO, so it has the right name but
    // the wrong shape.
    QTest::newRow("a key of another shape") << "DROP INDEX \"ITEM.dat$CODEKEY\"; CREATE INDEX \"ITEM.dat$CODEKEY\" "
                                               "ON \"ITEM.dat\" (\"CODE\")"
                                            << "keys differ";
    QTest::newRow("a folded value changed by hand")
        << "UPDATE \"ITEM.dat\" SET \"_FOLD_NAME\" = 'x' WHERE _id IN (4, 9)" << "2 record(s) have case-insensitive key values out of date: 4, 9";
    // The index on the folded column is dropped first, because SQLite refuses to drop an indexed
    // column.
    QTest::newRow("a folded column dropped by hand") << "DROP INDEX \"ITEM.dat$NAMEKEY\"; "
                                                       "ALTER TABLE \"ITEM.dat\" DROP COLUMN \"_FOLD_NAME\""
                                                    << "columns differ";
}

void TestStorageMaintenance::integrityCheckFindsDamage()
{
    QFETCH(QString, damage);
    QFETCH(QString, found);
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    QVERIFY(c->createTable(*layout).ok());
    QCOMPARE(fill(*c, layout, 1, 40).size(), 40);
    if (!damage.isEmpty())
        QVERIFY(c->exec(damage).ok());
    IntegrityReport report;
    const Status s = c->maintenance().checkIntegrity(*layout, &report);
    if (found.isEmpty()) {
        QVERIFY(s.ok());
        QVERIFY(report.ok());
        return;
    }
    QVERIFY(s.is(Status::Kind::DamagedKeys));
    QVERIFY2(report.problems.join('\n').contains(found), qPrintable(report.problems.join('\n')));
    // A key rebuild mends what the check found.
    QVERIFY(c->maintenance().rebuildKeys(*layout, {}).ok());
    QVERIFY2(c->maintenance().checkIntegrity(*layout, &report).ok(), qPrintable(report.problems.join('\n')));
}

void TestStorageMaintenance::damagedPageReadsAsDamagedKeys()
{
    TestDataDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    long long root = 0, pageSize = 0;
    {
        auto c = openDatabase(dir.path());
        QVERIFY(c->createTable(*layout).ok());
        QCOMPARE(fill(*c, layout, 1, 2000).size(), 2000);
        // The checkpoint moves the key's pages into the main file, so the byte written below
        // reaches the page that is read later.
        QVERIFY(c->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
        Status s;
        const sqlite::Database db = sqlite::Database::open(dir.filePath(SqliteConnection::kDatabaseName),
                                                           sqlite::Database::Mode::ReadOnly, &s);
        sqlite::Statement q(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                "WHERE name = 'ITEM.dat$CODEKEY'");
        QCOMPARE(q.step(), SQLITE_ROW);
        root = q.integer(0);
        pageSize = q.integer(1);
    }
    // The key's first page gets a page type no page has.
    QFile file(dir.filePath(SqliteConnection::kDatabaseName));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, hence root - 1. The key's root is never page 1, which holds the
    // schema, so this offset is the page's b-tree type byte.
    QVERIFY(file.seek((root - 1) * pageSize));
    QCOMPARE(file.write(QByteArray(1, '\x01')), 1LL);
    file.close();

    auto c = openDatabase(dir.path());
    std::vector<Row> rows;
    // Key 2 is CODEKEY; reading through it meets the damaged page and must report DamagedKeys, not
    // a generic error.
    const Status read = c->readPage(*layout, 2, Direction::Forward, nullptr, true, 30, &rows);
    QVERIFY2(read.is(Status::Kind::DamagedKeys), qPrintable(read.text()));
    IntegrityReport report;
    QVERIFY(c->maintenance().checkIntegrity(*layout, &report).is(Status::Kind::DamagedKeys));
    QVERIFY(!report.ok());
    // The records themselves are still read in file order.
    QCOMPARE(int(readAll(*c, *layout).size()), 2000);
}

// Every window's context opens a connection of its own: opening one must not
// write (a synced commit, and a wait for whoever is saving), while a new
// database still gets the mode that lets a pack give space back.
void TestStorageMaintenance::openingAConnectionWritesNothing()
{
    TestDataDir dir;
    auto first = openDatabase(dir.path());
    const LayoutPtr layout = RecordLayout::make(itemDecl("Item", "ITM"));
    QVERIFY(first->createTable(*layout).ok());
    QCOMPARE(fill(*first, layout, 1, 20).size(), 20);
    Status s;
    // A read-only handle of its own observes the file without taking part in the connections being
    // tested.
    const sqlite::Database watcher = sqlite::Database::open(dir.filePath(SqliteConnection::kDatabaseName),
                                                            sqlite::Database::Mode::ReadOnly, &s);
    const auto pragma = [&](const char* name) {
        sqlite::Statement q(watcher, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return q.step() == SQLITE_ROW ? q.integer(0) : -1;
    };
    // In SQLite, auto_vacuum 2 is incremental mode, which the new database must get when it is
    // created.
    QCOMPARE(pragma("auto_vacuum"), 2);
    // data_version moves when another connection commits.
    const long long before = pragma("data_version");
    QVERIFY(before >= 0);
    // Each connection is opened and dropped at once; opening alone must commit nothing.
    for (int i = 0; i < 3; ++i)
        (void)openDatabase(dir.path());
    // An unchanged data_version means none of the three openings committed a write.
    QCOMPARE(pragma("data_version"), before);
    QCOMPARE(int(readAll(*openDatabase(dir.path()), *layout).size()), 20);
}

QTEST_GUILESS_MAIN(TestStorageMaintenance)
#include "tst_storage_maintenance.moc"
