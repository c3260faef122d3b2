// The file-upgrade service over real databases: a table of an older layout is
// converted with every record, a failed conversion (a value that does not fit,
// text that would be cut) leaves the old table as it was, the database is
// copied before any conversion and never otherwise, and the bad-file marker is
// written only around a conversion and survives a run killed in the middle of one.
#include "platform/record_buffer.h"
#include "platform/settings_store.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "platform/upgrade_service.h"
#include "tests/support/engine_sql.h"
#include "tests/support/faulty_connection.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

#include <cstdlib>

using namespace corvell;
using corvell::test::FaultyConnection;
using corvell::test::TestDataDir;

namespace {

// The child process exits with this code from inside its stage hook. The parent compares against
// it to tell a death at the Copied stage from the child's normal return of 1.
constexpr int kCrashExit = 42;
constexpr auto kCrashChild = "--crash-during-upgrade";

// Size and places default to 0 for types that take neither.
FieldDecl field(const QString& name, FieldType type, int size = 0, int places = 0)
{
    FieldDecl f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.places = places;
    return f;
}

// An invoice-line file as version 17 wrote it: a BYTE row number, a 10-character
// description, a quantity under its old name and a memo under its old name.
FileDecl itemV17()
{
    FileDecl d;
    d.label = "Item";
    d.prefix = "ITM";
    d.diskName = "ITEM";
    d.version = 17;
    d.fields = {
        field("ITM:INVNO", FieldType::Long),
        field("ITM:ROW", FieldType::Byte),
        field("ITM:DESC", FieldType::String, 10),
        field("ITM:OLDQTY", FieldType::Short),
        field("ITM:PRICE", FieldType::Decimal, 7, 2),
    };
    // The single key runs over invoice number then row number.
    d.keys = {{"ITM:ROWKEY", "Row Key", {"ITM:INVNO", "ITM:ROW"}, true, false, true}};
    // The memo is declared with 1000, the length of the longest remark in kOldItems.
    d.memos = {{"ITM:REMARKS", 1000}};
    return d;
}

// Version 18: the row number a LONG, the description 20 characters, the quantity
// and the memo renamed, a new flag and a new key.
FileDecl itemV18()
{
    FileDecl d;
    d.label = "Item";
    d.prefix = "ITM";
    d.diskName = "ITEM";
    d.version = 18;
    d.fields = {
        field("ITM:INVNO", FieldType::Long),
        field("ITM:ROW", FieldType::Long),
        field("ITM:DESC", FieldType::String, 20),
        field("ITM:QTY", FieldType::Short),
        field("ITM:PRICE", FieldType::Decimal, 7, 2),
        field("ITM:TAXED", FieldType::Byte),
    };
    // DESCKEY is the key version 18 adds. The unique case of failureLeavesOldTable flips this
    // key's unique flag.
    d.keys = {
        {"ITM:ROWKEY", "Row Key", {"ITM:INVNO", "ITM:ROW"}, true, false, true},
        {"ITM:DESCKEY", "Description Key", {"ITM:DESC"}, false, true, false},
    };
    d.memos = {{"ITM:NOTES", 1000}};
    return d;
}

// Version 18 declared the way start-up declares it, alternate names before and after.
void declareV18(UpgradeService& service, const FileDecl& decl = itemV18())
{
    // The alternate names are spelled in mixed case while the declarations use upper case, and the
    // memo's alternate has no prefix at all.
    QVERIFY(service.alternateFieldName("ITM:Qty", "ITM:OldQty").ok());
    QVERIFY(service.declareFile(RecordLayout::make(decl), decl.prefix, decl.label, decl.version).ok());
    QVERIFY(service.alternateFieldName("ITM:Notes", "Remarks").ok());
}

void declare(UpgradeService& service, const FileDecl& decl)
{
    QVERIFY(service.declareFile(RecordLayout::make(decl), decl.prefix, decl.label, decl.version).ok());
}

struct OldItem {
    long long invNo;
    int row;
    QString desc;
    int qty;
    QString price;
    QString remarks;
};

// Rows as version 17 held them; the second is deleted again so the identities have a gap.
const QList<OldItem> kOldItems{
    {1, 1, "Bolt", 4, "12.34", "first line"},
    {1, 2, "Gone", 1, "1.00", ""},
    {1, 3, "Nut", 10, "0.05", ""},
    {2, 200, "Washer M10", -3, "99999.99", QString(1000, u'x')},
    {2, 255, "Gasket", 0, "-1.50", "last"},
};

// Each call opens a separate connection to the same directory; a failure ends the run.
std::unique_ptr<StorageConnection> openDatabase(const QString& dir)
{
    Status s;
    auto c = openStorage(dir, &s);
    if (!s.ok())
        qFatal("cannot open the database: %s", qPrintable(s.text()));
    return c;
}

// Writes the version 17 rows as that program did, on a connection of its own;
// returns the identities of the rows kept.
QList<long long> writeOldItems(const QString& dir)
{
    // The table is created with the version 17 layout. Any failure returns an empty list, which
    // callers catch by checking for four identities.
    const LayoutPtr v17 = RecordLayout::make(itemV17());
    auto connection = openDatabase(dir);
    StorageConnection& c = *connection;
    QList<long long> ids;
    if (!c.createTable(*v17).ok())
        return ids;
    for (const OldItem& item : kOldItems) {
        RecordBuffer r(v17);
        bool ok = r.setValue(u"ITM:INVNO", item.invNo) && r.setValue(u"ITM:ROW", item.row)
                  && r.setValue(u"ITM:DESC", item.desc) && r.setValue(u"ITM:OLDQTY", item.qty)
                  && r.setValue(u"ITM:PRICE", item.price);
        // Memo index 0 is the file's only memo.
        r.setMemo(0, item.remarks);
        RowRef ref;
        if (!ok || !c.insert(*v17, r, &ref).ok())
            return {};
        ids << ref.id;
    }
    // ids[1] belongs to the "Gone" row.
    RowRef gone{ids[1], 1};
    if (!c.remove(*v17, gone).ok())
        return {};
    // Dropping the deleted row's identity keeps ids[i] in step with the i-th row read back.
    ids.removeAt(1);
    return ids;
}

std::vector<Row> readAll(StorageConnection& c, const LayoutPtr& layout)
{
    std::vector<Row> rows;
    // Reads forward from -1 with a limit of 1000000 rows. A failure only warns, so callers notice
    // it through their row-count checks.
    if (Status s = c.readPage(*layout, -1, Direction::Forward, nullptr, true, 1000000, &rows); !s.ok())
        qWarning("read failed: %s", qPrintable(s.text()));
    return rows;
}

// Checks that `rows` are the version 17 rows (all but the deleted one), read with `layout`.
void checkOldItems(const std::vector<Row>& rows, const QList<long long>& ids)
{
    // Field names are looked up by their version 17 spelling (OLDQTY), so the rows must have been
    // read with the version 17 layout.
    QCOMPARE(int(rows.size()), 4);
    int i = 0;
    // k walks kOldItems and skips the deleted row at 1, while i walks the rows read and the ids.
    for (int k = 0; k < kOldItems.size(); ++k) {
        if (k == 1)
            continue;
        const OldItem& item = kOldItems[k];
        const RecordBuffer& r = rows[size_t(i)].record;
        QCOMPARE(rows[size_t(i)].ref.id, ids[i]);
        QCOMPARE(r.integer(r.layout().fieldIndex(u"ITM:ROW")), qlonglong(item.row));
        QCOMPARE(r.text(r.layout().fieldIndex(u"ITM:DESC")), item.desc);
        QCOMPARE(r.integer(r.layout().fieldIndex(u"ITM:OLDQTY")), qlonglong(item.qty));
        QCOMPARE(r.memo(0), item.remarks);
        ++i;
    }
}

QStringList backups(const QString& dir)
{
    // Every copy taken before a conversion is named Corvell.db.before-upgrade- followed by a
    // suffix.
    return QDir(dir).entryList({QStringLiteral("Corvell.db.before-upgrade-*")}, QDir::Files);
}

// Opens a copy of another database file as a data directory of its own.
std::unique_ptr<SqliteConnection> openCopy(const QString& file, QTemporaryDir& dir)
{
    // The file is stored under the name SqliteConnection opens inside the caller's temporary
    // directory, so the copy is read without touching the original. That directory must outlive
    // the returned connection.
    if (!QFile::copy(file, dir.filePath(QString::fromLatin1(SqliteConnection::kDatabaseName))))
        qFatal("cannot copy %s", qPrintable(file));
    Status s;
    auto c = SqliteConnection::open(dir.path(), &s);
    if (!s.ok())
        qFatal("cannot open the copy: %s", qPrintable(s.text()));
    return c;
}

// "BYTE", "STRING 10", "DECIMAL 7 2" as a field named `name`.
FieldDecl fieldOf(const QString& name, const QString& shape)
{
    // For example, "DECIMAL 7 2" splits into type Decimal, size 7 and places 2; missing parts give
    // 0.
    const QStringList parts = shape.split(u' ');
    static const QHash<QString, FieldType> types{
        {"BYTE", FieldType::Byte},     {"SHORT", FieldType::Short},     {"LONG", FieldType::Long},
        {"REAL", FieldType::Real},     {"DECIMAL", FieldType::Decimal}, {"STRING", FieldType::String},
        {"CSTRING", FieldType::CString}, {"DATE", FieldType::Date},
    };
    return field(name, types.value(parts[0]), parts.size() > 1 ? parts[1].toInt() : 0,
                 parts.size() > 2 ? parts[2].toInt() : 0);
}

// The file has a record number and one value of the given shape, with no keys and no memo.
FileDecl oneValueFile(const QString& shape, int version)
{
    FileDecl d;
    d.label = "Conv";
    d.prefix = "CNV";
    d.diskName = "CONV";
    d.version = version;
    d.fields = {field("CNV:NO", FieldType::Long), fieldOf("CNV:VAL", shape)};
    return d;
}

// The child of crashDuringConversion(): converts and dies before the commit.
int crashDuringUpgrade(const QString& dir)
{
    QDir::setCurrent(dir);
    auto c = openDatabase(dir);
    UpgradeService service(*c);
    declareV18(service);
    // std::_Exit ends the process at once, running no destructors or exit handlers, so nothing
    // after the Copied stage gets to run.
    service.setStageHook([](UpgradeService::Stage stage, const QString&) {
        if (stage == UpgradeService::Stage::Copied)
            std::_Exit(kCrashExit);
    });
    (void)service.upgradeAll();
    return 1;  // it should never get here
}

}  // namespace

