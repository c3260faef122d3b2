// The invoice's amounts: a line's extended amount and taxes with the two
// boxes, the invoice's totals, balance and change due, the fee defaults, sums
// over every stored line and payment, and amounts that do not fit refused.
#include "tests/sales/sales_scene.h"

#include "dictionary/money.h"
#include "framework/core/context_reporter.h"
#include "platform/sqlite_connection.h"
#include "sales/invoice_calculations.h"
#include "tests/support/faulty_connection.h"

using namespace corvell;
using namespace corvell::test;

namespace {

// Every text given here is a well-formed number literal, so the parse result is dereferenced
// without a check.
Decimal dec(const QString& text) { return *Decimal::parse(text); }

// Fees default to zero, so the line-tax cases need only the two rates; the fee defaults matter
// only in feeDefaultsOnlyForZeroFees, which passes 2.50 and 7.25.
CompanyTerms terms(const char* rate1, const char* rate2, double env = 0, double shop = 0)
{
    CompanyTerms t;
    t.taxRate1 = *Decimal::parse(rate1);
    t.taxRate2 = *Decimal::parse(rate2);
    t.environmentFees = env;
    t.shopFees = shop;
    return t;
}

// A data context of its own over the scene's files, as a window would have.
struct Data {
    // Opens the InvItem and Payments relations so their files can be handed to the sum functions;
    // the status of each open is discarded.
    explicit Data(SalesScene& s) : sink(s.reporter), data(s.catalog, s.dir.path(), sink)
    {
        (void)data.relation(QStringLiteral("InvItem")).open();
        (void)data.relation(QStringLiteral("Payments")).open();
    }
    // Declared before data, so it is built first: members are built in declaration order, and data
    // is given this sink in the initializer list.
    ContextReporter sink;
    DataContext data;
};

}  // namespace

// Each slot is one Qt Test case run by QTEST_MAIN; a slot ending in _data supplies the rows for
// the slot of the same name.
class TestInvoiceCalculations : public QObject {
    Q_OBJECT
private slots:
    void lineAmounts_data();
    void lineAmounts();
    void boxesFollowAndOpeningReprices();
    void totals_data();
    void totals();
    void feeDefaultsOnlyForZeroFees();
    void sumsOverEveryStoredRecord();
    void centsNeverDrift();
    void failedSumReadGivesNothing();
    void amountsThatDoNotFitAreRefused();
};

void TestInvoiceCalculations::lineAmounts_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate1");
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<bool>("noTax1");
    QTest::addColumn<bool>("noTax2");
    QTest::addColumn<QString>("extended");
    QTest::addColumn<QString>("tax1");
    QTest::addColumn<QString>("tax2");
    // 3 x 20.00 = 60.00, and 60.00 x 0.0725 = 4.35 exactly; a rate of 0 gives 0.00.
    QTest::newRow("3 x 20.00 at 0.0725") << 3 << "20.00" << "0.0725" << "0" << false << false << "60.00" << "4.35" << "0.00";
    // A negative quantity carries its sign through: -2 x 10.00 = -20.00, then x 0.06 = -1.20 and x
    // 0.01 = -0.20.
    QTest::newRow("return of -2") << -2 << "10.00" << "0.06" << "0.01" << false << false << "-20.00" << "-1.20" << "-0.20";
    // With box 1 checked, tax 1 keeps the 9.99 set before repricing, while tax 2 is 10.00 x 0.05 =
    // 0.50.
    QTest::newRow("box 1 keeps tax 1") << 2 << "5.00" << "0.10" << "0.05" << true << false << "10.00" << "9.99" << "0.50";
    QTest::newRow("box 2 keeps tax 2") << 2 << "5.00" << "0.10" << "0.05" << false << true << "10.00" << "1.00" << "9.99";
    // 0.50 x 0.07 = 0.035, which rounds to 0.04; the next row's -0.035 gives -0.04, so rounding is
    // away from zero rather than upward.
    QTest::newRow("half cent rounds away from zero") << 1 << "0.50" << "0.07" << "0" << false << false << "0.50" << "0.04" << "0.00";
    QTest::newRow("negative half cent") << -1 << "0.50" << "0.07" << "0" << false << false << "-0.50" << "-0.04" << "0.00";
    QTest::newRow("nothing sold") << 0 << "12.34" << "0.0725" << "0" << false << false << "0.00" << "0.00" << "0.00";
}

