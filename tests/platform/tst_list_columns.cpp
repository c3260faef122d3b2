// Pages of narrow rows, as lists read them: the same records in the same order
// as pages of whole records, in every key order and both directions, going on
// from a narrow row of the previous page; each row holds the columns asked for
// and the key's components, every other cell blank and no memo. Whole records
// of a page hold what reading each record alone gives, blank values included.
#include "platform/record_buffer.h"
#include "platform/storage_open.h"
#include "tests/support/test_data_dir.h"

#include <QTest>

#include <cmath>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

FileDecl itemDecl()
{
    FileDecl d;
    d.label = "Item";
    d.prefix = "ITE";
    d.diskName = "ITEM";
    d.fields = {
        {"ITE:NO", FieldType::Long},
        {"ITE:GRP", FieldType::Short},
        {"ITE:NAME", FieldType::String, 20},
        {"ITE:NOTE", FieldType::String, 20},
        {"ITE:PRICE", FieldType::Decimal, 9, 2},
        {"ITE:WEIGHT", FieldType::Real},
        {"ITE:CODES", FieldType::String, 4, 0, 3},
    };
    d.keys = {
        {"ITE:NOKEY", "Number Key", {"ITE:NO"}, true, false, true},
        {"ITE:GRPNAMEKEY", "Group/Name Key", {"ITE:GRP", "ITE:NAME"}, false, true},
        {"ITE:NAMEKEY", "Name Key", {"ITE:NAME"}, false, false},
    };
    d.memos = {{"ITE:MEMO", 100}};
    return d;
}

enum Column { No, Grp, Name, Note, Price, Weight, Code0, Code1, Code2 };

struct Fixture {
    TestDataDir dir;
    std::unique_ptr<StorageConnection> c;
    LayoutPtr layout = RecordLayout::make(itemDecl());

    Fixture()
    {
        Status s;
        c = openStorage(dir.path(), &s);
        if (!c || !c->createTable(*layout).ok())
            qFatal("cannot set up the database");
        // Names repeat, in both letter cases, so that ties fall to the identity
        // and a name order reads runs of one name (some not plain ASCII).
        const QStringList names{"pear", "Apple", "apple", "fig", "Fig", "kiwi", "", "pear", "Émile", "émile"};
        for (int i = 0; i < 37; ++i) {
            RecordBuffer r(layout);
            r.setMemo(0, QStringLiteral("memo %1").arg(i));
            RowRef ref;
            if (!r.setValue(u"ITE:NO", 100 - i) || !r.setValue(u"ITE:GRP", i % 3)
                || !r.setValue(u"ITE:NAME", names[i % names.size()]) || !r.setValue(u"ITE:NOTE", i % 5 == 0 ? QString() : QString::number(i * 7))
                || !r.setValue(u"ITE:PRICE", QStringLiteral("%1.25").arg(i))
                || !r.setValue(u"ITE:WEIGHT", i == 5 ? -0.0 : i / 4.0)
                || !r.setValue(u"ITE:CODES", QStringLiteral("c%1").arg(i), 1) || !c->insert(*layout, r, &ref).ok())
                qFatal("cannot add a record");
        }
    }
};

}  // namespace

class TestListColumns : public QObject {
    Q_OBJECT
private slots:
    void pagesMatchWholeRecords_data();
    void pagesMatchWholeRecords();
    void locatedStartMatchesWholeRecords();
    void wholePagesMatchRecordsReadAlone();
};

void TestListColumns::pagesMatchWholeRecords_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<std::vector<int>>("columns");
    const std::vector<int> priceAndCodes{Price, Code0, Code1, Code2};
    for (int key : {-1, 0, 1, 2})
        for (bool forward : {true, false})
            QTest::addRow("key %d %s", key, forward ? "forward" : "backward") << key << forward << priceAndCodes;
    // Columns given out of order and twice, one of them a key component.
    QTest::newRow("unsorted, repeated") << 1 << true << std::vector<int>{Weight, Name, Weight, Note};
    QTest::newRow("key only") << 1 << false << std::vector<int>{};
}

