// Key order and keyset paging checked against a plain sorted model, and the
// page queries checked to seek on their index rather than scan the file.
#include "storage_fixture.h"
#include "tests/support/set_field.h"

#include "platform/case_fold.h"
#include "platform/sqlite_query_plans.h"

#include <QRandomGenerator>
#include <QTest>

using namespace corvell;
using corvell::test::StorageFixture;

namespace {

// One stored People record as the model sees it: the four written field values plus the id the
// insert returned.
struct ModelRow {
    long long id;
    long long no;
    QString name;
    QString code;
    long long since;
};

// The order a key gives, written out plainly: components, then identity; a
// case-insensitive component by its folded text.
std::vector<long long> modelOrder(std::vector<ModelRow> rows, int key)
{
    // Case-insensitive components compare by foldCase text, so "adams", "Adams" and "ADAMS" tie
    // and are ordered by id.
    auto lower = [](const QString& s) { return foldCase(s); };
    std::sort(rows.begin(), rows.end(), [&](const ModelRow& a, const ModelRow& b) {
        switch (key) {
        // Keys 0 to 3 each end with the id so no two rows compare equal; any other key, such as
        // the -1 used for file order, sorts by id alone.
        case 0: return std::tie(a.no, a.id) < std::tie(b.no, b.id);
        case 1: return std::make_tuple(lower(a.name), a.id) < std::make_tuple(lower(b.name), b.id);
        case 2: return std::tie(a.code, a.id) < std::tie(b.code, b.id);
        case 3:
            return std::make_tuple(lower(a.name), a.since, a.id) < std::make_tuple(lower(b.name), b.since, b.id);
        default: return a.id < b.id;
        }
    });
    std::vector<long long> ids;
    for (const ModelRow& r : rows)
        ids.push_back(r.id);
    return ids;
}

}  // namespace

// initTestCase fills one People file once, and the tests shown only read it, comparing what the
// file returns with orders worked out from rows_.
class TestPaging : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeFileInPages_data();
    void wholeFileInPages();
    void pagesFromRandomPlaces_data();
    void pagesFromRandomPlaces();
    void nextAndPreviousFromKeyValue();
    void pageQueriesSeekOnTheirIndex();

private:
    std::unique_ptr<StorageFixture> fx_;
    std::unique_ptr<DataContext> ctx_;
    // The model rows, in insertion order, of every record that was stored.
    std::vector<ModelRow> rows_;
    // Each stored buffer by id, so a KeyPosition can be built for any row without reading the file
    // again.
    std::map<long long, RecordBuffer> records_;
};

void TestPaging::initTestCase()
{
    fx_ = std::make_unique<StorageFixture>();
    ctx_ = fx_->newContext();
    FileManager& f = ctx_->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    StorageConnection* c = ctx_->connection(&s);
    // A fixed seed makes the generated rows the same on every run, so a failing order can be
    // reproduced.
    QRandomGenerator rng(4711);
    // The names include letter-case and accent variants of the same word and an empty name, so the
    // case-insensitive key meets many ties that only the record id can break.
    const QStringList names{"adams", "Adams", "ADAMS", "baker", "Brown", "carter", "", "Carter", "zed",
                            "Émile", "émile", "Emile", "ÉMILE", "Zoë", "ZOË", "zoe", "Ångström", "ångström"};
    QVERIFY(c->begin().ok());
    for (int i = 0; i < 400; ++i) {
        f.buffer().clear();
        ModelRow r;
        // Numbers are drawn from 1 to 999999 and may repeat; a repeat makes the insert below fail
        // and the row is left out of the model.
        r.no = rng.bounded(1, 1000000);
        r.name = names[rng.bounded(int(names.size()))];
        // Codes are zero-padded to four digits, so text order equals numeric order; for i = 1,
        // 7919 % 1009 = 856 gives "C0856".
        r.code = QString("C%1").arg(i * 7919 % 1009, 4, 10, QChar('0'));
        // Only three values of since, so rows with the same folded name still tie often on key 3
        // and fall through to id.
        r.since = rng.bounded(3);
        SET_FIELD(f.buffer(), u"PPL:NO", r.no);
        SET_FIELD(f.buffer(), u"PPL:LNAME", r.name);
        SET_FIELD(f.buffer(), u"PPL:CODE", r.code);
        SET_FIELD(f.buffer(), u"PPL:SINCE", r.since);
        RowRef ref;
        if (!c->insert(f.layout(), f.buffer(), &ref).ok())
            continue;  // a repeated random number: the unique key refuses it
        r.id = ref.id;
        rows_.push_back(r);
        records_.emplace(ref.id, f.buffer());
    }
    QVERIFY(c->commit().ok());
    // At least 350 of the 400 attempts must have been stored; more refused inserts than random
    // repeats would explain fails the setup.
    QVERIFY(rows_.size() > 350);
}

void TestPaging::cleanupTestCase()
{
    ctx_.reset();
    fx_.reset();
}

void TestPaging::wholeFileInPages_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("number key") << 0 << 7;
    QTest::newRow("case-insensitive name") << 1 << 30;
    QTest::newRow("case-sensitive code") << 2 << 11;
    QTest::newRow("name and date") << 3 << 1;
    QTest::newRow("file order") << -1 << 50;
}

