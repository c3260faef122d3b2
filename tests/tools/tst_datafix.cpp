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
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <set>
#include <sys/stat.h>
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


// ---- a shop of two files whose pages the tests damage one shape at a time

// Items with a unique name each, long notes (a few records to a page, so the
// table's tree has interior pages under its root) and, on every 40th record,
// a second memo long enough to need overflow pages; records 2001-2200 are
// deleted, so the free list holds stale pages of the table. A second file of
// the same shape shares the database.
constexpr int kShopRecords = 3000;
constexpr int kDeletedFrom = 2001, kDeletedTo = 2200;

FileDecl shopDecl(const QString& diskName, bool keys = true)
{
    FileDecl d = itemDecl(diskName, keys);
    d.memos.push_back({"ITM:MORE", 1000});
    return d;
}

void makeShop(const TestDataDir& dir, const LayoutPtr& items, const LayoutPtr& spare)
{
    auto c = openData(dir.path());
    QVERIFY(c->createTable(*items).ok());
    QVERIFY(c->createTable(*spare).ok());
    QVERIFY(c->begin().ok());
    for (int i = 1; i <= kShopRecords; ++i) {
        for (const LayoutPtr& layout : {items, spare}) {
            if (layout == spare && i > 300)
                continue;
            RecordBuffer r(layout);
            QVERIFY(r.setValue(0, i));
            QVERIFY(r.setValue(1, QStringLiteral("Name %1").arg(i)));
            QVERIFY(r.setValue(2, QStringLiteral("C%1").arg(i % 13)));
            r.setMemo(0, QString(700 + i % 300, QChar(u'a' + i % 26)));
            if (i % 40 == 0) {
                r.setMemo(0, QString(1000, QChar(0xE9)));
                r.setMemo(1, QString(1000, QChar(0x20AC)));
            }
            RowRef ref;
            QVERIFY(c->insert(*layout, r, &ref).ok());
        }
    }
    QVERIFY(c->commit().ok());
    QVERIFY(c->exec(QStringLiteral("DELETE FROM \"%1\" WHERE _id BETWEEN %2 AND %3")
                        .arg(items->tableName()).arg(kDeletedFrom).arg(kDeletedTo))
                .ok());
    bool created = false;
    QVERIFY(c->maintenance().writeExample(*items, 1, items->decl(), dir.filePath("ITEM.dex"), &created).ok());
    QVERIFY(c->exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
}

// The table's pages of one kind ('internal', 'leaf', 'overflow'), in tree order, with their paths.
QList<std::pair<long long, QString>> pagesOf(const QString& dir, const QString& table, const QString& kind)
{
    sqlite::Database db = openRaw(dir);
    sqlite::Statement q(db, "SELECT pageno, path FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY path");
    q.bind(1, table);
    q.bind(2, kind);
    QList<std::pair<long long, QString>> pages;
    while (q.step() == SQLITE_ROW)
        pages.append({q.integer(0), q.text(1)});
    return pages;
}

QByteArray readPage(const QString& dir, long long page)
{
    QFile file(QDir(dir).filePath(SqliteConnection::kDatabaseName));
    if (!file.open(QIODevice::ReadOnly) || !file.seek((page - 1) * 4096))
        return {};
    return file.read(4096);
}

void writeAt(const QString& dir, long long offset, const QByteArray& bytes)
{
    QFile file(QDir(dir).filePath(SqliteConnection::kDatabaseName));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A leaf cell as the file keeps it: where it is and the identity it holds.
struct Cell {
    int at = 0;         // the cell's place in its page
    int idAt = 0;       // where its identity is stored, and in how many bytes
    int idBytes = 0;
    long long id = 0;
};

int readVarint(const QByteArray& page, int at, long long* value)
{
    unsigned long long v = 0;
    for (int i = 0; i < 9; ++i) {
        const auto b = uchar(page[at + i]);
        if (i == 8) {
            *value = (long long)((v << 8) | b);
            return 9;
        }
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80)) {
            *value = (long long)v;
            return i + 1;
        }
    }
    return 0;
}