void TestListColumns::pagesMatchWholeRecords()
{
    QFETCH(int, key);
    QFETCH(bool, forward);
    QFETCH(std::vector<int>, columns);
    Fixture f;
    const Direction d = forward ? Direction::Forward : Direction::Backward;
    std::vector<Row> whole;
    QVERIFY(f.c->readPage(*f.layout, key, d, nullptr, true, 1000, &whole).ok());
    QCOMPARE(whole.size(), size_t(37));

    std::vector<bool> carried(size_t(f.layout->columnCount()), false);
    for (int c : columns)
        carried[size_t(c)] = true;
    if (key >= 0)
        for (int c : f.layout->key(key).columns)
            carried[size_t(c)] = true;
    const RecordBuffer blank(f.layout);

    // Pages of 8, each going on from the last narrow row of the one before.
    std::vector<Row> narrow, page;
    QVERIFY(f.c->readColumns(*f.layout, columns, key, d, nullptr, true, 8, &page).ok());
    while (!page.empty()) {
        narrow.insert(narrow.end(), page.begin(), page.end());
        const KeyPosition from = keyPosition(narrow.back().record, key, narrow.back().ref.id);
        QVERIFY(f.c->readColumns(*f.layout, columns, key, d, &from, false, 8, &page).ok());
    }
    QCOMPARE(narrow.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        QCOMPARE(narrow[i].ref.id, whole[i].ref.id);
        QCOMPARE(narrow[i].ref.version, whole[i].ref.version);
        for (int c = 0; c < f.layout->columnCount(); ++c)
            QCOMPARE(narrow[i].record.cell(c), carried[size_t(c)] ? whole[i].record.cell(c) : blank.cell(c));
        QCOMPARE(narrow[i].record.memo(0), QString());
    }
}

void TestListColumns::locatedStartMatchesWholeRecords()
{
    // A locator's start: at a key value, before every identity of it.
    Fixture f;
    KeyPosition at;
    at.values = {QVariant(qlonglong(1)), QVariant(QStringLiteral("fig"))};
    at.id = 0;
    std::vector<Row> whole, narrow;
    QVERIFY(f.c->readPage(*f.layout, 1, Direction::Forward, &at, true, 6, &whole).ok());
    QVERIFY(f.c->readColumns(*f.layout, {Note}, 1, Direction::Forward, &at, true, 6, &narrow).ok());
    QCOMPARE(narrow.size(), size_t(6));
    QCOMPARE(narrow.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        QCOMPARE(narrow[i].ref.id, whole[i].ref.id);
        QCOMPARE(narrow[i].record.cell(Note), whole[i].record.cell(Note));
        QCOMPARE(narrow[i].record.cell(Name), whole[i].record.cell(Name));
    }
}

void TestListColumns::wholePagesMatchRecordsReadAlone()
{
    Fixture f;
    for (int key : {-1, 0, 1, 2}) {
        std::vector<Row> whole;
        QVERIFY(f.c->readPage(*f.layout, key, Direction::Forward, nullptr, true, 1000, &whole).ok());
        QCOMPARE(whole.size(), size_t(37));
        // Read into a record still holding another's values: every cell must be written.
        RecordBuffer alone(f.layout);
        RowRef ref;
        for (const Row& row : whole) {
            QVERIFY(f.c->fetchRow(*f.layout, row.ref.id, &alone, &ref).ok());
            QCOMPARE(row.ref.version, ref.version);
            for (int c = 0; c < f.layout->columnCount(); ++c)
                QCOMPARE(row.record.cell(c), alone.cell(c));
            QCOMPARE(row.record.memo(0), alone.memo(0));
            QCOMPARE(std::signbit(row.record.real(f.layout->fieldIndex(u"ITE:WEIGHT"))),
                     std::signbit(alone.real(f.layout->fieldIndex(u"ITE:WEIGHT"))));
        }
    }
}

QTEST_GUILESS_MAIN(TestListColumns)
#include "tst_list_columns.moc"
