// Sums over a key range taken by the storage: DECIMAL fields exactly in their
// units, REAL money fields as the cents each value was stored as (never a
// binary sum that drifts), only the records of the range, in one seek on the
// key's index; a value that is no amount fails the read and leaves the totals.
#include "platform/record_buffer.h"
#include "platform/sqlite_query_plans.h"
#include "platform/storage_open.h"
#include "tests/support/engine_sql.h"
#include "tests/support/test_data_dir.h"

#include <QTest>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

// Builds the ledger declaration that every test here opens: six fields and two keys, ACCTKEY over
// account then day and NAMEKEY over the account alone, which the tests below treat as
// case-sensitive and case-insensitive respectively.
FileDecl ledgerDecl()
{
    FileDecl d;
    d.label = "Ledger";
    d.prefix = "LED";
    d.diskName = "LEDGER";
    d.fields = {
        {"LED:ACCT", FieldType::String, 10},
        {"LED:DAY", FieldType::Long},
        {"LED:AMOUNT", FieldType::Decimal, 7, 2},
        {"LED:PRICE", FieldType::Real},
        {"LED:UNITS", FieldType::Short},
        {"LED:RATE", FieldType::Decimal, 11, 5},
    };
    d.keys = {
        {"LED:ACCTKEY", "Account/Day Key", {"LED:ACCT", "LED:DAY"}, false, false, false},
        {"LED:NAMEKEY", "Name Key", {"LED:ACCT"}, false, true, false},
    };
    return d;
}

// The enumerators are positional indexes into ledgerDecl's keys and fields, so they must stay in
// the same order as those lists.
enum Key { AcctKey, NameKey };
enum Field { Acct, Day, Amount, Price, Units, Rate };

// Each test builds its own Fixture, so every test starts from an empty data directory holding only
// the ledger table; a failed set-up ends the whole run through qFatal rather than failing one
// test.
struct Fixture {
    TestDataDir dir;
    std::unique_ptr<StorageConnection> c;
    LayoutPtr layout = RecordLayout::make(ledgerDecl());

    Fixture()
    {
        Status s;
        c = openStorage(dir.path(), &s);
        if (!c || !c->createTable(*layout).ok())
            qFatal("cannot set up the database");
    }
    // Fills all six fields of one record; units defaults to 0 and rate to "0". Any refused value
    // or failed insert aborts the run, so a test never sums a partly written file.
    void add(const QString& acct, long long day, const char* amount, double price, int units = 0, const char* rate = "0")
    {
        RecordBuffer r(layout);
        RowRef ref;
        if (!r.setValue(Acct, acct) || !r.setValue(Day, day) || !r.setValue(Amount, QString::fromLatin1(amount))
            || !r.setValue(Price, price) || !r.setValue(Units, units) || !r.setValue(Rate, QString::fromLatin1(rate))
            || !c->insert(*layout, r, &ref).ok())
            qFatal("cannot add a record");
    }
    // The totals as text ("count: amount price units rate"), or "failed".
    QString sum(int key, const std::vector<QVariant>& leading)
    {
        std::vector<Decimal> totals;
        long long records = -1;
        // The totals are asked for in the order Amount, Price, Units, Rate, which is the order
        // they come back in and so the order of the joined string.
        if (!c->sum(*layout, key, leading, {Amount, Price, Units, Rate}, &totals, &records).ok())
            return QStringLiteral("failed");
        QStringList out;
        for (const Decimal& d : totals)
            out << d.toString();
        return QString::number(records) + QStringLiteral(": ") + out.join(u' ');
    }
};

}  // namespace

class TestStorageSums : public QObject {
    Q_OBJECT
private slots:
    void sumsOnlyTheRange();
    void realAmountsCountAsTheirCents_data();
    void realAmountsCountAsTheirCents();
    void aValueThatIsNoAmountFailsTheRead();
    void sumSeeksOnTheKeysIndex();
};

void TestStorageSums::sumsOnlyTheRange()
{
    Fixture f;
    f.add("A", 1, "10.05", 2.5, 3, "0.07250");
    f.add("A", 2, "-0.05", 0.1, -1, "0.00001");
    f.add("A", 2, "99999.99", 0.2, 2);
    f.add("a", 1, "7.00", 7);     // another account on a case-sensitive key
    f.add("AB", 1, "500.00", 5);  // starts with the same letter
    f.add("", 1, "1.00", 1);
    // Only the three "A" records count: amounts 10.05 - 0.05 + 99999.99 = 100009.99, prices 2.5 +
    // 0.1 + 0.2 = 2.80, units 3 - 1 + 2 = 4, rates 0.07250 + 0.00001 + 0 = 0.07251. The records
    // "a", "AB" and "" fall outside the range.
    QCOMPARE(f.sum(AcctKey, {"A"}), QStringLiteral("3: 100009.99 2.80 4 0.07251"));
    // Two leading components narrow the range to day 2 of "A": -0.05 + 99999.99 = 99999.94, 0.1 +
    // 0.2 = 0.30, -1 + 2 = 1, and 0.00001 + 0 = 0.00001.
    QCOMPARE(f.sum(AcctKey, {"A", 2LL}), QStringLiteral("2: 99999.94 0.30 1 0.00001"));
    // An empty range gives a count of 0 and zero totals, still shown at each field's places: two
    // for REAL, five for DECIMAL 11 5 and none for SHORT.
    QCOMPARE(f.sum(AcctKey, {"none"}), QStringLiteral("0: 0.00 0.00 0 0.00000"));
    // The empty account is a key value of its own and matches only the record added with "".
    QCOMPARE(f.sum(AcctKey, {""}), QStringLiteral("1: 1.00 1.00 0 0.00000"));
    // A case-insensitive key's range takes every spelling.
    QCOMPARE(f.sum(NameKey, {"a"}), QStringLiteral("4: 100016.99 9.80 4 0.07251"));
    // No range at all is refused, not a sum of the whole file.
    QCOMPARE(f.sum(AcctKey, {}), QStringLiteral("failed"));
}