QList<Cell> leafCellsOf(const QByteArray& page)
{
    QList<Cell> cells;
    const int count = (uchar(page[3]) << 8) | uchar(page[4]);
    for (int i = 0; i < count; ++i) {
        Cell c;
        c.at = (uchar(page[8 + 2 * i]) << 8) | uchar(page[9 + 2 * i]);
        long long payload = 0;
        c.idAt = c.at + readVarint(page, c.at, &payload);
        c.idBytes = readVarint(page, c.idAt, &c.id);
        cells << c;
    }
    return cells;
}

std::set<long long> idsOn(const QString& dir, long long page)
{
    std::set<long long> ids;
    for (const Cell& c : leafCellsOf(readPage(dir, page)))
        ids.insert(c.id);
    return ids;
}

QString linesOf(const QString& out, const QString& start)
{
    QStringList found;
    for (const QString& line : out.split(u'\n'))
        if (line.startsWith(start))
            found << line;
    return found.join(u'\n');
}

QString rangesOf(const std::set<long long>& ids)
{
    QList<fix::IdRange> runs;
    for (long long id : ids) {
        if (!runs.isEmpty() && runs.last().last + 1 == id)
            runs.last().last = id;
        else
            runs.append({id, id});
    }
    return fix::describeRanges(runs);
}

// The rows of the set-aside file: identity -> (name, why).
std::map<long long, std::pair<QString, QString>> setAsideIn(const QString& path)
{
    std::map<long long, std::pair<QString, QString>> rows;
    Status s;
    sqlite::Database db = sqlite::Database::open(path, sqlite::Database::Mode::ReadOnly, &s);
    sqlite::Statement q(db, "SELECT _id, NAME, _why FROM \"ITEM.dat\"");
    while (q.step() == SQLITE_ROW)
        rows[q.integer(0)] = {q.text(1), q.text(2)};
    return rows;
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
    void keepsEveryRecordOfIntactLeaves_data();
    void keepsEveryRecordOfIntactLeaves();
    void keepsRecordsInRandomTrials();
    void setsAsideGarbledRecords_data();
    void setsAsideGarbledRecords();
    void neverLeavesTheTableOut_data();
    void neverLeavesTheTableOut();
    void filesTakeTheDirectoryRule_data();
    void filesTakeTheDirectoryRule();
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
    // The records lost are named by identity.
    std::set<long long> lost;
    for (long long id = 1; id <= kRecords; ++id)
        if (!before.count(id))
            lost.insert(id);
    QVERIFY2(report->toPlainText().contains("Records that could not be read, by identity: " + rangesOf(lost)),
             qPrintable(report->toPlainText()));
    QVERIFY(window.close());
}

// Damage of every shape, one trial each: the records on intact leaves are kept
// with their identities and values, those of a damaged leaf (or whose
// overflow page is damaged) are named by identity, deleted records stay
// deleted, and damage outside the table changes nothing.
void TestDatafix::keepsEveryRecordOfIntactLeaves_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("keys");
    QTest::addColumn<bool>("repaired");  // false: refused, nothing changed
    QTest::newRow("interior page") << "interior" << true << true;
    QTest::newRow("interior page, no keys") << "interior" << false << true;
    QTest::newRow("leaf page") << "leaf" << true << true;
    QTest::newRow("leaf page, no keys") << "leaf" << false << true;
    QTest::newRow("root page") << "root" << true << true;
    QTest::newRow("root page, no keys") << "root" << false << true;
    QTest::newRow("root page and a leaf") << "root+leaf" << true << true;
    QTest::newRow("first and last leaf") << "first+last" << true << true;
    QTest::newRow("overflow page") << "overflow" << true << true;
    QTest::newRow("a key's page") << "key" << true << true;
    QTest::newRow("free-list fields of the header, and a leaf") << "freelist-header+leaf" << true << true;
    QTest::newRow("free-list trunk page") << "freelist" << true << false;
    QTest::newRow("database header") << "header" << true << true;
    QTest::newRow("database header and a leaf") << "header+leaf" << true << true;
}

