/*
 * Exercises Decimal through Qt Test data-driven slots, each _data function filling rows that its
 * matching slot fetches and checks. The cases cover parsing and printing, rounding half away from
 * zero, fits checks against a digit count and places, exact sums and products, division at a
 * chosen scale, conversion from double, ordering across scales and overflow. A value keeps the
 * scale it was given and holds up to 38 digits and 18 places. A result past 38 digits becomes an
 * overflowed value that keeps its sign, prints as "#" or "-#" through the shown helper and stays
 * overflowed through later arithmetic. parse, divided and fromDouble return an empty result on
 * failure.
 */
#include "platform/decimal.h"

#include <QTest>

#include <limits>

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
    void overflowIsCarried_data();
    void overflowIsCarried();
    void overflowedValue();
};

namespace {

const QString k36Nines(36, u'9');  // the most digits parse() takes

// The result as text, "#" and "-#" for an overflowed value.
QString shown(const Decimal& d)
{
    // An overflowed value has no digits to print, so only its sign is shown, taken from
    // isNegative.
    if (d.overflowed())
        return d.isNegative() ? "-#" : "#";
    return d.toString();
}

}  // namespace

void TestDecimal::parseAndPrint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("integer") << "42" << "42";
    QTest::newRow("negative") << "-1234.5" << "-1234.5";
    QTest::newRow("leading point") << ".25" << "0.25";
    // Outer blanks are dropped but the trailing zero stays, so the scale of the text is kept.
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
    // Blanks are taken only around the number, so one between digits is refused.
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
    // Half away from zero: -0.5 becomes -1, the mirror of 0.5 becoming 1.
    QTest::newRow("negative to integer") << "-0.5" << 0 << "-1";
    QTest::newRow("widen") << "3.1" << 3 << "3.100";
    // The third place, 2, is below half, so 0.0825 rounds down to 0.08.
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
    // Rounding happens before the check: 99999.995 becomes 100000.00, eight digits for a
    // seven-digit field.
    QTest::newRow("7,2 rounds over") << "99999.995" << 7 << 2 << false;
    QTest::newRow("7,2 too large") << "100000" << 7 << 2 << false;
    QTest::newRow("1,0 nine") << "9" << 1 << 0 << true;
    QTest::newRow("1,0 ten") << "10" << 1 << 0 << false;
    QTest::newRow("11,5 rate") << "999999.99999" << 11 << 5 << true;
    // Scaled to five places this needs 39 digits: it once wrapped to 0.88544 and fitted.
    QTest::newRow("11,5 overflows when scaled") << "3402823669209384634633746074317683" << 11 << 5 << false;
    // 36 integer digits plus 3 places need 39 digits, one more than the 38 asked for; with 2
    // places they need exactly 38.
    QTest::newRow("36 digits, 3 places") << k36Nines << 38 << 3 << false;
    QTest::newRow("36 digits, 2 places, 38 digits") << k36Nines << 38 << 2 << true;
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
    // Ten additions of 0.10 give 1.00, which compares equal to the integer 1 despite the different
    // scale.
    QCOMPARE(sum, Decimal::fromInt(1));
    QCOMPARE((*Decimal::parse("19.99") * Decimal::fromInt(3)).toString(), QString("59.97"));
    // The product keeps every place of both factors, 1.0180500, and the third place, 8, rounds it
    // up to 1.02.
    QCOMPARE((*Decimal::parse("12.34") * *Decimal::parse("0.08250")).rounded(2).toString(), QString("1.02"));
    // A difference takes the larger scale of its operands, so 1.00 minus 1.5 prints two places.
    QCOMPARE((*Decimal::parse("1.00") - *Decimal::parse("1.5")).toString(), QString("-0.50"));
    // 1234.56 at one place is 1234.6, half away from zero, which is 12346 units of a tenth.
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
    // The exact quotient -0.125 rounds away from zero to -0.13.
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
    // A zero divisor gives an empty result rather than a value.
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
    // Rounded once, from the shortest text: never first to some places and then again.
    QTest::newRow("just under a half cent") << 123.214999999996 << 2 << "123.21";
    QTest::newRow("just under a whole") << 0.9999999996 << 0 << "1";
    // -1: the double exactly as its shortest text.
    QTest::newRow("exact") << 123.214999999996 << -1 << "123.214999999996";
    QTest::newRow("exact under one") << 0.9999999996 << -1 << "0.9999999996";
    QTest::newRow("exact sum") << 0.1 + 0.2 << -1 << "0.30000000000000004";
    // Exact conversion keeps at most 18 places, so 1e-20 prints as eighteen zeros after the point.
    QTest::newRow("exact beyond the kept places") << 1e-20 << -1 << "0.000000000000000000";
}

void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE((places < 0 ? Decimal::fromDouble(value) : Decimal::fromDouble(value, places))->toString(), expected);
    // NaN and infinity give an empty result.
    QVERIFY(!Decimal::fromDouble(qQNaN(), 2));
    QVERIFY(!Decimal::fromDouble(qInf()));
    QVERIFY(!Decimal::fromDouble(1e30, 2));
}