void TestInvoiceCalculations::lineAmounts()
{
    QFETCH(int, quantity);
    QFETCH(QString, price);
    QFETCH(QString, rate1);
    QFETCH(QString, rate2);
    QFETCH(bool, noTax1);
    QFETCH(bool, noTax2);
    QFETCH(QString, extended);
    QFETCH(QString, tax1);
    QFETCH(QString, tax2);
    LineAmounts line;
    line.quantity = quantity;
    line.price = dec(price);
    // An unchecked box must overwrite this 9.99, so a stale tax shows up as a mismatch.
    line.tax1 = line.tax2 = dec("9.99");  // what a checked box leaves alone
    line.noTax1 = noTax1;
    line.noTax2 = noTax2;
    repriceLine(line, terms(qPrintable(rate1), qPrintable(rate2)));
    QCOMPARE(line.extended.toString(), extended);
    QCOMPARE(line.tax1.toString(2), tax1);
    QCOMPARE(line.tax2.toString(2), tax2);
}

void TestInvoiceCalculations::boxesFollowAndOpeningReprices()
{
    const CompanyTerms t = terms("0.06", "0.02");
    LineAmounts line;
    line.quantity = 2;
    line.price = dec("10.00");
    // 2 x 10.00 x 0.06 = 1.20.
    repriceLine(line, t);
    QCOMPARE(line.tax1.toString(), QStringLiteral("1.20"));

    line.noTax1 = true;  // checked: tax 1 is zero at once ...
    // Called after the flag changes, with the box number, so that tax is set from the new state
    // straight away.
    applyTaxBox(line, 1, t);
    QCOMPARE(line.tax1.toString(), QStringLiteral("0.00"));
    line.quantity = 3;  // ... and stays so while the others follow
    repriceLine(line, t);
    QCOMPARE(line.tax1.toString(), QStringLiteral("0.00"));
    // Tax 2 follows the new quantity: 3 x 10.00 x 0.02 = 0.60.
    QCOMPARE(line.tax2.toString(), QStringLiteral("0.60"));
    QCOMPARE(line.extended.toString(), QStringLiteral("30.00"));
    line.noTax1 = false;  // unchecked: recomputed
    applyTaxBox(line, 1, t);
    // 30.00 x 0.06 = 1.80.
    QCOMPARE(line.tax1.toString(), QStringLiteral("1.80"));

    // A rate change between save and reopen: opening re-prices the taxes,
    // not the extended amount; a checked box with a typed tax is zeroed.
    LineAmounts saved = line;
    saved.extended = dec("31.00");
    saved.noTax2 = true;
    saved.tax2 = dec("5.00");
    // Tax 1 becomes 3 x 10.00 x 0.07 = 2.10, from quantity and price; the stored 31.00 would have
    // given 2.17.
    openLine(saved, terms("0.07", "0.02"));
    QCOMPARE(saved.tax1.toString(), QStringLiteral("2.10"));
    QCOMPARE(saved.tax2.toString(), QStringLiteral("0.00"));
    QCOMPARE(saved.extended.toString(), QStringLiteral("31.00"));
    // The line's tax is tax 1 plus tax 2: 2.10 + 0.00.
    QCOMPARE(lineTax(saved).toString(), QStringLiteral("2.10"));
}

void TestInvoiceCalculations::totals_data()
{
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("fees");      // environment + shop, split evenly
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("change");
    // tax 1 and tax 2 are 10 % and 0 of the subtotal in every row
    QTest::newRow("no payments") << "100.00" << "0" << "0" << "0" << "110.00" << "110.00" << "0.00";
    // Tax is 86.36 x 0.10 = 8.636, rounded to 8.64, so the total is 95.00; paying 100.00 leaves a
    // balance of 0.00 and change of -5.00.
    QTest::newRow("overpayment of 5.00") << "86.36" << "0" << "0" << "100.00" << "95.00" << "0.00" << "-5.00";
    QTest::newRow("exact payment") << "50.00" << "0" << "0" << "55.00" << "55.00" << "0.00" << "0.00";
    // 55.00 - 54.99 leaves 0.01 owing and no change.
    QTest::newRow("one cent short") << "50.00" << "0" << "0" << "54.99" << "55.00" << "0.01" << "0.00";
    // 10.00 + 1.00 tax + 1.00 fees - 20.00 credit = -8.00; the balance stops at 0.00 and the
    // excess appears as change.
    QTest::newRow("credit beyond the total") << "10.00" << "1.00" << "20.00" << "0" << "-8.00" << "0.00" << "-8.00";
    // With no lines, the total is only 4.00 of fees less 1.50 credit.
    QTest::newRow("no lines: fees less credit") << "0" << "4.00" << "1.50" << "0" << "2.50" << "2.50" << "0.00";
}