void TestPaging::wholeFileInPages()
{
    QFETCH(int, key);
    QFETCH(int, pageSize);
    FileManager& f = ctx_->file(u"People");
    const std::vector<long long> expected = modelOrder(rows_, key);
    for (Direction d : {Direction::Forward, Direction::Backward}) {
        std::vector<long long> got;
        std::optional<KeyPosition> from;
        // Each page after the first starts from the last row of the page before, with inclusive
        // false, so no row is read twice.
        for (;;) {
            std::vector<Row> page;
            QVERIFY(f.readPage(key, d, from ? &*from : nullptr, false, pageSize, &page).ok());
            for (const Row& r : page)
                got.push_back(r.ref.id);
            // A short page ends the walk; when the row count is a multiple of pageSize, one more
            // empty page is read, as with pageSize 1 on key 3.
            if (int(page.size()) < pageSize)
                break;
            from = keyPosition(page.back().record, key, page.back().ref.id);
        }
        std::vector<long long> want = expected;
        if (d == Direction::Backward)
            std::reverse(want.begin(), want.end());
        QCOMPARE(got, want);
    }
}

void TestPaging::pagesFromRandomPlaces_data()
{
    QTest::addColumn<int>("key");
    for (int key : {0, 1, 2, 3, -1})
        QTest::addRow("key %d", key) << key;
}

void TestPaging::pagesFromRandomPlaces()
{
    QFETCH(int, key);
    FileManager& f = ctx_->file(u"People");
    const std::vector<long long> order = modelOrder(rows_, key);
    QRandomGenerator rng(key + 10);
    for (int trial = 0; trial < 40; ++trial) {
        const size_t at = rng.bounded(int(order.size()));
        const KeyPosition from = keyPosition(records_.at(order[at]), key, order[at]);
        // Trials 0 to 3 cover all four cases (inclusive forward, exclusive forward, inclusive
        // backward, exclusive backward), and the pattern repeats.
        const bool inclusive = trial % 2 == 0;
        const Direction d = trial % 4 < 2 ? Direction::Forward : Direction::Backward;
        std::vector<Row> page;
        QVERIFY(f.readPage(key, d, &from, inclusive, 12, &page).ok());
        std::vector<long long> want;
        if (d == Direction::Forward) {
            // Forward expectation: up to 12 ids from the start row or the one after it; near the
            // end of the order fewer remain.
            for (size_t i = inclusive ? at : at + 1; i < order.size() && want.size() < 12; ++i)
                want.push_back(order[i]);
        } else {
            // A signed index is used so that at = 0, read exclusively backward, gives -1 and an
            // empty expectation instead of wrapping.
            for (long long i = inclusive ? static_cast<long long>(at) : static_cast<long long>(at) - 1; i >= 0 && want.size() < 12; --i)
                want.push_back(order[size_t(i)]);
        }
        std::vector<long long> got;
        for (const Row& r : page)
            got.push_back(r.ref.id);
        QCOMPARE(got, want);
    }
}

void TestPaging::nextAndPreviousFromKeyValue()
{
    // Placed at "carter": next reads the first carter in any letter case, previous the last record before it.
    FileManager& f = ctx_->file(u"People");
    // Under key 1, every carter in any letter case sits together, and the first of them has the
    // lowest id.
    const std::vector<long long> order = modelOrder(rows_, 1);
    auto firstCarter = std::find_if(order.begin(), order.end(), [&](long long id) {
        return records_.at(id).text(1).compare("carter", Qt::CaseInsensitive) == 0;
    });
    QVERIFY(firstCarter != order.end());
    f.buffer().clear();
    SET_FIELD(f.buffer(), u"PPL:LNAME", "CARTER");
    f.setOrder(1, true);
    QCOMPARE(f.next(), Level::Benign);
    QCOMPARE(f.current().id, *firstCarter);
    QCOMPARE(f.next(), Level::Benign);
    QCOMPARE(f.current().id, *(firstCarter + 1));
    QCOMPARE(f.previous(), Level::Benign);
    QCOMPARE(f.current().id, *firstCarter);
    // "brown" folds to sit just before the carters, so moving back from it reaches the record
    // right before the first carter.
    SET_FIELD(f.buffer(), u"PPL:LNAME", "brown");
    f.setOrder(1, true);
    QCOMPARE(f.previous(), Level::Benign);  // the last Brown: records equal to the value come first going back
    QCOMPARE(f.current().id, *(firstCarter - 1));
}

void TestPaging::pageQueriesSeekOnTheirIndex()
{
    if (test::TestDataDir::serverRun())
        QSKIP("the embedded engine's plans; the server's are checked by tst_pg_engine");
    const RecordLayout& layout = ctx_->file(u"People").layout();
    // Key -1, file order, is checked along with every declared key.
    for (int key = -1; key < layout.keyCount(); ++key) {
        std::vector<QueryPlan> plans;
        QVERIFY(explainPageQueries(fx_->dir.path(), layout, key, true, &plans).ok());
        QVERIFY(!plans.empty());
        for (const QueryPlan& p : plans) {
            const QString& d = p.plan;
            // A query without WHERE reads from one edge of the order; one with WHERE continues
            // from a key position.
            const bool fromEdge = !p.sql.contains(" WHERE ");
            // In an SQLite plan, a temporary B-tree means rows are sorted for the query instead of
            // being read in index order.
            QVERIFY2(!d.contains("TEMP B-TREE"), qPrintable(d + "\n" + p.sql));
            if (fromEdge)
                QVERIFY2(d.contains("INDEX") || d.contains("SCAN PEOPLE.dat") || d.contains("SCAN \"PEOPLE.dat\"") || key < 0,
                         qPrintable(d));
            else
                QVERIFY2(d.startsWith("SEARCH"), qPrintable(d + "\n" + p.sql));
        }
    }
}

QTEST_GUILESS_MAIN(TestPaging)
#include "tst_paging.moc"