void TestDecimal::ordering()
{
    QVERIFY(*Decimal::parse("1.5") < *Decimal::parse("1.50001"));
    QVERIFY(*Decimal::parse("-2") < *Decimal::parse("-1.99"));
    // Equality ignores trailing zeros: 1.50 and 1.5 are the same value.
    QCOMPARE(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
    // Far apart in scale: bringing the large one to 18 places needs 54 digits.
    const Decimal huge = *Decimal::parse(k36Nines);
    const Decimal tiny = *Decimal::parse("0.000000000000000001");
    QVERIFY(huge > tiny);
    QVERIFY(-huge < tiny);
    QVERIFY(tiny < huge);
    QVERIFY(tiny > -huge);
}

void TestDecimal::overflowIsCarried_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");  // + - * /n (quotient at n places) rn (rounded to n places)
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");  // "#" and "-#": overflowed with that sign
    const QString tiny("0.001");
    // 34 integer digits at five places need 39 digits, one past the 38 held, so rounding
    // overflows.
    QTest::newRow("rounded up in scale") << "3402823669209384634633746074317683" << "r5" << "" << "#";
    QTest::newRow("negative rounded up in scale") << "-3402823669209384634633746074317683" << "r5" << "" << "-#";
    // 36 digits at two places need exactly 38, so the value is still held.
    QTest::newRow("38 digits still held") << k36Nines << "r2" << "" << k36Nines + ".00";
    // Adding 0.001 brings the sum to three places, 39 digits, so it overflows.
    QTest::newRow("sum at a finer scale") << k36Nines << "+" << tiny << "#";
    QTest::newRow("difference at a finer scale") << "-" + k36Nines << "-" << tiny << "-#";
    QTest::newRow("product") << k36Nines << "*" << "1000" << "#";
    QTest::newRow("negative product") << k36Nines << "*" << "-" + k36Nines << "-#";
    // The exact product 0.0000000000000000005 needs 19 places, beyond the 18 kept, so it rounds
    // half away from zero up to one unit at 18 places.
    QTest::newRow("product past the scale limit") << "0.000000000000000001" << "*" << "0.5" << "0.000000000000000001";
    QTest::newRow("quotient") << k36Nines << "/2" << tiny << "#";
    QTest::newRow("negative quotient") << k36Nines << "/2" << "-" + tiny << "-#";
    QTest::newRow("quotient by a huge divisor") << "0.000000000000000001" << "/0" << k36Nines << "0";
    // 1 over 36 nines is about 1e-36, far below the 0.005 needed to round up at two places.
    QTest::newRow("quotient below half a unit") << "1" << "/2" << k36Nines << "0.00";
}

void TestDecimal::overflowIsCarried()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    const Decimal x = *Decimal::parse(a);
    const Decimal y = b.isEmpty() ? Decimal() : *Decimal::parse(b);
    // The places follow the operator letter; for +, - and * the rest is empty and n is 0, unused.
    const int n = op.mid(1).toInt();
    Decimal r;
    if (op == "+")
        r = x + y;
    else if (op == "-")
        r = x - y;
    else if (op == "*")
        r = x * y;
    else if (op.startsWith(u'/'))
        r = *x.divided(y, n);
    else
        r = x.rounded(n);
    QCOMPARE(shown(r), expected);
    if (!r.overflowed())
        return;
    // Whatever is computed from an overflowed value stays overflowed and fits nothing.
    const Decimal one = Decimal::fromInt(1);
    QVERIFY(!r.fits(38, 0));
    QCOMPARE(shown(r + one), expected);
    // Subtracting from one negates, so the sign of the overflow flips.
    QCOMPARE(shown(one - r), expected == "#" ? QString("-#") : QString("#"));
    // Even a zero factor leaves the product overflowed, and the test expects the positive sign
    // whatever the sign of r.
    QCOMPARE(shown(r * Decimal()), QString("#"));
    QCOMPARE(shown(*r.divided(one, 2)), expected);
    QCOMPARE(shown(r.rounded(0)), expected);
    // A zero divisor still gives an empty result when the dividend is overflowed.
    QVERIFY(!r.divided(Decimal(), 2));
}

void TestDecimal::overflowedValue()
{
    QVERIFY(!Decimal::parse(k36Nines + "0"));  // 37 digits: refused as text already
    const Decimal big = *Decimal::parse(k36Nines) * Decimal::fromInt(1000);  // 39 digits
    QVERIFY(big.overflowed());
    const Decimal down = -big;
    QVERIFY(!big.isZero());
    QVERIFY(down.isNegative());
    QCOMPARE(big.toString(), QString("#"));
    QVERIFY(qIsInf(big.toDouble()) && big.toDouble() > 0);
    QVERIFY(qIsInf(down.toDouble()) && down.toDouble() < 0);
    QCOMPARE(big.toLongLong(), std::numeric_limits<long long>::max());
    QCOMPARE(down.unitsAt(2), std::numeric_limits<long long>::min());
    // Ordered beyond every value on its side, equal to another overflow of that side.
    const Decimal largest = *Decimal::parse(k36Nines);
    QVERIFY(big > largest && down < -largest);
    QVERIFY(down < big);
    // The square of 36 nines needs 72 digits; overflows of one sign compare equal, whatever their
    // size.
    QCOMPARE(big, largest * largest);
    QVERIFY(big != down);
    // 38 digits are held; two of them side by side are not.
    const Decimal wide = largest.rounded(2);
    QVERIFY(!wide.overflowed());
    // Two 38-digit values sum to 39 digits, one past what is held.
    QCOMPARE(shown(wide + wide), QString("#"));
    QCOMPARE(shown(-wide - wide), QString("-#"));
    // The difference keeps the two places of its operands.
    QCOMPARE(shown(wide - wide), QString("0.00"));
    // Beyond a long long, conversions give the nearest one rather than wrapping.
    QCOMPARE(largest.toLongLong(), std::numeric_limits<long long>::max());
    QCOMPARE((-largest).unitsAt(0), std::numeric_limits<long long>::min());
}

QTEST_APPLESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
