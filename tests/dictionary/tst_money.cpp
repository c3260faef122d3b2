// The one money rule: cents rounded half away from zero, REAL fields holding
// the nearest double of the cents, and amounts that do not fit refused by name.
#include "dictionary/money.h"

#include <QTest>

using namespace corvell;

namespace {
// Dereferences the parse result without checking it, so callers pass only literals known to parse.
Decimal dec(const char* text) { return *Decimal::parse(text); }
}  // namespace

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void centsRoundHalfAwayFromZero_data();
    void centsRoundHalfAwayFromZero();
    void realFieldsHoldTheCents();
    void fitsSevenDigits_data();
    void fitsSevenDigits();
    void misfitNamesTheAmount();
};

void TestMoney::centsRoundHalfAwayFromZero_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("cents");
    // 1.005 is an exact half between 1.00 and 1.01 as a decimal, so it rounds up to 1.01.
    QTest::newRow("1.005 up") << "1.005" << "1.01";
    QTest::newRow("1.004 down") << "1.004" << "1.00";
    // A negative half rounds away from zero, to -1.01 rather than -1.00.
    QTest::newRow("-1.005 away from zero") << "-1.005" << "-1.01";
    QTest::newRow("2.675 (2.67 in binary)") << "2.675" << "2.68";
    QTest::newRow("whole") << "7" << "7.00";
    // A six-place product with trailing zeros still comes back with exactly two places.
    QTest::newRow("tax product") << "4.350000" << "4.35";
}

void TestMoney::centsRoundHalfAwayFromZero()
{
    QFETCH(QString, amount);
    QFETCH(QString, cents);
    QCOMPARE(money::cents(*Decimal::parse(amount)).toString(), cents);
}

void TestMoney::realFieldsHoldTheCents()
{
    // Cents stored in a double read back as the same cents, also after many of them.
    for (long long units : {1LL, 10LL, 29LL, 1005LL, 9999999LL, -335LL, 123456789012345LL}) {
        // fromUnits(units, 2) counts hundredths, so 1005 becomes 10.05 and -335 becomes -3.35.
        const Decimal d = Decimal::fromUnits(units, 2);
        // Converting to a double and back must give the same decimal, even at 123456789012345
        // hundredths.
        QCOMPARE(money::fromReal(money::toReal(d)), d);
    }
    QCOMPARE(money::toReal(dec("0.1")), 0.1);
    // 0.1 + 0.2 as a double lands just above 0.3, and fromReal rounds it back to 0.30.
    QCOMPARE(money::fromReal(0.1 + 0.2).toString(), QStringLiteral("0.30"));
    // A NaN read from a REAL field comes back as zero.
    QVERIFY(money::fromReal(std::numeric_limits<double>::quiet_NaN()).isZero());
}

void TestMoney::fitsSevenDigits_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("fits");
    QTest::newRow("largest") << "99999.99" << true;
    QTest::newRow("most negative") << "-99999.99" << true;
    // 99999.995 rounds half away to 100000.00, which needs eight digits, so fits judges the
    // rounded cents.
    QTest::newRow("rounds over") << "99999.995" << false;
    QTest::newRow("one more") << "100000.00" << false;
    // 12.345 rounds to 12.35, which fits in seven digits.
    QTest::newRow("three places that round in") << "12.345" << true;
}

void TestMoney::fitsSevenDigits()
{
    QFETCH(QString, amount);
    QFETCH(bool, fits);
    QCOMPARE(money::fits(*Decimal::parse(amount), 7), fits);
}

void TestMoney::misfitNamesTheAmount()
{
    // The text must give the field name, the amount at two places and, for seven digits, the
    // largest amount that fits.
    const QString m = money::Misfit{QStringLiteral("Extended"), dec("120000"), 7}.text();
    QVERIFY2(m.contains(QLatin1String("Extended 120000.00")), qPrintable(m));
    QVERIFY2(m.contains(QLatin1String("99999.99")), qPrintable(m));
}

QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