void TestDatafix::keepsEveryRecordOfIntactLeaves()
{
    QFETCH(QString, shape);
    QFETCH(bool, keys);
    QFETCH(bool, repaired);
    TestDataDir dir;
    const LayoutPtr items = RecordLayout::make(shopDecl("ITEM", keys));
    const LayoutPtr spare = RecordLayout::make(shopDecl("SPARE", keys));
    makeShop(dir, items, spare);
    if (QTest::currentTestFailed())
        return;
    const Records all = readable(dir.path(), "ITEM.dat", kShopRecords);
    const Records spareBefore = readable(dir.path(), "SPARE.dat", kShopRecords);
    QCOMPARE(all.size(), size_t(kShopRecords - (kDeletedTo - kDeletedFrom + 1)));

    const auto leaves = pagesOf(dir.path(), "ITEM.dat", "leaf");
    const auto interior = pagesOf(dir.path(), "ITEM.dat", "internal");
    QVERIFY2(interior.size() > 2, "the tree has interior pages under its root");
    QCOMPARE(interior.first().second, QString("/"));
    QList<long long> junk;
    std::set<long long> lost;
    auto damageLeaf = [&](qsizetype place) {
        const long long page = leaves[place].first;
        junk << page;
        const std::set<long long> ids = idsOn(dir.path(), page);
        lost.insert(ids.begin(), ids.end());
    };
    const QStringList parts = shape.split(u'+');
    for (const QString& part : parts) {
        if (part == "interior")
            junk << interior[2].first;
        else if (part == "root")
            junk << interior.first().first;
        else if (part == "key")
            junk << pagesOf(dir.path(), "ITEM.dat$NAMEKEY", "leaf").at(2).first;
        else if (part == "leaf")
            damageLeaf(leaves.size() / 3);
        else if (part == "first")
            damageLeaf(0);
        else if (part == "last")
            damageLeaf(leaves.size() - 1);
        else if (part == "overflow") {
            // The first overflow page of a record: its path is its leaf's, the cell's place and "+000000".
            const auto overflow = pagesOf(dir.path(), "ITEM.dat", "overflow");
            const auto first = std::find_if(overflow.begin() + overflow.size() / 2, overflow.end(),
                                            [](const auto& p) { return p.second.endsWith("+000000"); });
            QVERIFY2(first != overflow.end(), qPrintable(overflow.isEmpty() ? QString("none") : overflow.last().second));
            junk << first->first;
            const QString path = first->second.left(first->second.indexOf(u'+'));
            const QString leafPath = path.left(path.size() - 3);
            const int cell = path.right(3).toInt(nullptr, 16);
            const auto leaf = std::find_if(leaves.begin(), leaves.end(), [&](const auto& p) { return p.second == leafPath; });
            QVERIFY(leaf != leaves.end());
            lost.insert(leafCellsOf(readPage(dir.path(), leaf->first)).at(cell).id);
        } else if (part == "freelist-header") {
            writeAt(dir.path(), 32, QByteArray::fromHex("7f3a9c11e0e0e0e0"));
        } else if (part == "freelist") {
            const QByteArray header = readPage(dir.path(), 1);
            const long long trunk = (uchar(header[32]) << 24) | (uchar(header[33]) << 16) | (uchar(header[34]) << 8) | uchar(header[35]);
            QVERIFY2(trunk > 0, "the deleted records left a free list");
            junk << trunk;
        } else if (part == "header") {
            QByteArray bytes(100, '\0');
            for (int i = 0; i < 100; ++i)
                bytes[i] = char(0x5a ^ (i * 37));
            writeAt(dir.path(), 0, bytes);
        }
    }
    if (QTest::currentTestFailed())
        return;
    // A killed session's bookings: one of a record on the damaged leaf, one of a record kept.
    const long long keptId = all.rbegin()->first;
    const bool booking = shape == "leaf" && !lost.empty();
    if (booking) {
        sqlite::Database db = openRaw(dir.path());
        const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"_reservations\" (table_name TEXT NOT NULL "
                                           "COLLATE NOCASE, record INTEGER NOT NULL, owner INTEGER NOT NULL, version "
                                           "INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (table_name, record)) WITHOUT ROWID;"
                                           "INSERT INTO \"_reservations\" VALUES ('ITEM.dat', %1, 7, 1), ('ITEM.dat', %2, 7, 1)")
                                .arg(*lost.begin())
                                .arg(keptId);
        QCOMPARE(sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    overwritePages(dir.path(), junk);
    const QByteArray damaged = digest(dir.filePath(SqliteConnection::kDatabaseName));

    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    if (!repaired) {
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QCOMPARE(digest(dir.filePath(SqliteConnection::kDatabaseName)), damaged);
        QVERIFY(backups(dir.path()).isEmpty());
        QCOMPARE(readable(dir.path(), "ITEM.dat", kShopRecords), all);
        return;
    }
    if (run.exitCode != 0)
        qDebug("%s", qPrintable(run.out.right(1500) + run.err));
    QCOMPARE(run.exitCode, 0);
    Records expected = all;
    for (long long id : lost)
        expected.erase(id);
    QCOMPARE(readable(dir.path(), "ITEM.dat", kShopRecords), expected);
    QCOMPARE(readable(dir.path(), "SPARE.dat", kShopRecords), spareBefore);
    if (booking) {
        // The booking of the record lost is ended with it; the kept record's stays.
        sqlite::Database db = openRaw(dir.path());
        sqlite3_stmt* q = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.get(), "SELECT group_concat(record) FROM \"_reservations\"", -1, &q, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))), QString::number(keptId));
        sqlite3_finalize(q);
    }
    if (parts.contains("header")) {
        // The damaged database is kept as it lay, header and all.
        const QStringList copies = backups(dir.path());
        QVERIFY(!copies.isEmpty());
        QVERIFY(std::any_of(copies.begin(), copies.end(), [&](const QString& copy) {
            return digest(dir.filePath(copy)) == damaged;
        }));
        QVERIFY2(run.out.contains("The database's header was damaged and has been made anew"), qPrintable(run.out));
    }
    if (shape == "overflow") {
        // The record's end is junk: it is read, found not to be text, and set aside.
        const QStringList aside = backups(dir.path()).filter("-set-aside");
        QCOMPARE(aside.size(), 1);
        QCOMPARE(linesOf(run.out, "Result:"), QStringLiteral("Result: repaired; %1 records kept, 0 could not be read, "
                                                             "1 set aside in %2.")
                                                  .arg(expected.size())
                                                  .arg(dir.filePath(aside.first())));
        QCOMPARE(int(setAsideIn(dir.filePath(aside.first())).count(*lost.begin())), 1);
    } else if (keys) {
        QCOMPARE(linesOf(run.out, "Result:"), QStringLiteral("Result: repaired; %1 records kept, %2 could not be read.")
                                                  .arg(expected.size())
                                                  .arg(lost.size()));
        QCOMPARE(linesOf(run.out, "Records that could not be read"),
                 lost.empty() ? QString() : "Records that could not be read, by identity: " + rangesOf(lost));
    } else {
        QVERIFY2(run.out.contains(QStringLiteral("Result: repaired; %1 records kept").arg(expected.size())), qPrintable(run.out));
        // Without keys the identities lost are told as ranges, the damaged leaf's among them.
        if (!lost.empty())
            QVERIFY2(run.out.contains(QString::number(*lost.begin())), qPrintable(run.out));
    }
    QCOMPARE(integrity(dir.filePath(SqliteConnection::kDatabaseName)), QString("ok"));
    auto c = openData(dir.path());
    IntegrityReport report;
    QVERIFY2(c->maintenance().checkIntegrity(*items, &report).ok(), qPrintable(report.problems.join('\n')));
}