// Each row stores its prices as REAL values under account "R" and gives the expected total at two
// places.
void TestStorageSums::realAmountsCountAsTheirCents_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QString>("total");
    // One hundred doubles of 0.10 summed in binary do not come to exactly 10.0, whereas 100 values
    // of 10 cents each give 1000 cents.
    QTest::newRow("a hundred times 0.10: a binary sum drifts") << QList<double>(100, 0.10) << "10.00";
    QTest::newRow("a half cent typed: 1.005 counts as 1.01") << QList<double>{1.005} << "1.01";
    QTest::newRow("binary just below the half: 1.115 counts as 1.12") << QList<double>{1.115, 1.115} << "2.24";
    // -1.005 counts as -1.01 and -0.125 as -0.13, so the total is -1.14.
    QTest::newRow("negative half cents round away from zero") << QList<double>{-1.005, -0.125} << "-1.14";
    // Each 0.004 counts as 0.00, so the total is 0.00 and not the 0.01 that rounding the sum 0.012
    // would give.
    QTest::newRow("each value rounds before the sum") << QList<double>{0.004, 0.004, 0.004} << "0.00";
    // 99999999999.99 + 0.01 = 100000000000.00, and adding 1e12 gives 1100000000000.00.
    QTest::newRow("large amounts") << QList<double>{99999999999.99, 0.01, 1e12} << "1100000000000.00";
}

// Checks the storage sum twice: against the expected text, and against byTheRule, the sum of each
// price rounded to cents on its own.
void TestStorageSums::realAmountsCountAsTheirCents()
{
    QFETCH(QList<double>, prices);
    QFETCH(QString, total);
    Fixture f;
    Decimal byTheRule = Decimal::fromUnits(0, 2);
    for (double p : prices) {
        f.add("R", 1, "0", p);
        byTheRule += *Decimal::fromDouble(p, 2);  // how a stored amount is read back
    }
    std::vector<Decimal> totals;
    // A null count pointer is passed; only the totals are wanted.
    QVERIFY(f.c->sum(*f.layout, AcctKey, {"R"}, {Price}, &totals, nullptr).ok());
    QCOMPARE(totals.size(), size_t(1));
    QCOMPARE(totals[0].toString(), total);
    QCOMPARE(totals[0], byTheRule);
}

void TestStorageSums::aValueThatIsNoAmountFailsTheRead()
{
    Fixture f;
    f.add("A", 1, "1.00", 1);
    f.add("A", 2, "2.00", 2);
    // Two spellings of one update are given to execRaw, each putting infinity into day 2's price.
    QVERIFY(test::execRaw(*f.c, "UPDATE \"LEDGER.dat\" SET \"PRICE\" = 9e999 WHERE \"DAY\" = 2",  // infinity
                          "UPDATE \"LEDGER.dat\" SET \"PRICE\" = 'Infinity' WHERE \"DAY\" = 2")
                .ok());
    // The totals and the count are preset to 42 so the test can see that a failed sum leaves them
    // untouched.
    std::vector<Decimal> totals{Decimal::fromInt(42)};
    long long records = 42;
    QVERIFY(!f.c->sum(*f.layout, AcctKey, {"A"}, {Amount, Price}, &totals, &records).ok());
    QCOMPARE(totals.size(), size_t(1));  // left as they were
    QCOMPARE(totals[0], Decimal::fromInt(42));
    QCOMPARE(records, 42LL);
    // The other fields of the range still sum.
    QVERIFY(f.c->sum(*f.layout, AcctKey, {"A"}, {Amount}, &totals, &records).ok());
    QCOMPARE(totals[0].toString(), QStringLiteral("3.00"));
}

void TestStorageSums::sumSeeksOnTheKeysIndex()
{
    Fixture f;
    if (test::onServer(*f.c))
        QSKIP("the embedded engine's plans; the server's are checked by tst_pg_engine");
    // The 200 records are spread over 20 account values through i % 20.
    for (int i = 0; i < 200; ++i)
        f.add(QString::number(i % 20), i, "1.00", 0.5);
    // The cases cover ACCTKEY with one and with two leading components, and NAMEKEY with one.
    for (auto [key, leading] : {std::pair{AcctKey, 1}, std::pair{AcctKey, 2}, std::pair{NameKey, 1}}) {
        QueryPlan plan;
        QVERIFY(explainSum(f.dir.path(), *f.layout, key, leading, {Amount, Price}, true, &plan).ok());
        const QString index = key == AcctKey ? "LEDGER.dat$ACCTKEY" : "LEDGER.dat$NAMEKEY";
        // In SQLite's query plan, "SEARCH" means a lookup through an index rather than a
        // full-table "SCAN". On failure, the message shows both the plan and its SQL.
        QVERIFY2(plan.plan.startsWith("SEARCH") && plan.plan.contains(index), qPrintable(plan.plan + "\n" + plan.sql));
    }
}

QTEST_GUILESS_MAIN(TestStorageSums)
#include "tst_storage_sums.moc"
