#include "platform/decimal.h"

#include <QTest>

using corvell::Decimal;

class TestDecimal : public QObject {
    Q_OBJECT
private slots:
    void parseAndPrint_data();
    void parseAndPrint();
    void rejectsText_data();
    void rejectsText();
    void roundsHalfAwayFromZero_data();
    void roundsHalfAwayFromZero();
    void fits_data();
    void fits();
    void arithmeticIsExact();
    void division_data();
    void division();
    void fromDouble_data();
    void fromDouble();
    void ordering();
};

void TestDecimal::parseAndPrint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("integer") << "42" << "42";
    QTest::newRow("negative") << "-1234.5" << "-1234.5";
    QTest::newRow("leading point") << ".25" << "0.25";
    QTest::newRow("blanks") << "  7.10 " << "7.10";
    QTest::newRow("plus") << "+3" << "3";
    QTest::newRow("negative fraction") << "-0.05" << "-0.05";
}

void TestDecimal::parseAndPrint()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    auto d = Decimal::parse(text);
    QVERIFY(d);
    QCOMPARE(d->toString(), printed);
}

void TestDecimal::rejectsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("sign only") << "-";
    QTest::newRow("point only") << ".";
    QTest::newRow("letters") << "12a";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("inner blank") << "1 2";
}

void TestDecimal::rejectsText()
{
    QFETCH(QString, text);
    QVERIFY(!Decimal::parse(text));
}

void TestDecimal::roundsHalfAwayFromZero_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up") << "2.675" << 2 << "2.68";
    QTest::newRow("half negative") << "-2.675" << 2 << "-2.68";
    QTest::newRow("below half") << "1.2349" << 2 << "1.23";
    QTest::newRow("to integer") << "0.5" << 0 << "1";
    QTest::newRow("negative to integer") << "-0.5" << 0 << "-1";
    QTest::newRow("widen") << "3.1" << 3 << "3.100";
    QTest::newRow("rate") << "0.0825" << 2 << "0.08";
}

void TestDecimal::roundsHalfAwayFromZero()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::parse(value)->rounded(places).toString(), expected);
}

void TestDecimal::fits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("fits");
    QTest::newRow("7,2 largest") << "99999.99" << 7 << 2 << true;
    QTest::newRow("7,2 smallest") << "-99999.99" << 7 << 2 << true;
    QTest::newRow("7,2 rounds over") << "99999.995" << 7 << 2 << false;
    QTest::newRow("7,2 too large") << "100000" << 7 << 2 << false;
    QTest::newRow("1,0 nine") << "9" << 1 << 0 << true;
    QTest::newRow("1,0 ten") << "10" << 1 << 0 << false;
    QTest::newRow("11,5 rate") << "999999.99999" << 11 << 5 << true;
}

void TestDecimal::fits()
{
    QFETCH(QString, value);
    QFETCH(int, digits);
    QFETCH(int, places);
    QFETCH(bool, fits);
    QCOMPARE(Decimal::parse(value)->fits(digits, places), fits);
}

void TestDecimal::arithmeticIsExact()
{
    // Ten times 0.10 is exactly 1, where binary floating point is not.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum += *Decimal::parse("0.10");
    QCOMPARE(sum, Decimal::fromInt(1));
    QCOMPARE((*Decimal::parse("19.99") * Decimal::fromInt(3)).toString(), QString("59.97"));
    QCOMPARE((*Decimal::parse("12.34") * *Decimal::parse("0.08250")).rounded(2).toString(), QString("1.02"));
    QCOMPARE((*Decimal::parse("1.00") - *Decimal::parse("1.5")).toString(), QString("-0.50"));
    QCOMPARE(Decimal::fromUnits(123456, 2).unitsAt(1), 12346LL);
}

void TestDecimal::division_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("third") << "1" << "3" << 4 << "0.3333";
    QTest::newRow("two thirds") << "2" << "3" << 2 << "0.67";
    QTest::newRow("negative half") << "-1" << "8" << 2 << "-0.13";
    QTest::newRow("scaled divisor") << "10.00" << "0.25" << 0 << "40";
}

void TestDecimal::division()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    auto q = Decimal::parse(a)->divided(*Decimal::parse(b), scale);
    QVERIFY(q);
    QCOMPARE(q->toString(), expected);
    QVERIFY(!Decimal::parse(a)->divided(Decimal(), scale));
}

void TestDecimal::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::newRow("money") << 2.675 << 2 << "2.68";
    QTest::newRow("tenth") << 0.1 << 2 << "0.10";
    QTest::newRow("negative") << -1234.5 << 2 << "-1234.50";
    QTest::newRow("tiny") << 1e-9 << 2 << "0.00";
}

void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromDouble(value, places)->toString(), expected);
    QVERIFY(!Decimal::fromDouble(qQNaN(), 2));
    QVERIFY(!Decimal::fromDouble(1e30, 2));
}

void TestDecimal::ordering()
{
    QVERIFY(*Decimal::parse("1.5") < *Decimal::parse("1.50001"));
    QVERIFY(*Decimal::parse("-2") < *Decimal::parse("-1.99"));
    QCOMPARE(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
}

QTEST_APPLESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