class TestUpgradeService : public QObject {
    Q_OBJECT
private slots:
    void convertsOlderLayout_data();
    void convertsOlderLayout();
    void convertsValues_data();
    void convertsValues();
    void failureLeavesOldTable_data();
    void failureLeavesOldTable();
    void refusesToCutText();
    void nothingToConvert_data();
    void nothingToConvert();
    void aliasesConvertSharedTableOnce();
    void markerWhileOpening();
    void crashDuringConversion();
    void freshen();
    void exampleFile_data();
    void exampleFile();
    void copiesTakeTheDirectoryRule_data();
    void copiesTakeTheDirectoryRule();
};

void TestUpgradeService::convertsOlderLayout_data()
{
    QTest::addColumn<bool>("booked");
    // Written by a program that booked version 17, or before any booking.
    QTest::newRow("booked as version 17") << true;
    QTest::newRow("never booked") << false;
}

// In the booked case, an earlier service books version 17 before the table exists. In the other
// case, the table is written with no booked version. Either way, one file needs converting before
// the run and none after.
void TestUpgradeService::convertsOlderLayout()
{
    QFETCH(bool, booked);
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr v17 = RecordLayout::make(itemV17());
    if (booked) {
        UpgradeService old(*c);
        declare(old, itemV17());
        QVERIFY(old.upgradeAll().ok());  // books the table it has not created yet
    }
    // The rows are written on a connection of their own while c stays open.
    const QList<long long> ids = writeOldItems(dir.path());
    QCOMPARE(ids.size(), 4);

    UpgradeService service(*c);
    declareV18(service);
    QCOMPARE(service.fullUpgrade(), 1);
    QStringList failed;
    const Status s = service.upgradeAll(&failed);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    QVERIFY(failed.isEmpty());
    QCOMPARE(service.fullUpgrade(), 0);

    const LayoutPtr v18 = RecordLayout::make(itemV18());
    // The check covers both keys, the new DESCKEY included.
    QVERIFY(c->checkKeys(*v18).ok());
    const std::vector<Row> rows = readAll(*c, v18);
    QCOMPARE(int(rows.size()), 4);
    int i = 0;
    for (int k = 0; k < kOldItems.size(); ++k) {
        if (k == 1)
            continue;
        const OldItem& item = kOldItems[k];
        const RecordBuffer& r = rows[size_t(i)].record;
        // Identities carry over unchanged, including the gap left by the deleted row.
        QCOMPARE(rows[size_t(i)].ref.id, ids[i]);
        QCOMPARE(r.value(u"ITM:INVNO").toLongLong(), item.invNo);
        QCOMPARE(r.value(u"ITM:ROW").toLongLong(), qlonglong(item.row));
        QCOMPARE(r.value(u"ITM:DESC").toString(), item.desc);
        QCOMPARE(r.value(u"ITM:QTY").toLongLong(), qlonglong(item.qty));
        // Price is compared as text, so "12.34" must come back with both places.
        QCOMPARE(r.text(r.layout().fieldIndex(u"ITM:PRICE")), item.price);
        // TAXED is new in version 18 and comes up 0 in every converted row.
        QCOMPARE(r.value(u"ITM:TAXED").toLongLong(), 0LL);
        QCOMPARE(r.memo(0), item.remarks);
        ++i;
    }

    // The row number now counts past a byte.
    RecordBuffer next(v18);
    // 256 is one more than the highest row number kOldItems stores in the BYTE field.
    QVERIFY(next.setValue(u"ITM:INVNO", 2) && next.setValue(u"ITM:ROW", 256));
    RowRef ref;
    QVERIFY(c->insert(*v18, next, &ref).ok());

    // The copy taken before holds the old table as it was.
    QCOMPARE(backups(dir.path()).size(), 1);
    // There is exactly one copy, and lastBackupPath names it.
    QVERIFY(service.lastBackupPath().endsWith(backups(dir.path()).first()));
    QTemporaryDir copyDir;
    auto copy = openCopy(service.lastBackupPath(), copyDir);
    // The copy, read with the version 17 layout, holds the old rows under their old identities.
    checkOldItems(readAll(*copy, v17), ids);
    QVERIFY(copy->checkKeys(*v17).ok());
}

