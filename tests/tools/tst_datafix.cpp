// datafix run as the maintenance window runs it: an argument list, in the
// data directory, here in batch mode. A file whose table pages are junk is
// repaired: every record that could still be read is kept with its identity,
// the keys are whole again and the damaged database is kept beside it. A sound
// file is left byte for byte as it was, and a command line it does not
// understand is refused before anything is opened.
#include "platform/record_buffer.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_statement.h"
#include "tests/support/test_data_dir.h"
#include "tools/datafix/repair_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <map>
#include <sqlite3.h>

using namespace corvell;
using corvell::test::TestDataDir;
namespace fix = corvell::datafix;

namespace {

// A file with a unique key, a case-insensitive key (a fold column) and a memo;
// or the same fields without any key.
FileDecl itemDecl(const QString& diskName, bool keys = true)
{
    using namespace corvell::decl;
    FileDecl d;
    d.label = "Item";
    d.prefix = "ITM";
    d.diskName = diskName;
    d.fields = {longField("ITM:NO"), stringField("ITM:NAME", 30), stringField("ITM:CODE", 10)};
    d.keys = {key("ITM:NOKEY", "Number Key", {"ITM:NO"}, Unique | Primary),
              key("ITM:NAMEKEY", "Name Key", {"ITM:NAME"}, NoCase),
              key("ITM:CODEKEY", "Code Key", {"ITM:CODE", "ITM:NO"}, Duplicates)};
    d.memos = {{"ITM:NOTES", 1000}};
    if (!keys)
        d.keys.clear();
    return d;
}

std::unique_ptr<SqliteConnection> openData(const QString& dir)
{
    Status s;
    auto c = SqliteConnection::open(dir, &s);
    if (!c)
        qFatal("cannot open the database: %s", qPrintable(s.text()));
    return c;
}

// A record's stored values, as text, by identity.
using Records = std::map<long long, QStringList>;

// `count` records with a memo each (so that the table spans many pages), and
// the file's example file; the database's log is moved into it.
void makeFile(const TestDataDir& dir, const LayoutPtr& layout, int count)
{
    auto c = openData(dir.path());
    QVERIFY(c->createTable(*layout).ok());
    QVERIFY(c->begin().ok());
    for (int i = 1; i <= count; ++i) {
        RecordBuffer r(layout);
        QVERIFY(r.setValue(0, i));
        QVERIFY(r.setValue(1, (i % 2 ? QStringLiteral("Émile ") : QStringLiteral("adams ")) + QString::number(i % 97)));
        QVERIFY(r.setValue(2, QStringLiteral("C%1").arg(i % 13)));
        r.setMemo(0, QString(40 + i % 60, QChar(u'a' + i % 26)));
        RowRef ref;
        QVERIFY(c->insert(*layout, r, &ref).ok());
    }
    QVERIFY(c->commit().ok());
    bool created = false;
    const QString table = layout->tableName();
    const QString example = dir.filePath(table.left(table.lastIndexOf(u'.')) + ".dex");
    QVERIFY(c->maintenance().writeExample(*layout, 1, layout->decl(), example, &created).ok());
    QVERIFY(c->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
}

sqlite::Database openRaw(const QString& dir)
{
    Status s;
    sqlite::Database db = sqlite::Database::open(QDir(dir).filePath(SqliteConnection::kDatabaseName),
                                                 sqlite::Database::Mode::ReadWrite, &s);
    if (!s.ok())
        qFatal("cannot open the database: %s", qPrintable(s.driverText()));
    return db;
}

// Every record of the table that can be read, one identity at a time.
Records readable(const QString& dir, const QString& table, long long upTo)
{
    sqlite::Database db = openRaw(dir);
    sqlite3_stmt* q = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" WHERE _id = ?1").arg(table).toUtf8();
    if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &q, nullptr) != SQLITE_OK)
        qFatal("cannot read the table: %s", sqlite3_errmsg(db.get()));
    Records records;
    for (long long id = 1; id <= upTo; ++id) {
        sqlite3_reset(q);
        sqlite3_bind_int64(q, 1, id);
        if (sqlite3_step(q) != SQLITE_ROW)
            continue;
        QStringList values;
        for (int col = 0; col < sqlite3_column_count(q); ++col)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, col)));
        records[id] = values;
    }
    sqlite3_finalize(q);
    return records;
}