// Trials of one to three pages of the table's tree chosen at random (leaves,
// interior pages, overflow pages): in each, every record whose leaf and
// overflow pages are intact is kept as it was, and every other is told, as
// not read or set aside.
void TestDatafix::keepsRecordsInRandomTrials()
{
    TestDataDir shop;
    const LayoutPtr items = RecordLayout::make(shopDecl("ITEM"));
    const LayoutPtr spare = RecordLayout::make(shopDecl("SPARE"));
    makeShop(shop, items, spare);
    if (QTest::currentTestFailed())
        return;
    const Records all = readable(shop.path(), "ITEM.dat", kShopRecords);
    const auto leaves = pagesOf(shop.path(), "ITEM.dat", "leaf");
    QList<std::pair<long long, QString>> tree = leaves;
    tree << pagesOf(shop.path(), "ITEM.dat", "internal") << pagesOf(shop.path(), "ITEM.dat", "overflow");
    for (quint32 seed = 1; seed <= 10; ++seed) {
        QRandomGenerator pick(seed);
        TestDataDir dir;
        for (const QString& f : {QStringLiteral("Corvell.db"), QStringLiteral("ITEM.dex")})
            QVERIFY(QFile::copy(shop.filePath(f), dir.filePath(f)));
        QList<long long> junk;
        std::set<long long> lost;
        const int count = 1 + int(pick.bounded(3));
        for (int i = 0; i < count; ++i) {
            const auto& [page, path] = tree[qsizetype(pick.bounded(quint32(tree.size())))];
            junk << page;
            if (const qsizetype plus = path.indexOf(u'+'); plus > 0) {
                // An overflow page: its record is the cell its path names.
                const QString leafPath = path.left(plus - 3);
                const auto leaf = std::find_if(leaves.begin(), leaves.end(), [&](const auto& p) { return p.second == leafPath; });
                QVERIFY(leaf != leaves.end());
                lost.insert(leafCellsOf(readPage(shop.path(), leaf->first)).at(path.mid(plus - 3, 3).toInt(nullptr, 16)).id);
            } else if (std::any_of(leaves.begin(), leaves.end(), [&](const auto& p) { return p.first == page; })) {
                const std::set<long long> ids = idsOn(shop.path(), page);
                lost.insert(ids.begin(), ids.end());
            }
        }
        overwritePages(dir.path(), junk);
        const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
        QVERIFY2(run.exitCode == 0, qPrintable(QStringLiteral("trial %1: ").arg(seed) + run.out.right(1500)));
        Records expected = all;
        for (long long id : lost)
            expected.erase(id);
        QVERIFY2(readable(dir.path(), "ITEM.dat", kShopRecords) == expected, qPrintable(QStringLiteral("trial %1").arg(seed)));
        static const QRegularExpression result(QStringLiteral("^Result: repaired; (\\d+) records kept, (\\d+) could not be "
                                                              "read(?:, (\\d+) set aside in .*)?\\.$"),
                                               QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = result.match(run.out);
        QVERIFY2(m.hasMatch(), qPrintable(run.out.right(1500)));
        QCOMPARE(m.captured(1).toLongLong(), qlonglong(expected.size()));
        QCOMPARE(m.captured(2).toLongLong() + m.captured(3).toLongLong(), qlonglong(lost.size()));
    }
}

// Damage that leaves a page's structure whole but garbles one record: the
// record is set aside in a file of its own, named in the report, and a record
// whose identity was garbled is named by the identity the keys knew.
void TestDatafix::setsAsideGarbledRecords_data()
{
    QTest::addColumn<QString>("garble");
    QTest::newRow("identity") << "identity";
    QTest::newRow("text of a key field") << "key text";
    QTest::newRow("text of a case-sensitive key field") << "code";
    QTest::newRow("text that is not UTF-8") << "utf8";
}

void TestDatafix::setsAsideGarbledRecords()
{
    QFETCH(QString, garble);
    TestDataDir dir;
    const LayoutPtr items = RecordLayout::make(shopDecl("ITEM"));
    const LayoutPtr spare = RecordLayout::make(shopDecl("SPARE"));
    makeShop(dir, items, spare);
    if (QTest::currentTestFailed())
        return;
    const Records all = readable(dir.path(), "ITEM.dat", kShopRecords);
    const auto leaves = pagesOf(dir.path(), "ITEM.dat", "leaf");
    // A damaged leaf brings the repair; another leaf's middle record is garbled.
    const long long junkPage = leaves[5].first;
    std::set<long long> lost = idsOn(dir.path(), junkPage);
    const long long page = leaves[leaves.size() / 2].first;
    const QByteArray bytes = readPage(dir.path(), page);
    const QList<Cell> cells = leafCellsOf(bytes);
    QVERIFY(cells.size() >= 3);
    const Cell cell = cells[1];
    QCOMPARE(cell.idBytes, 2);
    const long long pageAt = (page - 1) * 4096;
    long long asideId = cell.id;
    QString asideName = QStringLiteral("Name %1").arg(cell.id);
    if (garble == "identity") {
        asideId = cell.id ^ 0x40;  // same length, 64 away: outside its page's order
        writeAt(dir.path(), pageAt + cell.idAt + 1, QByteArray(1, char(asideId & 0x7f)));
        lost.insert(cell.id);
    } else {
        const QByteArray name = asideName.toUtf8();
        const qsizetype at = bytes.indexOf(name, cell.at);
        QVERIFY(at > 0);
        if (garble == "key text") {
            writeAt(dir.path(), pageAt + at + 1, "o");
            asideName = QStringLiteral("Nome %1").arg(cell.id);
        } else if (garble == "code") {
            // The code follows the name: only the code key can tell.
            QCOMPARE(bytes.mid(at + name.size(), 1), QByteArray("C"));
            writeAt(dir.path(), pageAt + at + name.size(), "D");
        } else {
            // In the notes, after the name and its folded copy.
            const qsizetype notes = bytes.indexOf(QByteArray(40, char('a' + cell.id % 26)), at);
            QVERIFY(notes > 0);
            writeAt(dir.path(), pageAt + notes + 3, QByteArray("\xff\xfe"));
        }
    }
    overwritePages(dir.path(), {junkPage});

    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.right(1500) + run.err));
    Records expected = all;
    for (long long id : lost)
        expected.erase(id);
    expected.erase(cell.id);
    QCOMPARE(readable(dir.path(), "ITEM.dat", kShopRecords), expected);
    const QStringList kept = backups(dir.path());
    const QStringList asideFiles = kept.filter("-set-aside");
    QCOMPARE(asideFiles.size(), 1);
    const QString asidePath = dir.filePath(asideFiles.first());
    QCOMPARE(linesOf(run.out, "Result:"), QStringLiteral("Result: repaired; %1 records kept, %2 could not be read, 1 set aside in %3.")
                                              .arg(expected.size())
                                              .arg(lost.size())
                                              .arg(asidePath));
    QCOMPARE(linesOf(run.out, "Records that could not be read"), "Records that could not be read, by identity: " + rangesOf(lost));
    const auto aside = setAsideIn(asidePath);
    QCOMPARE(int(aside.size()), 1);
    QCOMPARE(aside.begin()->first, asideId);
    QCOMPARE(aside.begin()->second.first.trimmed(), asideName);
    QVERIFY(!aside.begin()->second.second.isEmpty());
    if (garble == "code")
        QCOMPARE(aside.begin()->second.second, QString("the key ITEM.dat$CODEKEY does not hold it"));
}