void TestUpgradeService::convertsValues_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("converted");

    QTest::newRow("byte into long") << "BYTE" << "LONG" << "200" << true << "200";
    QTest::newRow("long into byte") << "LONG" << "BYTE" << "255" << true << "255";
    QTest::newRow("long too big for a byte") << "LONG" << "BYTE" << "300" << false << "";
    QTest::newRow("short into long keeps the sign") << "SHORT" << "LONG" << "-32768" << true << "-32768";
    QTest::newRow("long into date") << "LONG" << "DATE" << "80000" << true << "80000";
    QTest::newRow("text widened") << "STRING 10" << "STRING 20" << "abcdefghij" << true << "abcdefghij";
    QTest::newRow("text narrowed, still fits") << "STRING 10" << "STRING 4" << "abcd" << true << "abcd";
    QTest::newRow("text that would be cut") << "STRING 10" << "STRING 4" << "abcdefghij" << false << "";
    // "ab  cdef" is 8 characters long, so it does not fit in 4 even though blanks follow "ab".
    QTest::newRow("text cut after blanks") << "STRING 10" << "STRING 4" << "ab  cdef" << false << "";
    // "   abcd" is 7 characters long because its leading blanks count.
    QTest::newRow("leading blanks count") << "STRING 10" << "STRING 4" << "   abcd" << false << "";
    // A CSTRING 4 holds 3 characters, so "abc" fits and "abcd" does not.
    QTest::newRow("cstring keeps room for its end") << "STRING 10" << "CSTRING 4" << "abc" << true << "abc";
    QTest::newRow("cstring end would cut the text") << "STRING 10" << "CSTRING 4" << "abcd" << false << "";
    QTest::newRow("number too long for the text") << "LONG" << "STRING 2" << "420" << false << "";
    QTest::newRow("decimal gains a place") << "DECIMAL 7 2" << "DECIMAL 9 3" << "12.34" << true << "12.340";
    // 1.235 rounds half away from zero to 1.24, and -1.235 to -1.24 on the next row.
    QTest::newRow("decimal loses a place") << "DECIMAL 9 3" << "DECIMAL 7 2" << "1.235" << true << "1.24";
    QTest::newRow("negative decimal loses a place") << "DECIMAL 9 3" << "DECIMAL 7 2" << "-1.235" << true << "-1.24";
    QTest::newRow("decimal too big") << "DECIMAL 9 2" << "DECIMAL 7 2" << "1234567.89" << false << "";
    QTest::newRow("long into decimal") << "LONG" << "DECIMAL 7 2" << "42" << true << "42.00";
    // -12.99 becomes -12, dropping the fraction toward zero.
    QTest::newRow("decimal into long") << "DECIMAL 7 2" << "LONG" << "-12.99" << true << "-12";
    QTest::newRow("real into decimal") << "REAL" << "DECIMAL 5 2" << "2.5" << true << "2.50";
    QTest::newRow("decimal into real") << "DECIMAL 7 2" << "REAL" << "0.25" << true << "0.25";
    QTest::newRow("number into text") << "LONG" << "STRING 5" << "42" << true << "42";
    QTest::newRow("decimal into text") << "DECIMAL 7 2" << "STRING 10" << "-3.50" << true << "-3.50";
    QTest::newRow("text into long") << "STRING 10" << "LONG" << "17" << true << "17";
    QTest::newRow("text too big for a short") << "STRING 10" << "SHORT" << "40000" << false << "";
    QTest::newRow("text into decimal") << "STRING 10" << "DECIMAL 7 2" << "3.5" << true << "3.50";
    QTest::newRow("words into decimal") << "STRING 10" << "DECIMAL 7 2" << "n/a" << false << "";
}