// The first line of the whole database's integrity check ("ok" when sound).
QString integrity(const QString& path)
{
    Status s;
    sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadOnly, &s);
    sqlite::Statement check(db, "PRAGMA integrity_check");
    return check.step() == SQLITE_ROW ? check.text(0) : check.failure().driverText();
}

// The table's leaf pages, in the order of its identities.
QList<long long> leafPages(const QString& dir, const QString& table)
{
    sqlite::Database db = openRaw(dir);
    sqlite::Statement q(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path");
    if (!q.ready())
        qFatal("no dbstat: %s", qPrintable(q.status().driverText()));
    q.bind(1, table);
    QList<long long> pages;
    while (q.step() == SQLITE_ROW)
        pages << q.integer(0);
    return pages;
}

void overwritePages(const QString& dir, const QList<long long>& pages)
{
    long long pageSize = 0;
    {
        sqlite::Database db = openRaw(dir);
        sqlite::Statement q(db, "PRAGMA page_size");
        QCOMPARE(q.step(), SQLITE_ROW);
        pageSize = q.integer(0);
    }
    QFile file(QDir(dir).filePath(SqliteConnection::kDatabaseName));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QRandomGenerator junk(42);
    for (long long page : pages) {
        QByteArray bytes(pageSize, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(junk.bounded(256));
        QVERIFY(file.seek((page - 1) * pageSize));
        QCOMPARE(file.write(bytes), pageSize);
    }
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runDatafix(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(DATAFIX_PATH), args);
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

QStringList backups(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("Corvell.db.before-datafix-*")}, QDir::Files);
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TestDatafix : public QObject {
    Q_OBJECT

private slots:
    void repairsJunkPages_data();
    void repairsJunkPages();
    void soundFileLeftAsItWas();
    void refusesArguments_data();
    void refusesArguments();
    void refusesWhileTheFileIsOpen();
    void windowChecksThenRepairs_data();
    void windowChecksThenRepairs();
};

void TestDatafix::repairsJunkPages_data()
{
    QTest::addColumn<QString>("diskName");
    QTest::addColumn<bool>("keys");
    QTest::addColumn<QList<int>>("damaged");  // leaf pages by their place in identity order; -1 the last
    QTest::newRow("pages in the middle") << "ITEM" << true << QList<int>{5, 6, 20};
    QTest::newRow("first and last page, a name with blanks") << "My Items.dat" << true << QList<int>{0, -1};
    // Without keys nothing tells where records are: the table's own order is searched.
    QTest::newRow("no keys") << "PLAIN" << false << QList<int>{0, 7, 8, 30, -1};
}

void TestDatafix::repairsJunkPages()
{
    QFETCH(QString, diskName);
    QFETCH(bool, keys);
    QFETCH(QList<int>, damaged);
    constexpr int kRecords = 3000;
    TestDataDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl(diskName, keys));
    const QString table = layout->tableName();
    makeFile(dir, layout, kRecords);
    if (QTest::currentTestFailed())
        return;
    const QList<long long> leaves = leafPages(dir.path(), table);
    QVERIFY2(leaves.size() > 30, qPrintable(QString::number(leaves.size())));
    QList<long long> junk;
    for (int place : damaged)
        junk << leaves[place < 0 ? leaves.size() + place : place];
    overwritePages(dir.path(), junk);
    const Records before = readable(dir.path(), table, kRecords);
    QVERIFY(before.size() < size_t(kRecords));
    QVERIFY(before.size() > size_t(kRecords) / 2);

    const QString example = table.left(table.lastIndexOf(u'.')) + ".dex";
    const Run run = runDatafix(dir.path(), {table, "/E:" + example, "/K", "/A", "", "--batch"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QString lost = keys ? QString::number(kRecords - before.size()) : QStringLiteral("an unknown number of records (the file has no keys to count them by)");
    QVERIFY2(run.out.contains(QStringLiteral("Result: repaired; %1 records kept, %2 could not be read.")
                                  .arg(before.size())
                                  .arg(lost)),
             qPrintable(run.out));

    // Every record that could be read is there, with its identity and values, and nothing else.
    QCOMPARE(readable(dir.path(), table, kRecords), before);
    {
        sqlite::Database db = openRaw(dir.path());
        sqlite::Statement count(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        QCOMPARE(count.step(), SQLITE_ROW);
        QCOMPARE(count.integer(0), qlonglong(before.size()));
    }
    QCOMPARE(integrity(dir.filePath(SqliteConnection::kDatabaseName)), QString("ok"));
    // The storage finds the file whole: its table and keys as declared.
    auto c = openData(dir.path());
    IntegrityReport report;
    QVERIFY2(c->maintenance().checkIntegrity(*layout, &report).ok(), qPrintable(report.problems.join('\n')));
    std::vector<Row> rows;
    QVERIFY(c->readPage(*layout, keys ? 1 : -1, Direction::Forward, nullptr, true, 5, &rows).ok());
    QCOMPARE(int(rows.size()), 5);

    // The damaged database is kept beside it, still damaged.
    const QStringList kept = backups(dir.path());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(run.out.contains(kept.first()), qPrintable(run.out));
    QVERIFY(integrity(dir.filePath(kept.first())) != "ok");
    QVERIFY(!(QFile::permissions(dir.filePath(kept.first())) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    QCOMPARE(QDir(dir.path()).entryList({"*records*"}), QStringList());  // the records' own file is gone
}

void TestDatafix::soundFileLeftAsItWas()
{
    TestDataDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl("ITEM"));
    makeFile(dir, layout, 500);
    const QString db = dir.filePath(SqliteConnection::kDatabaseName);
    const QByteArray before = digest(db);
    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Result: sound; nothing was changed."), qPrintable(run.out));
    QCOMPARE(digest(db), before);
    QVERIFY(backups(dir.path()).isEmpty());
}

void TestDatafix::refusesArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("nothing") << QStringList{"--batch"} << "no data file";
    QTest::newRow("no example") << QStringList{"ITEM.dat", "/K", "/A", "--batch"} << "no example file";
    QTest::newRow("unknown switch") << QStringList{"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "/Q", "--batch"} << "unknown option /Q";
    QTest::newRow("unknown option") << QStringList{"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--force"} << "unknown option --force";
    QTest::newRow("a second file") << QStringList{"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "XX", "--batch"} << "unexpected argument";
    QTest::newRow("a path") << QStringList{"../ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"} << "disk name alone";
    QTest::newRow("without /K") << QStringList{"ITEM.dat", "/E:ITEM.dex", "/A", "--batch"} << "/K and /A";
    QTest::newRow("example twice") << QStringList{"ITEM.dat", "/E:A.dex", "/E:B.dex", "/K", "/A", "--batch"} << "twice";
    QTest::newRow("empty example") << QStringList{"ITEM.dat", "/E:", "/K", "/A", "--batch"} << "/E: needs";
    QTest::newRow("database without a path") << QStringList{"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--database"} << "--database needs";
}

void TestDatafix::refusesArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    TestDataDir dir;
    const Run run = runDatafix(dir.path(), args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("datafix: ") && run.err.contains(why), qPrintable(run.err));
    QVERIFY2(run.err.contains("Usage: datafix"), qPrintable(run.err));
    QVERIFY(QDir(dir.path()).isEmpty());  // nothing opened, nothing made
}

void TestDatafix::refusesWhileTheFileIsOpen()
{
    TestDataDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl("ITEM"));
    makeFile(dir, layout, 2000);
    overwritePages(dir.path(), {leafPages(dir.path(), "ITEM.dat").at(3)});
    const QByteArray before = digest(dir.filePath(SqliteConnection::kDatabaseName));
    auto user = openData(dir.path());
    QVERIFY(user->lockShared(*layout).ok());  // a window of Corvell has the file open
    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains("Result: failed; The file ITEM.dat is open in Corvell"), qPrintable(run.out));
    QCOMPARE(digest(dir.filePath(SqliteConnection::kDatabaseName)), before);
    QVERIFY(backups(dir.path()).isEmpty());
}

void TestDatafix::windowChecksThenRepairs_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("damaged file") << true;
    QTest::newRow("sound file") << false;
}

// The window as a person meets it: the check runs as it opens and changes
// nothing; Repair is offered only for damage; while the repair runs the window
// cannot be closed; the result is shown and the exit status follows it.
void TestDatafix::windowChecksThenRepairs()
{
    QFETCH(bool, damaged);
    constexpr int kRecords = 2000;
    TestDataDir dir;
    const LayoutPtr layout = RecordLayout::make(itemDecl("ITEM"));
    makeFile(dir, layout, kRecords);
    if (damaged)
        overwritePages(dir.path(), {leafPages(dir.path(), "ITEM.dat").at(3)});
    const Records before = readable(dir.path(), "ITEM.dat", kRecords);
    const QByteArray digestBefore = digest(dir.filePath(SqliteConnection::kDatabaseName));

    fix::Request request;
    request.table = "ITEM.dat";
    request.examplePath = dir.filePath("ITEM.dex");
    request.databasePath = dir.filePath(SqliteConnection::kDatabaseName);
    fix::RepairWindow window(std::make_unique<fix::Repair>(request));
    auto* repair = window.findChild<QPushButton*>("REPAIR");
    auto* close = window.findChild<QPushButton*>("CLOSE");
    auto* action = window.findChild<QLabel*>("ACTION");
    auto* report = window.findChild<QPlainTextEdit*>("REPORT");
    QVERIFY(repair && close && action && report);
    QVERIFY(!repair->isEnabled());
    window.show();

    if (!damaged) {
        QTRY_COMPARE_WITH_TIMEOUT(action->text(), QString("The file is sound."), 30000);
        QVERIFY(!repair->isEnabled());
        QVERIFY(report->toPlainText().contains("Result: sound; nothing was changed."));
        QCOMPARE(window.exitCode(), int(fix::kExitDone));
        QCOMPARE(digest(dir.filePath(SqliteConnection::kDatabaseName)), digestBefore);
        QVERIFY(window.close());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(repair->isEnabled(), 30000);
    QCOMPARE(window.exitCode(), int(fix::kExitFailed));  // damaged until repaired
    QCOMPARE(digest(dir.filePath(SqliteConnection::kDatabaseName)), digestBefore);
    QVERIFY(backups(dir.path()).isEmpty());

    QTest::mouseClick(repair, Qt::LeftButton);
    QVERIFY(!repair->isEnabled());
    QVERIFY(!close->isEnabled());
    QVERIFY(!window.close());  // a repair is never left half-way
    QTRY_COMPARE_WITH_TIMEOUT(action->text(), QString("Repaired."), 60000);
    QTRY_VERIFY(close->isEnabled());
    QVERIFY2(report->toPlainText().contains(QStringLiteral("Result: repaired; %1 records kept").arg(before.size())),
             qPrintable(report->toPlainText()));
    QCOMPARE(window.exitCode(), int(fix::kExitDone));
    QCOMPARE(readable(dir.path(), "ITEM.dat", kRecords), before);
    QCOMPARE(backups(dir.path()).size(), 1);
    QVERIFY(window.close());
}

QTEST_MAIN(TestDatafix)
#include "tst_datafix.moc"