void TestInvoiceCalculations::totals()
{
    QFETCH(QString, subtotal);
    QFETCH(QString, fees);
    QFETCH(QString, credit);
    QFETCH(QString, payments);
    InvoiceAmounts inv;
    inv.subtotal = dec(subtotal);
    // The tax is rounded to cents, as it would be if read from stored lines.
    inv.tax1 = money::cents(dec(subtotal) * dec("0.10"));
    // The shop fee takes whatever the halving leaves, so the two fees always add back to the row's
    // fees (1.00 gives 0.50 + 0.50).
    inv.environment = *dec(fees).divided(Decimal::fromInt(2), 2);
    inv.shopFees = dec(fees) - inv.environment;
    inv.credit = dec(credit);
    inv.paymentsReceived = dec(payments);
    recalculateTotals(inv);
    // QTEST compares against the current row's column of that name, which is why total, balance
    // and change are not fetched.
    QTEST(inv.total.toString(), "total");
    QTEST(inv.balance.toString(), "balance");
    QTEST(inv.change.toString(), "change");
}

void TestInvoiceCalculations::feeDefaultsOnlyForZeroFees()
{
    InvoiceAmounts inv;
    inv.shopFees = dec("3.00");
    // Environment takes its 2.50 default because it was zero; the shop fee keeps its 3.00 because
    // it was not.
    applyFeeDefaults(inv, terms("0", "0", 2.50, 7.25));
    QCOMPARE(inv.environment.toString(), QStringLiteral("2.50"));
    QCOMPARE(inv.shopFees.toString(), QStringLiteral("3.00"));
    recalculateTotals(inv);
    // Nothing else is set, so the total is 2.50 + 3.00.
    QCOMPARE(inv.total.toString(), QStringLiteral("5.50"));
}

void TestInvoiceCalculations::sumsOverEveryStoredRecord()
{
    // Invoice 7 should sum to 300 x 0.10 = 30.00 of goods, 300 x 0.01 = 3.00 of tax 1 and 300 x
    // 0.02 = 6.00 of tax 2.
    SalesScene s;
    // 300 lines on invoice 7 (more than one page), and neighbours on 6, 70 and 8.
    for (int row = 1; row <= 300; ++row)
        QVERIFY(s.put("InvItem", {{"ITM:INVNO", "7"}, {"ITM:ROW", row}, {"ITM:QUANTITY", 1},
                                  {"ITM:EXTENDED", "0.10"}, {"ITM:TAX1", "0.01"}, {"ITM:TAX2", "0.02"}}));
    // Rows 1300 to 1302 stay clear of 1 to 300; each 500.00 would show in the sums if lines of
    // invoices 6, 70 or 8 were counted for 7.
    for (const char* other : {"6", "70", "8"})
        QVERIFY(s.put("InvItem", {{"ITM:INVNO", other}, {"ITM:ROW", 1000 + int(s.count("InvItem"))},
                                  {"ITM:EXTENDED", "500.00"}}));
    // Invoice 7's payments are 20.05 + 9.95 = 30.00; invoice 8's 99.00 must be left out.
    QVERIFY(s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 7}, {"PAY:AMOUNT", "20.05"}}));
    QVERIFY(s.put("Payments", {{"PAY:PAYMENTID", 2}, {"PAY:INVOICENBR", 7}, {"PAY:AMOUNT", "9.95"}}));
    QVERIFY(s.put("Payments", {{"PAY:PAYMENTID", 3}, {"PAY:INVOICENBR", 8}, {"PAY:AMOUNT", "99.00"}}));

    // Built after the puts, so the relations are opened over the stored records.
    Data d(s);
    const auto sums = sumInvoiceLines(d.data.file(QStringLiteral("InvItem")), 7);
    QVERIFY(sums);
    QCOMPARE(sums->subtotal.toString(2), QStringLiteral("30.00"));
    QCOMPARE(sums->tax1.toString(2), QStringLiteral("3.00"));
    QCOMPARE(sums->tax2.toString(2), QStringLiteral("6.00"));
    QCOMPARE(sumInvoicePayments(d.data.file(QStringLiteral("Payments")), 7)->toString(), QStringLiteral("30.00"));
    // An invoice with neither lines nor payments sums to zero.
    QVERIFY(sumInvoiceLines(d.data.file(QStringLiteral("InvItem")), 9)->subtotal.isZero());
    QVERIFY(sumInvoicePayments(d.data.file(QStringLiteral("Payments")), 9)->isZero());
}