// The one-value file is booked as version 1 before its table exists, then gets one record numbered
// 7. Declaring version 2 must succeed exactly when the value fits.
void TestUpgradeService::convertsValues()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, stored);
    QFETCH(bool, fits);
    QFETCH(QString, converted);

    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr v1 = RecordLayout::make(oneValueFile(from, 1));
    {
        UpgradeService old(*c);
        declare(old, v1->decl());
        QVERIFY(old.upgradeAll().ok());
    }
    QVERIFY(c->createTable(*v1).ok());
    RecordBuffer r(v1);
    QVERIFY(r.setValue(u"CNV:NO", 7) && r.setValue(u"CNV:VAL", stored));
    RowRef ref;
    QVERIFY(c->insert(*v1, r, &ref).ok());

    const LayoutPtr v2 = RecordLayout::make(oneValueFile(to, 2));
    UpgradeService service(*c);
    declare(service, v2->decl());
    const Status s = service.upgradeAll();
    QCOMPARE(s.ok(), fits);
    if (fits) {
        const std::vector<Row> rows = readAll(*c, v2);
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].ref.id, ref.id);
        // Field 1 is CNV:VAL.
        QCOMPARE(rows[0].record.text(1), converted);
    } else {
        QVERIFY2(s.text().contains("CNV:VAL"), qPrintable(s.text()));
        const std::vector<Row> rows = readAll(*c, v1);
        QCOMPARE(int(rows.size()), 1);
        // The comparison is with the text the version 1 record held, and not with the raw stored
        // string.
        QCOMPARE(rows[0].record.text(1), r.text(1));
        // The file is still behind, so the next start tries again.
        QCOMPARE(service.fullUpgrade(), 1);
    }
}

void TestUpgradeService::failureLeavesOldTable_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("behind");  // the full-upgrade answer afterwards
    QTest::addColumn<bool>("copied");  // a copy of the database was taken

    // The cases are: a duplicate description under a unique DESCKEY; a Commit failed with an Io
    // "disk full" status; and a table booked as 19, newer than 18, which is neither copied nor
    // counted as behind.
    QTest::newRow("a new unique key the records break") << "unique" << 1 << true;
    QTest::newRow("the commit refused") << "commit" << 1 << true;
    QTest::newRow("the file newer than this program") << "newer" << 0 << false;
}