// A fresh table that can come in only by rewriting the database (its root
// must go where a damaged page of the old table is): when another file's
// damage would make the rewrite fail, the repair is refused and the table
// stays listed, damaged as it was; otherwise the rewrite brings the fresh
// table in. Never is the database left without the table.
void TestDatafix::neverLeavesTheTableOut_data()
{
    QTest::addColumn<bool>("otherDamaged");
    QTest::newRow("another file is damaged too") << true;
    QTest::newRow("only this file is damaged") << false;
}

void TestDatafix::neverLeavesTheTableOut()
{
    QFETCH(bool, otherDamaged);
    TestDataDir dir;
    const LayoutPtr items = RecordLayout::make(shopDecl("ITEM"));
    const LayoutPtr spare = RecordLayout::make(shopDecl("SPARE"));
    makeShop(dir, items, spare);
    if (QTest::currentTestFailed())
        return;
    const Records all = readable(dir.path(), "ITEM.dat", kShopRecords);
    // A new table's root goes after the largest root (page 2 and every 820th are the page map's).
    const QByteArray header = readPage(dir.path(), 1);
    long long next = ((uchar(header[52]) << 24) | (uchar(header[53]) << 16) | (uchar(header[54]) << 8) | uchar(header[55])) + 1;
    if ((next - 2) % 820 == 0)
        ++next;
    std::set<long long> lost;
    {
        sqlite::Database db = openRaw(dir.path());
        sqlite::Statement q(db, "SELECT name, pagetype FROM dbstat WHERE pageno = ?1");
        q.bindInteger(1, next);
        QCOMPARE(q.step(), SQLITE_ROW);
        QCOMPARE(q.text(0), QString("ITEM.dat"));
        if (q.text(1) == "leaf")
            lost = idsOn(dir.path(), next);
    }
    QList<long long> junk{next};
    if (otherDamaged)
        junk << pagesOf(dir.path(), "SPARE.dat", "leaf").at(3).first;
    overwritePages(dir.path(), junk);
    const Records readableBefore = readable(dir.path(), "ITEM.dat", kShopRecords);
    auto listed = [&] {
        sqlite::Database db = openRaw(dir.path());
        sqlite::Statement q(db, "SELECT count(*) FROM sqlite_master WHERE tbl_name = 'ITEM.dat'");
        return q.step() == SQLITE_ROW ? q.integer(0) : -1;
    };
    const long long before = listed();
    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    QCOMPARE(listed(), before);
    if (otherDamaged) {
        QVERIFY2(run.exitCode == 1, qPrintable(run.out));
        QVERIFY2(linesOf(run.out, "Result:").contains("Nothing was changed; the records that could be read are in"),
                 qPrintable(run.out));
        QCOMPARE(readable(dir.path(), "ITEM.dat", kShopRecords), readableBefore);
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    Records expected = all;
    for (long long id : lost)
        expected.erase(id);
    QCOMPARE(readable(dir.path(), "ITEM.dat", kShopRecords), expected);
    QCOMPARE(integrity(dir.filePath(SqliteConnection::kDatabaseName)), QString("ok"));
}

// Every file the repair makes (its lock, the copy of the damaged database, the
// records set aside) is readable as the data directory's rule allows, whatever
// the mask of the process that started it.
void TestDatafix::filesTakeTheDirectoryRule_data()
{
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("owner only") << 0700 << 0600;
    QTest::newRow("shared with a group") << 02770 << 0660;
}

void TestDatafix::filesTakeTheDirectoryRule()
{
    QFETCH(int, dirMode);
    QFETCH(int, fileMode);
    TestDataDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(dirMode)), 0);
    const LayoutPtr items = RecordLayout::make(shopDecl("ITEM"));
    const LayoutPtr spare = RecordLayout::make(shopDecl("SPARE"));
    makeShop(dir, items, spare);
    if (QTest::currentTestFailed())
        return;
    const auto leaves = pagesOf(dir.path(), "ITEM.dat", "leaf");
    const long long page = leaves[leaves.size() / 2].first;
    const QList<Cell> cells = leafCellsOf(readPage(dir.path(), page));
    writeAt(dir.path(), (page - 1) * 4096 + cells[1].idAt + 1, QByteArray(1, char((cells[1].id ^ 0x40) & 0x7f)));
    overwritePages(dir.path(), {leaves[5].first});
    for (const QString& f : QDir(dir.path()).entryList({"*.lck", "*.dex"}, QDir::Files))
        QVERIFY(QFile::remove(dir.filePath(f)));
    {
        // The example file, made again as the maintenance window makes it.
        auto c = openData(dir.path());
        bool created = false;
        QVERIFY(c->maintenance().writeExample(*items, 1, items->decl(), dir.filePath("ITEM.dex"), &created).ok());
    }
    QVERIFY(QFile::remove(dir.filePath("Corvell.lck")) || !QFile::exists(dir.filePath("Corvell.lck")));

    const mode_t mask = ::umask(022);
    const Run run = runDatafix(dir.path(), {"ITEM.dat", "/E:ITEM.dex", "/K", "/A", "--batch"});
    ::umask(mask);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QStringList made = backups(dir.path());
    QCOMPARE(made.filter("-set-aside").size(), 1);
    made << "Corvell.lck" << "ITEM.dex";
    for (const QString& name : std::as_const(made)) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(name)).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), fileMode);
    }
}

QTEST_MAIN(TestDatafix)
#include "tst_datafix.moc"