void TestInvoiceCalculations::centsNeverDrift()
{
    // One hundred lines of 0.10 are exactly 10.00 (a double sum gives 9.99999...).
    LineSums sums;
    LineAmounts tenCents;
    tenCents.extended = dec("0.10");
    // Decimal addition keeps exactly 10.00 after a hundred additions.
    for (int i = 0; i < 100; ++i)
        sums.add(tenCents);
    InvoiceAmounts inv;
    inv.subtotal = sums.subtotal;
    inv.paymentsReceived = dec("10.00");
    recalculateTotals(inv);
    QCOMPARE(inv.total.toString(), QStringLiteral("10.00"));
    QVERIFY(inv.balance.isZero());
    QVERIFY(inv.change.isZero());

    // Stored in the REAL fields and read back, the same cents.
    SalesScene s;
    Data d(s);
    FileManager& f = d.data.file(QStringLiteral("Invoice"));
    RecordBuffer b(f.buffer().layoutPtr());
    // 1.005 rounds to 1.01.
    inv.credit = dec("1.005");  // a typed half cent rounds once, away from zero
    inv.credit = money::cents(inv.credit);
    recalculateTotals(inv);
    // writeInvoice returns nothing when every amount fits.
    QVERIFY(!writeInvoice(b, inv));
    // The REAL fields read back as doubles, so the cents are compared as 10.00 and 1.01.
    QCOMPARE(b.real(b.layout().fieldIndex(u"INV:SUBTOTAL")), 10.00);
    QCOMPARE(b.real(b.layout().fieldIndex(u"INV:CREDIT")), 1.01);
    // Reading the buffer back yields the same amounts that were written.
    QCOMPARE(readInvoice(b), inv);
}

void TestInvoiceCalculations::failedSumReadGivesNothing()
{
    SalesScene s;
    QVERIFY(s.put("InvItem", {{"ITM:INVNO", "7"}, {"ITM:ROW", 1}, {"ITM:EXTENDED", "1.00"}}));
    QVERIFY(s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 7}, {"PAY:AMOUNT", "1.00"}}));
    ContextReporter sink(s.reporter);
    // Captured by the factory so the test can inject faults after the data context has taken the
    // connection.
    FaultyConnection* faulty = nullptr;
    DataContext data(s.catalog, s.dir.path(), sink, [&](const QString& dir, Status* st) -> std::unique_ptr<StorageConnection> {
        auto c = std::make_unique<FaultyConnection>(SqliteConnection::open(dir, st));
        faulty = c.get();
        return c;
    });
    (void)data.relation(QStringLiteral("InvItem")).open();
    (void)data.relation(QStringLiteral("Payments")).open();
    // Set only if opening the relations ran the factory.
    QVERIFY(faulty);
    // The sum succeeds before any fault is injected.
    QVERIFY(sumInvoiceLines(data.file(QStringLiteral("InvItem")), 7));
    // From here every read fails with an I/O status, and other operations still succeed.
    faulty->setInjector([](FaultyConnection::Op op, const QString&) {
        return op == FaultyConnection::Op::Read ? Status::make(Status::Kind::Io, 10, QStringLiteral("disk I/O error"))
                                                : Status::good();
    });
    // No sums: the caller keeps the amounts it had.
    QVERIFY(!sumInvoiceLines(data.file(QStringLiteral("InvItem")), 7));
    // The payment sum gives nothing on a failed read as well.
    QVERIFY(!sumInvoicePayments(data.file(QStringLiteral("Payments")), 7));
}

void TestInvoiceCalculations::amountsThatDoNotFitAreRefused()
{
    SalesScene s;
    Data d(s);
    DataContext& data = d.data;
    RecordBuffer item(data.file(QStringLiteral("InvItem")).buffer().layoutPtr());
    LineAmounts line;
    // 30000 x 4.00 = 120000.00, more than the extended field holds.
    line.quantity = 30000;
    line.price = dec("4.00");
    repriceLine(line, terms("0.05", "0"));
    QCOMPARE(line.extended.toString(), QStringLiteral("120000.00"));
    // A write that succeeds gives empty text, so the check below fails and prints that text.
    const QString why = writeLine(item, line).value_or(money::Misfit{}).text();
    QVERIFY2(why.contains(QLatin1String("Extended 120000.00")), qPrintable(why));
    // Nothing of the line was stored, not even the taxes that fit.
    QVERIFY(item.decimal(item.layout().fieldIndex(u"ITM:TAX1")).isZero());

    line.quantity = 2;
    repriceLine(line, terms("0.05", "0"));
    // 2 x 4.00 = 8.00 fits, so this time the whole line is written.
    QVERIFY(!writeLine(item, line));
    QCOMPARE(readLine(item).extended.toString(), QStringLiteral("8.00"));

    // The invoice's balance is a DECIMAL(7,2) as well.
    RecordBuffer invoice(data.file(QStringLiteral("Invoice")).buffer().layoutPtr());
    InvoiceAmounts inv;
    // With no tax, fees or payments, the balance is also 150000.00, beyond the 99999.99 that
    // DECIMAL(7,2) holds.
    inv.subtotal = dec("150000.00");
    recalculateTotals(inv);
    const QString refused = writeInvoice(invoice, inv).value_or(money::Misfit{}).text();
    QVERIFY2(refused.contains(QLatin1String("Balance 150000.00")), qPrintable(refused));
    // The refused write leaves even the total unwritten.
    QCOMPARE(invoice.real(invoice.layout().fieldIndex(u"INV:TOTAL")), 0.0);
}

QTEST_MAIN(TestInvoiceCalculations)
#include "tst_invoice_calculations.moc"