void TestUpgradeService::failureLeavesOldTable()
{
    QFETCH(QString, failure);
    QFETCH(int, behind);
    QFETCH(bool, copied);

    TestDataDir dir;
    auto c = openDatabase(dir.path());
    FileDecl old = itemV17();
    if (failure == "newer")
        old.version = 19;
    const LayoutPtr v17 = RecordLayout::make(old);
    {
        UpgradeService before(*c);
        declare(before, old);
        QVERIFY(before.upgradeAll().ok());
    }
    const QList<long long> ids = writeOldItems(dir.path());
    QCOMPARE(ids.size(), 4);
    if (failure == "unique") {
        // A second "Bolt" that the new unique key refuses.
        RecordBuffer twin(v17);
        // Invoice 9 row 1 differs from invoice 1 row 1 on the row key, so only the description
        // "Bolt" repeats.
        QVERIFY(twin.setValue(u"ITM:INVNO", 9) && twin.setValue(u"ITM:ROW", 1) && twin.setValue(u"ITM:DESC", "Bolt"));
        RowRef ref;
        QVERIFY(c->insert(*v17, twin, &ref).ok());
    }
    FileDecl v18 = itemV18();
    if (failure == "unique")
        v18.keys[1].unique = true;
    // The service works through the wrapper. The injector fails only Commit and passes every other
    // operation.
    FaultyConnection faulty(*c);
    if (failure == "commit")
        faulty.setInjector([](FaultyConnection::Op op, const QString&) {
            return op == FaultyConnection::Op::Commit ? Status::make(Status::Kind::Io, 0, "disk full") : Status::good();
        });

    UpgradeService service(faulty);
    declareV18(service, v18);
    QStringList failed;
    QVERIFY(!service.upgradeAll(&failed).ok());
    QCOMPARE(failed, QStringList{"Item"});
    // The injector is cleared before reading back, so the checks see the real table.
    faulty.setInjector({});

    std::vector<Row> rows = readAll(*c, v17);
    if (failure == "unique")
        rows.pop_back();  // the twin
    checkOldItems(rows, ids);
    QVERIFY(c->checkKeys(*v17).ok());
    QCOMPARE(service.fullUpgrade(), behind);
    QCOMPARE(backups(dir.path()).size(), copied ? 1 : 0);
    // No bad-file marker is left after a failure that leaves the table as it was.
    QCOMPARE(service.badFile(), QString());
}

void TestUpgradeService::refusesToCutText()
{
    // Version 2 narrows a text field and a memo: every record that would lose text is named, none is cut.
    auto decl = [](int version, int size, int memo) {
        // Version 1 has VAL as STRING 12 with a 100-size memo; version 2 has STRING 4 with a
        // 50-size memo.
        FileDecl d = oneValueFile(QStringLiteral("STRING %1").arg(size), version);
        d.memos = {{"CNV:NOTES", memo}};
        return d;
    };
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr v1 = RecordLayout::make(decl(1, 12, 100));
    {
        UpgradeService old(*c);
        declare(old, v1->decl());
        QVERIFY(old.upgradeAll().ok());
    }
    QVERIFY(c->createTable(*v1).ok());
    const QList<std::pair<QString, QString>> stored{
        {"fits", "a short note"}, {"much longer", ""}, {"ok", QString(60, u'n')}, {"also long", QString(50, u'm')}};
    QList<long long> ids;
    for (const auto& [value, note] : stored) {
        RecordBuffer r(v1);
        QVERIFY(r.setValue(u"CNV:VAL", value));
        r.setMemo(0, note);
        RowRef ref;
        QVERIFY(c->insert(*v1, r, &ref).ok());
        ids << ref.id;
    }

    UpgradeService service(*c);
    declare(service, decl(2, 4, 50));
    QStringList failed;
    const Status s = service.upgradeAll(&failed);
    QVERIFY(!s.ok());
    QCOMPARE(failed, QStringList{"Conv"});
    QList<std::pair<long long, QString>> losses;
    for (const TextLoss& loss : service.lastTextLosses())
        losses << std::pair{loss.id, loss.field};
    // The losses come in identity order, one per field that would lose text.
    QCOMPARE(losses, (QList<std::pair<long long, QString>>{{ids[1], "CNV:VAL"}, {ids[2], "CNV:NOTES"}, {ids[3], "CNV:VAL"}}));
    // Each loss carries the whole value that would not fit.
    QCOMPARE(service.lastTextLosses()[0].text, QString("much longer"));
    for (long long id : {ids[1], ids[2], ids[3]})
        QVERIFY2(s.text().contains(QStringLiteral("record %1").arg(id)), qPrintable(s.text()));

    // The table is as it was, the copy taken before is kept, and the next start tries again.
    const std::vector<Row> rows = readAll(*c, v1);
    QCOMPARE(int(rows.size()), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rows[size_t(i)].record.text(1), stored[i].first);
        QCOMPARE(rows[size_t(i)].record.memo(0), stored[i].second);
    }
    QVERIFY(c->checkKeys(*v1).ok());
    QCOMPARE(backups(dir.path()).size(), 1);
    QCOMPARE(service.fullUpgrade(), 1);
    QCOMPARE(service.badFile(), QString());
}

void TestUpgradeService::nothingToConvert_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("converted already") << "converted";
    QTest::newRow("table not created yet") << "missing";
    QTest::newRow("created by the file manager, never booked") << "unbooked";
}

