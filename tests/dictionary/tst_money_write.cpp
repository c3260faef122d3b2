// The money rule over real record fields: rounding half away from zero once to
// the field's places (DECIMAL and REAL alike), the range of a field, and a
// refused amount that stores nothing and names its field.
#include "dictionary/money.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/support/scripted_presenter.h"

#include <QTest>

using namespace corvell;

namespace {

// Three fields: PRICE is DECIMAL(7,2), TOTAL is REAL with no digits or places given, and RATE is
// DECIMAL(11,5).
LayoutPtr moneyLayout()
{
    FileDecl d;
    d.label = "Amounts";
    d.prefix = "AMT";
    d.fields = {
        {"AMT:PRICE", FieldType::Decimal, 7, 2},
        {"AMT:TOTAL", FieldType::Real},
        {"AMT:RATE", FieldType::Decimal, 11, 5},
    };
    return RecordLayout::make(d);
}

Decimal dec(const char* text) { return *Decimal::parse(text); }

}  // namespace


class TestMoneyWrite : public QObject {
    Q_OBJECT
private slots:
    void storedRounded_data();
    void storedRounded();
    void refusedAmountStoresNothing();
    void rangeOfAField();
};

void TestMoneyWrite::storedRounded_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("decimal half up") << "AMT:PRICE" << "1.645" << "1.65";
    QTest::newRow("decimal half away from zero, negative") << "AMT:PRICE" << "-1.645" << "-1.65";
    QTest::newRow("decimal below half") << "AMT:PRICE" << "1.6449" << "1.64";
    QTest::newRow("real rounded to cents") << "AMT:TOTAL" << "21.654999" << "21.65";
    QTest::newRow("real half away from zero") << "AMT:TOTAL" << "0.125" << "0.13";
    // The double nearest 1.005 lies just below it, so this row expects the decimal to be rounded
    // before any conversion to double.
    QTest::newRow("an exact half the double of 1.005 would miss") << "AMT:TOTAL" << "1.005" << "1.01";
    QTest::newRow("rate keeps five places") << "AMT:RATE" << "0.082504" << "0.08250";
}

void TestMoneyWrite::storedRounded()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    // Each row starts from a fresh buffer, so no earlier row's value is left in any field.
    RecordBuffer r(moneyLayout());
    // Write gathers the set calls and stores them only on commit, which returns true when every
    // amount fits.
    QVERIFY(money::Write(r).set(field, *Decimal::parse(value)).commit());
    QCOMPARE(money::amount(r, field).toString(), stored);
    // The REAL field holds exactly the double parsed from the rounded text, for example 21.65 and
    // not 21.654999.
    if (field == u"AMT:TOTAL")  // the nearest double of the rounded amount
        QCOMPARE(r.real(r.layout().fieldIndex(field)), stored.toDouble());
}

void TestMoneyWrite::refusedAmountStoresNothing()
{
    ErrorReporter reporter;
    auto presenter = std::make_shared<test::ScriptedPresenter>();
    reporter.setPresenter(presenter);
    // The sink passes refusals on to the reporter, whose scripted presenter records each message
    // number and its text.
    ContextReporter sink(reporter);
    RecordBuffer r(moneyLayout());
    // Seeds both fields with 10.00 so a refused commit can be seen to leave them as they were.
    QVERIFY(money::Write(r).set(u"AMT:PRICE", dec("10.00")).set(u"AMT:TOTAL", dec("10.00")).commit());
    // 99999.995 rounds to 100000.00: one digit too many for DECIMAL(7,2).
    QVERIFY(!money::Write(r).set(u"AMT:TOTAL", dec("5.00")).set(u"AMT:PRICE", dec("99999.995")).commit(sink));
    // TOTAL is set before the refused PRICE in the chain, yet neither field changes.
    QCOMPARE(money::amount(r, u"AMT:PRICE").toString(), QStringLiteral("10.00"));
    QCOMPARE(money::amount(r, u"AMT:TOTAL").toString(), QStringLiteral("10.00"));  // all or none
    // Exactly one message, number 18, is raised for the one refused field.
    QCOMPARE(presenter->numbers(), (QList<int>{18}));
    const QString text = presenter->messages().front().text;
    QVERIFY2(text.contains("AMT:PRICE") && text.contains("-99999.99 to 99999.99"), qPrintable(text));
    // An overflowed amount is refused as well.
    Decimal huge = dec("99999999999999999999");
    // Three squarings take 10^20 to 10^160, past what a Decimal can hold, so its overflow flag is
    // set.
    for (int i = 0; i < 3; ++i)
        huge = huge * huge;
    QVERIFY(huge.overflowed());
    // store writes a single field at once and refuses the overflowed amount without changing
    // TOTAL.
    QVERIFY(!money::store(r, u"AMT:TOTAL", huge, sink));
    QCOMPARE(money::amount(r, u"AMT:TOTAL").toString(), QStringLiteral("10.00"));
    // The largest amount that fits is stored.
    QVERIFY(money::store(r, u"AMT:PRICE", dec("-99999.994"), sink));
    QCOMPARE(money::amount(r, u"AMT:PRICE").toString(), QStringLiteral("-99999.99"));
}

void TestMoneyWrite::rangeOfAField()
{
    const LayoutPtr l = moneyLayout();
    // Seven digits with two places leave five digits before the point.
    QCOMPARE(money::rangeText(l->field(l->fieldIndex(u"AMT:PRICE"))), QStringLiteral("-99999.99 to 99999.99"));
    // Eleven digits with five places leave six digits before the point.
    QCOMPARE(money::rangeText(l->field(l->fieldIndex(u"AMT:RATE"))), QStringLiteral("-999999.99999 to 999999.99999"));
    // A REAL field takes fifteen digits in all, here thirteen before the point plus cents, but not
    // sixteen.
    QVERIFY(money::fits(l->field(l->fieldIndex(u"AMT:TOTAL")), dec("9999999999999.99")));
    QVERIFY(!money::fits(l->field(l->fieldIndex(u"AMT:TOTAL")), dec("99999999999999.99")));
}

QTEST_MAIN(TestMoneyWrite)
#include "tst_money_write.moc"