void TestUpgradeService::nothingToConvert()
{
    QFETCH(QString, state);
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr v18 = RecordLayout::make(itemV18());
    // A real conversion from 17 to 18 runs first, so a copy already exists when the second run is
    // checked.
    if (state == "converted") {
        UpgradeService first(*c);
        declare(first, itemV17());
        QVERIFY(first.upgradeAll().ok());
        QCOMPARE(writeOldItems(dir.path()).size(), 4);
        UpgradeService second(*c);
        declareV18(second);
        QVERIFY(second.upgradeAll().ok());
        QVERIFY(!second.lastBackupPath().isEmpty());
    } else if (state == "unbooked") {
        // The table is created straight from the version 18 layout with nothing booked.
        QVERIFY(c->createTable(*v18).ok());
    }
    const QStringList before = backups(dir.path());

    UpgradeService service(*c);
    declareV18(service);
    int copied = 0;
    // The bool adds 1 for each Copied stage.
    service.setStageHook([&](UpgradeService::Stage stage, const QString&) { copied += stage == UpgradeService::Stage::Copied; });
    // With nothing to convert, start-up writes no marker at all (each write is a synced file write).
    QFile::remove(service.profilePath());
    QCOMPARE(service.fullUpgrade(), 0);
    QVERIFY(service.upgradeAll().ok());
    QVERIFY(!QFileInfo::exists(service.profilePath()));
    QCOMPARE(copied, 0);
    QCOMPARE(backups(dir.path()), before);
    QVERIFY(service.lastBackupPath().isEmpty());
    bool exists = false;
    QVERIFY(c->tableExists(*v18, &exists).ok());
    // A missing table stays missing; upgradeAll does not create it.
    QCOMPARE(exists, state != "missing");
    if (exists)
        QVERIFY(c->checkKeys(*v18).ok());
}

void TestUpgradeService::aliasesConvertSharedTableOnce()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    {
        UpgradeService old(*c);
        declare(old, itemV17());
        QVERIFY(old.upgradeAll().ok());
    }
    const QList<long long> ids = writeOldItems(dir.path());

    // An alias over the same table, declared first, its fields under the base file's names.
    FileDecl alias = itemV18();
    // The alias points at the base file's label "Item" through aliasOf, and every name is moved to
    // the ITMA: prefix.
    alias.label = "AItem";
    alias.prefix = "ITMA";
    alias.aliasOf = "Item";
    for (FieldDecl& f : alias.fields)
        f.name.replace("ITM:", "ITMA:");
    for (KeyDecl& k : alias.keys) {
        k.name.replace("ITM:", "ITMA:");
        k.components.replaceInStrings("ITM:", "ITMA:");
    }
    alias.memos[0].name = "ITMA:NOTES";

    UpgradeService service(*c);
    for (const FieldDecl& f : std::as_const(alias.fields))
        QVERIFY(service.alternateFieldName(f.name, QString(f.name).replace("ITMA:", "ITM:")).ok());
    declare(service, alias);
    QVERIFY(service.alternateFieldName("ITMA:Notes", "ITM:Notes").ok());
    declareV18(service);
    QStringList converted;
    service.setStageHook([&](UpgradeService::Stage stage, const QString& label) {
        if (stage == UpgradeService::Stage::Copied)
            converted << label;
    });
    QVERIFY(service.upgradeAll().ok());
    // The shared table is copied and converted once, under the base file's label.
    QCOMPARE(converted, QStringList{"Item"});

    const std::vector<Row> rows = readAll(*c, RecordLayout::make(alias));
    QCOMPARE(int(rows.size()), 4);
    // With "Gone" deleted, rows[2] is the row-200 washer whose quantity was -3.
    QCOMPARE(rows[2].ref.id, ids[2]);
    QCOMPARE(rows[2].record.value(u"ITMA:ROW").toLongLong(), 200LL);
    QCOMPARE(rows[2].record.value(u"ITMA:QTY").toLongLong(), -3LL);
    QCOMPARE(rows[0].record.memo(0), QString("first line"));
    QVERIFY(c->checkKeys(*RecordLayout::make(alias)).ok());
}

void TestUpgradeService::markerWhileOpening()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    {
        UpgradeService old(*c);
        declare(old, itemV17());
        QVERIFY(old.upgradeAll().ok());
    }
    QCOMPARE(writeOldItems(dir.path()).size(), 4);

    UpgradeService service(*c);
    declareV18(service);
    // The second file has no table, so it has nothing to convert.
    FileDecl other = oneValueFile("LONG", 1);
    declare(service, other);
    // Read as start-up reads it: the service's application name and "BadFile".
    auto marker = [&] { return SettingsStore(service.profilePath()).value(service.appName(), "BadFile"); };
    QStringList seen;
    service.setStageHook([&](UpgradeService::Stage stage, const QString& label) {
        // Any stage other than Opening is printed as "copied". Each entry holds the stage, the
        // label and the marker as read at that moment.
        seen << QStringLiteral("%1 %2 %3").arg(stage == UpgradeService::Stage::Opening ? "opening" : "copied", label, marker());
    });
    QVERIFY(service.upgradeAll().ok());
    // Only the file being converted is marked; the one with nothing to convert is not.
    QCOMPARE(seen, (QStringList{"opening Item Item", "copied Item Item"}));
    // After the run, the marker is empty again.
    QCOMPARE(marker(), QString());
    QCOMPARE(service.badFile(), QString());
    // The profile is not named Corvell.INI.
    QVERIFY(QFileInfo(service.profilePath()).fileName() != "Corvell.INI");
}

void TestUpgradeService::crashDuringConversion()
{
    TestDataDir dir;
    const LayoutPtr v17 = RecordLayout::make(itemV17());
    QList<long long> ids;
    {
        // The block closes this connection before the child process opens the database.
        auto c = openDatabase(dir.path());
        UpgradeService old(*c);
        declare(old, itemV17());
        QVERIFY(old.upgradeAll().ok());
        ids = writeOldItems(dir.path());
        QCOMPARE(ids.size(), 4);
    }

    QProcess child;
    // The child is this test binary started again with kCrashChild and the directory, which main
    // sends to crashDuringUpgrade. The parent then waits up to 60 seconds.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCrashChild), dir.path()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), kCrashExit);

    auto c = openDatabase(dir.path());
    UpgradeService service(*c);
    // A fresh service finds the marker the killed child left.
    QCOMPARE(service.badFile(), QString("Item"));
    // The old table still holds every row and passes its key check.
    checkOldItems(readAll(*c, v17), ids);
    QVERIFY(c->checkKeys(*v17).ok());

    // The next run converts as if nothing had happened; the maintenance window clears the marker.
    declareV18(service);
    QVERIFY(service.upgradeAll().ok());
    // (A connection of its own: this one has statements prepared for the old layout.)
    QCOMPARE(int(readAll(*openDatabase(dir.path()), RecordLayout::make(itemV18())).size()), 4);
    QCOMPARE(service.badFile(), QString("Item"));  // still there for start-up to offer the repair
    QVERIFY(service.clearBadFile().ok());
    QCOMPARE(service.badFile(), QString());
}

void TestUpgradeService::freshen()
{
    TestDataDir dir;
    auto c = openDatabase(dir.path());
    const LayoutPtr v18 = RecordLayout::make(itemV18());
    UpgradeService service(*c);
    declareV18(service);
    declare(service, oneValueFile("LONG", 1));
    // This run books version 18 and the one-value file before either table exists, so nothing is
    // behind.
    QVERIFY(service.upgradeAll().ok());
    QVERIFY(c->createTable(*v18).ok());
    QList<long long> ids;
    for (int row : {1, 2, 3}) {
        RecordBuffer r(v18);
        QVERIFY(r.setValue(u"ITM:INVNO", 5) && r.setValue(u"ITM:ROW", row) && r.setValue(u"ITM:DESC", "Part"));
        r.setMemo(0, QStringLiteral("note %1").arg(row));
        RowRef ref;
        QVERIFY(c->insert(*v18, r, &ref).ok());
        ids << ref.id;
    }
    RowRef first{ids[0], 1};
    // Removing the first record leaves a gap in the identities.
    QVERIFY(c->remove(*v18, first).ok());

    int copied = 0;
    service.setStageHook([&](UpgradeService::Stage stage, const QString&) { copied += stage == UpgradeService::Stage::Copied; });
    // The label is given in lower case. Though nothing is behind, the file is rebuilt after one
    // copy, keeping identities, the gap and the memos.
    QVERIFY(service.upgradeFile("item").ok());
    QCOMPARE(copied, 1);
    QCOMPARE(backups(dir.path()).size(), 1);
    const std::vector<Row> rows = readAll(*c, v18);
    QCOMPARE(int(rows.size()), 2);
    QCOMPARE(rows[0].ref.id, ids[1]);
    QCOMPARE(rows[1].ref.id, ids[2]);
    QCOMPARE(rows[1].record.memo(0), QString("note 3"));
    QVERIFY(c->checkKeys(*v18).ok());

    // Neither a declared file with no table nor an undeclared label is copied.
    QCOMPARE(service.upgradeFile("Conv").kind(), Status::Kind::NoFile);
    QCOMPARE(service.upgradeFile("Nothing").kind(), Status::Kind::NoFile);
    QCOMPARE(copied, 1);

    // A batch of Freshens shares one copy until something else writes. (On the
    // server the change mark moves with any write anywhere on the server, so a
    // busy server, such as the test cluster under parallel tests, may add a
    // copy; a write here always does.)
    const auto copies = [&](qsizetype before, qsizetype added) {
        const qsizetype now = backups(dir.path()).size();
        return test::TestDataDir::serverRun() ? now >= before + added : now == before + added;
    };
    qsizetype taken = backups(dir.path()).size();
    // Nothing was written since the last copy, so no new copy is taken.
    QVERIFY(service.upgradeFile("Item").ok());
    QVERIFY(copies(taken, 0));
    RecordBuffer more(v18);
    QVERIFY(more.setValue(u"ITM:INVNO", 6));
    RowRef ref;
    // A write through this connection makes the next Freshen take a copy.
    QVERIFY(c->insert(*v18, more, &ref).ok());
    taken = backups(dir.path()).size();
    QVERIFY(service.upgradeFile("Item").ok());
    QVERIFY(copies(taken, 1));
    // The second record differs from the first only by row 1.
    QVERIFY(more.setValue(u"ITM:ROW", 1));
    // A write through another connection also makes the next Freshen take a copy.
    QVERIFY(openDatabase(dir.path())->insert(*v18, more, &ref).ok());  // another station
    taken = backups(dir.path()).size();
    QVERIFY(service.upgradeFile("Item").ok());
    QVERIFY(copies(taken, 1));
    // The two records left plus the two added make 4.
    QCOMPARE(int(readAll(*c, v18).size()), 4);
}

void TestUpgradeService::exampleFile_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("answer");  // "path" for the example file's path

    // Besides the path, the answers are "2" for no table, an undeclared label or a foreign table;
    // "1" for a directory in the way; and "3" for a declaration the schema refuses.
    QTest::newRow("a record file") << "table" << "Item" << "path";
    QTest::newRow("an old example replaced") << "old example" << "Item" << "path";
    QTest::newRow("no table yet") << "missing" << "Item" << "2";
    QTest::newRow("not declared") << "table" << "Nothing" << "2";
    QTest::newRow("a table not of ours") << "foreign" << "Item" << "2";
    QTest::newRow("a directory in the way") << "blocked" << "Item" << "1";
    QTest::newRow("a declaration its schema refuses") << "bad keys" << "Item" << "3";
}

void TestUpgradeService::exampleFile()
{
    QFETCH(QString, state);
    QFETCH(QString, label);
    QFETCH(QString, answer);

    TestDataDir dir;
    auto c = openDatabase(dir.path());
    FileDecl decl = itemV18();
    const LayoutPtr v18 = RecordLayout::make(decl);
    if (state == "table" || state == "old example" || state == "blocked" || state == "bad keys") {
        QVERIFY(c->createTable(*v18).ok());
        RecordBuffer r(v18);
        RowRef ref;
        // One blank record goes into the table; the example must still come out empty.
        QVERIFY(c->insert(*v18, r, &ref).ok());
    }
    if (state == "foreign")
        QVERIFY(test::execRaw(*c, "CREATE TABLE \"ITEM.dat\" (name TEXT)").ok());
    if (state == "blocked")
        QVERIFY(QDir(dir.path()).mkdir("ITEM.dex"));
    if (state == "old example") {
        QFile old(dir.filePath("ITEM.dex"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a database");
    }
    if (state == "bad keys")
        decl.keys << decl.keys[0];  // two keys of one name: their indexes clash

    UpgradeService service(*c);
    QVERIFY(service.declareFile(RecordLayout::make(decl), decl.prefix, decl.label, decl.version).ok());
    const QString got = service.makeExample(label);
    if (answer != "path") {
        QCOMPARE(got, answer);
        // A refused declaration leaves the driver's text in lastError.
        if (answer == "3")
            QVERIFY(!service.lastError().driverText().trimmed().isEmpty());
        // Except when the directory blocks the name, no ITEM.dex is left behind.
        if (answer != "1")
            QVERIFY(!QFileInfo::exists(dir.filePath("ITEM.dex")));
        return;
    }
    QCOMPARE(got, dir.filePath("ITEM.dex"));
    // The repair utility finds the file's empty table with its declared keys in it.
    QTemporaryDir copyDir;
    auto example = openCopy(got, copyDir);
    bool exists = false;
    // The example file is opened as a database of its own.
    QVERIFY(example->tableExists(*v18, &exists).ok() && exists);
    QVERIFY(example->checkKeys(*v18).ok());
    long long records = -1;
    QVERIFY(example->count(*v18, &records).ok());
    QCOMPARE(records, 0LL);
    // It is booked with the declared version, so nothing there needs converting.
    UpgradeService exampleService(*example);
    declareV18(exampleService);
    QCOMPARE(exampleService.fullUpgrade(), 0);
}

// The copy taken before a conversion, and the repair's example file, are
// readable as the data directory's rule allows, whatever the process's mask.
void TestUpgradeService::copiesTakeTheDirectoryRule_data()
{
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<int>("fileMode");
    // A 0700 directory gives 0600 files; a setgid 02770 directory gives 0660 files.
    QTest::newRow("owner only") << 0700 << 0600;
    QTest::newRow("shared with a group") << 02770 << 0660;
}

void TestUpgradeService::copiesTakeTheDirectoryRule()
{
    QFETCH(int, dirMode);
    QFETCH(int, fileMode);
    TestDataDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(dirMode)), 0);
    // umask 022 would take group write away from new files. The mask is restored before any check,
    // since a failed QVERIFY returns at once.
    const mode_t mask = ::umask(022);
    auto c = openDatabase(dir.path());
    QCOMPARE(writeOldItems(dir.path()).size(), 4);
    UpgradeService service(*c);
    declareV18(service);
    const Status s = service.upgradeAll();
    const QString example = service.makeExample(QStringLiteral("Item"));
    ::umask(mask);
    QVERIFY2(s.ok(), qPrintable(s.text()));
    QCOMPARE(backups(dir.path()).size(), 1);
    for (const QString& path : {dir.filePath(backups(dir.path()).first()), example}) {
        struct stat st {};
        QVERIFY2(::stat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
        // Only the permission bits are compared.
        QCOMPARE(int(st.st_mode & 07777), fileMode);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one kCrashExit argument plus a directory runs the child; any other command line runs
    // the tests.
    if (argc == 3 && qstrcmp(argv[1], kCrashChild) == 0)
        return crashDuringUpgrade(QString::fromLocal8Bit(argv[2]));
    TestUpgradeService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgrade_service.moc"
