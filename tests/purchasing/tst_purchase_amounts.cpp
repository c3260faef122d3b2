// The purchase-order amounts without windows: a line's extended amount, taxes,
// core-charge total and total from its terms; a line refused whole when an
// amount does not fit; an order's sums over all its lines (never a neighbour
// order's, across several reads) and its total.
#include "tests/purchasing/purchasing_scene.h"

#include "dictionary/money.h"
#include "framework/core/context_reporter.h"
#include "platform/sqlite_connection.h"
#include "purchasing/purchase_amounts.h"
#include "tests/support/faulty_connection.h"

using namespace corvell;
using namespace corvell::test;

namespace {

// The parsed result is dereferenced without a check, so every text passed in must parse as a
// decimal.
Decimal dec(const QString& text) { return *Decimal::parse(text); }

struct Scene : PurchasingScene {
    // Every helper of this scene shares one execution context taken from the workspace.
    ExecutionContext& ctx = workspace->newContext();
    // Gives each stored line its own PIT:LINENO, counting from 1.
    int lineNo = 0;
    FileManager& items()
    {
        FileManager& f = ctx.data().file(u"PurItems");
        // The relation is opened only on first use, so calling items() repeatedly keeps one open
        // relation.
        if (f.openCount() == 0)
            (void)ctx.data().relation(u"PurItems").open();
        return f;
    }
    void line(const QString& order, const QString& extended, const QString& tax1, const QString& tax2,
              const QString& core = "0")
    {
        // The extended amount is stored as a double, as in a REAL field, while the other amounts
        // and the order number are stored from text.
        QVERIFY(put("PurItems", {{"PIT:LINENO", ++lineNo}, {"PIT:ORDETNO", order}, {"PIT:EXTENDED", extended.toDouble()}, {"PIT:TAX1", tax1},
                                 {"PIT:TAX2", tax2}, {"PIT:CORECHARGETOTAL", core}}));
    }
};

}  // namespace

class TestPurchaseAmounts : public QObject {
    Q_OBJECT
private slots:
    void lineAmounts_data();
    void lineAmounts();
    void lineStoredInItsFields();
    void lineThatDoesNotFitStoresNothing();
    void lineReadBackAsWritten();
    void orderSums();
    void orderSumsReadEveryLine();
    void orderSumsCountEachStoredCent();
    void failedSumReadLeavesTheSums();
    void orderTotal();
    void changedLineReplacesItsAmountsInTheOrder();
};

void TestPurchaseAmounts::lineAmounts_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("core");
    QTest::addColumn<QString>("rate1");
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<bool>("noTax1");
    QTest::addColumn<bool>("noTax2");
    QTest::addColumn<QStringList>("expected");  // extended, tax1, tax2, core total, total
    // Worked example: 2 x 10.00 = 20.00, and 20.00 x 0.0825 = 1.65 tax, giving 21.65; when a box
    // is checked that tax is zero and only the other rate applies, 20.00 x 0.01 = 0.20.
    QTest::newRow("2 x 10.00 at 8.25 %") << "2" << "10.00" << "0" << "0.08250" << "0" << false << false
                                         << QStringList{"20.00", "1.65", "0.00", "0.00", "21.65"};
    QTest::newRow("rate 1 box checked") << "2" << "10.00" << "0" << "0.08250" << "0.01" << true << false
                                        << QStringList{"20.00", "0.00", "0.20", "0.00", "20.20"};
    QTest::newRow("both boxes checked") << "2" << "10.00" << "0" << "0.08250" << "0.01" << true << true
                                        << QStringList{"20.00", "0.00", "0.00", "0.00", "20.00"};
    QTest::newRow("half a cent of tax rounds away from zero")
        << "1" << "10.10" << "0" << "0.05" << "0" << false << false
        << QStringList{"10.10", "0.51", "0.00", "0.00", "10.61"};
    // 3 x 12.50 = 37.50 at 10 % gives 3.75; the core charge of 3 x 7.25 = 21.75 is not taxed, so
    // the total is 37.50 + 3.75 + 21.75 = 63.00.
    QTest::newRow("a core charge per unit") << "3" << "12.50" << "7.25" << "0.10" << "0" << false << false
                                            << QStringList{"37.50", "3.75", "0.00", "21.75", "63.00"};
    QTest::newRow("a return: negative quantity") << "-2" << "10.00" << "5.00" << "0.08250" << "0" << false << false
                                                 << QStringList{"-20.00", "-1.65", "0.00", "-10.00", "-31.65"};
    // 0.30 x 0.07 = 0.021, which rounds to 0.02, and 0.30 x 0.035 = 0.0105, which rounds to 0.01,
    // for a total of 0.33.
    QTest::newRow("cents that binary floating point gets wrong")
        << "3" << "0.10" << "0" << "0.07" << "0.035" << false << false
        << QStringList{"0.30", "0.02", "0.01", "0.00", "0.33"};
}

void TestPurchaseAmounts::lineAmounts()
{
    QFETCH(QString, qty);
    QFETCH(QString, cost);
    QFETCH(QString, core);
    QFETCH(QString, rate1);
    QFETCH(QString, rate2);
    QFETCH(bool, noTax1);
    QFETCH(bool, noTax2);
    QFETCH(QStringList, expected);
    OrderLineTerms t;
    t.quantity = dec(qty);
    t.unitCost = dec(cost);
    t.coreCharge = dec(core);
    t.rate1 = dec(rate1);
    t.rate2 = dec(rate2);
    t.noTax1 = noTax1;
    t.noTax2 = noTax2;
    // The qualifier is needed because this slot's own name, lineAmounts, hides the free function.
    const OrderLineAmounts a = corvell::lineAmounts(t);
    QCOMPARE((QStringList{a.extended.toString(2), a.tax1.toString(2), a.tax2.toString(2),
                          a.coreChargeTotal.toString(2), a.total.toString(2)}),
             expected);
}

void TestPurchaseAmounts::lineStoredInItsFields()
{
    Scene s;
    RecordBuffer& line = s.items().buffer();
    RecordBuffer& company = s.ctx.data().buffer(u"Company");
    QVERIFY(company.setValue(u"COM:TAXRATE1", "0.08250"));
    QVERIFY(line.setValue(u"PIT:QTY", 2));
    QVERIFY(line.setValue(u"PIT:PRICE", 10.0));
    QVERIFY(line.setValue(u"PIT:CORECHARGE", "1.50"));
    // calculateLine reads the quantity, price and core charge from the line and the rate from the
    // company record, then writes the amounts: 2 x 1.50 gives the 3.00 core total, and 20.00 +
    // 1.65 + 3.00 gives 24.65.
    QVERIFY(calculateLine(line, company, s.ctx.reporter()));
    QCOMPARE(line.real(line.layout().fieldIndex(u"PIT:EXTENDED")), 20.0);
    QCOMPARE(line.decimal(line.layout().fieldIndex(u"PIT:TAX1")).toString(), QStringLiteral("1.65"));
    QCOMPARE(line.decimal(line.layout().fieldIndex(u"PIT:CORECHARGETOTAL")).toString(), QStringLiteral("3.00"));
    QCOMPARE(line.real(line.layout().fieldIndex(u"PIT:TOTAL")), 24.65);  // the double nearest 24.65
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestPurchaseAmounts::lineThatDoesNotFitStoresNothing()
{
    Scene s;
    RecordBuffer& line = s.items().buffer();
    RecordBuffer& company = s.ctx.data().buffer(u"Company");
    QVERIFY(company.setValue(u"COM:TAXRATE1", "0.10"));
    QVERIFY(line.setValue(u"PIT:QTY", 1));
    QVERIFY(line.setValue(u"PIT:PRICE", 10.0));
    // A first calculation that fits stores 10.00, 1.00 tax and 11.00 total, so the refused
    // calculation below can be told from it.
    QVERIFY(calculateLine(line, company, s.ctx.reporter()));
    // 9999 x 9999.99 x 0.10 is 9998990.00: too large for the DECIMAL(7,2) tax.
    QVERIFY(line.setValue(u"PIT:QTY", 9999));
    QVERIFY(line.setValue(u"PIT:PRICE", 9999.99));
    QVERIFY(!calculateLine(line, company, s.ctx.reporter()));
    // The only message shown is number 18, for the amount that overflowed.
    QCOMPARE(s.presenter->numbers(), (QList<int>{18}));
    // Named as the line form names it, with the amount refused.
    QVERIFY2(s.presenter->messages().front().text.contains("Tax1 9998990.00"), qPrintable(s.presenter->messages().front().text));
    QCOMPARE(line.decimal(line.layout().fieldIndex(u"PIT:TAX1")).toString(), QStringLiteral("1.00"));
    QCOMPARE(line.real(line.layout().fieldIndex(u"PIT:EXTENDED")), 10.0);  // none of the five changed
    QCOMPARE(line.real(line.layout().fieldIndex(u"PIT:TOTAL")), 11.0);
}

void TestPurchaseAmounts::lineReadBackAsWritten()
{
    Scene s;
    RecordBuffer& line = s.items().buffer();
    // Five different amounts, so a field read or written in another's place shows;
    // the REAL ones with cents a binary fraction cannot hold exactly.
    OrderLineAmounts a;
    a.extended = dec("1234.57");
    a.tax1 = dec("101.85");
    a.tax2 = dec("-0.07");
    a.coreChargeTotal = dec("30.10");
    a.total = dec("1366.45");
    // writeOrderLine returns nothing when every amount was stored, so its negation means success.
    QVERIFY(!writeOrderLine(line, a));
    const OrderLineAmounts b = readOrderLine(line);
    QCOMPARE((QStringList{b.extended.toString(2), b.tax1.toString(2), b.tax2.toString(2),
                          b.coreChargeTotal.toString(2), b.total.toString(2)}),
             (QStringList{"1234.57", "101.85", "-0.07", "30.10", "1366.45"}));
}

void TestPurchaseAmounts::orderSums()
{
    Scene s;
    // Order numbers are stored as text, so orders 2, 250 and 26 sit next to 25 in key order; only
    // an exact match on 25 may be summed.
    s.line("2", "1000.00", "99.00", "0.00");   // a neighbour in key order
    s.line("25", "100.00", "8.25", "0");
    s.line("25", "40.00", "3.30", "0", "2.50");
    s.line("250", "7.00", "1.00", "1.00");     // starts with the same digits
    s.line("26", "5.00", "0.50", "0");
    OrderSums sums;
    QVERIFY(sumOrderLines(s.items(), 25, &sums).ok());
    QCOMPARE(sums.lines, 2);
    QCOMPARE(sums.subtotal.toString(), QStringLiteral("140.00"));
    // The sales tax adds both taxes of every line: 8.25 + 3.30 + 0 + 0.
    QCOMPARE(sums.salesTax.toString(), QStringLiteral("11.55"));
    QCOMPARE(sums.coreCharges.toString(), QStringLiteral("2.50"));
    // The same sums are reused for an order with no lines and come back zeroed, so the call
    // overwrites its output rather than adding to it.
    QVERIFY(sumOrderLines(s.items(), 99, &sums).ok());
    QCOMPARE(sums.lines, 0);
    QCOMPARE(sums.subtotal.toString(), QStringLiteral("0.00"));
}

void TestPurchaseAmounts::orderSumsReadEveryLine()
{
    Scene s;
    // More lines than one read takes, of 0.10 each: a binary sum would drift off the cent.
    for (int i = 0; i < 600; ++i)
        s.line("7", "0.10", "0.01", "0.02");
    s.line("8", "1.00", "0", "0");
    OrderSums sums;
    QVERIFY(sumOrderLines(s.items(), 7, &sums).ok());
    QCOMPARE(sums.lines, 600);
    QCOMPARE(sums.subtotal.toString(), QStringLiteral("60.00"));
    // 600 lines x (0.01 + 0.02) = 18.00.
    QCOMPARE(sums.salesTax.toString(), QStringLiteral("18.00"));
}

void TestPurchaseAmounts::orderSumsCountEachStoredCent()
{
    Scene s;
    // Extended amounts held in a REAL as written before every amount was
    // rounded once: each counts as the cents it reads back as.
    s.line("3", "1.005", "0", "0");
    s.line("3", "1.115", "0", "0");
    s.line("3", "-0.125", "0", "0");
    OrderSums sums;
    QVERIFY(sumOrderLines(s.items(), 3, &sums).ok());
    QCOMPARE(sums.lines, 3);
    // Each of the three stored values sits on a half cent and is rounded to whole cents before it
    // is summed, so the total is 2.00 rather than the exact 1.995.
    QCOMPARE(sums.subtotal.toString(), QStringLiteral("2.00"));  // 1.01 + 1.12 - 0.13
}

void TestPurchaseAmounts::failedSumReadLeavesTheSums()
{
    Scene s;
    s.line("4", "10.00", "1.00", "0");
    ContextReporter sink(s.reporter);
    FaultyConnection* faulty = nullptr;
    // The factory wraps the SQLite connection so reads can be made to fail; it keeps a pointer to
    // the wrapper so the injector can be set once the relation has opened.
    DataContext data(s.catalog, s.dir.path(), sink, [&](const QString& dir, Status* st) -> std::unique_ptr<StorageConnection> {
        auto c = std::make_unique<FaultyConnection>(SqliteConnection::open(dir, st));
        faulty = c.get();
        return c;
    });
    (void)data.relation(u"PurItems").open();
    QVERIFY(faulty);
    // From here on every read fails with an I/O status, and all other operations succeed.
    faulty->setInjector([](FaultyConnection::Op op, const QString&) {
        return op == FaultyConnection::Op::Read ? Status::make(Status::Kind::Io, 10, QStringLiteral("disk I/O error"))
                                                : Status::good();
    });
    OrderSums sums;
    // The sums start with values that no order holds, so any partial write by the failed call
    // would show.
    sums.lines = 9;
    sums.subtotal = dec("5.00");
    QVERIFY(!sumOrderLines(data.file(u"PurItems"), 4, &sums).ok());
    QCOMPARE(sums.lines, 9);
    QCOMPARE(sums.subtotal.toString(), QStringLiteral("5.00"));
}

void TestPurchaseAmounts::orderTotal()
{
    Scene s;
    RecordBuffer& head = s.ctx.data().buffer(u"PurHead");
    OrderSums sums;
    sums.subtotal = dec("140.00");
    sums.salesTax = dec("11.55");
    sums.coreCharges = dec("0.00");
    QVERIFY(storeOrderSums(head, sums, s.ctx.reporter()));
    QVERIFY(head.setValue(u"PUR:SHIP_HANDLE", "5.00"));
    QVERIFY(storeOrderTotal(head, s.ctx.reporter()));
    // 140.00 + 11.55 + 0.00 + 5.00 shipping = 156.55.
    QCOMPARE(head.real(head.layout().fieldIndex(u"PUR:HEADERTOTAL")), 156.55);
    // A core-charge total raises the order total although no control shows it.
    sums.coreCharges = dec("3.10");
    QVERIFY(storeOrderSums(head, sums, s.ctx.reporter()));
    QVERIFY(storeOrderTotal(head, s.ctx.reporter()));
    // 156.55 + 3.10 = 159.65.
    QCOMPARE(money::amount(head, u"PUR:HEADERTOTAL").toString(), QStringLiteral("159.65"));
    // Sums beyond their fields are refused whole.
    sums.subtotal = dec("123456.00");
    QVERIFY(!storeOrderSums(head, sums, s.ctx.reporter()));
    QCOMPARE(money::amount(head, u"PUR:SUBTOTAL").toString(), QStringLiteral("140.00"));
    QCOMPARE(money::amount(head, u"PUR:CORECHARGES").toString(), QStringLiteral("3.10"));
    // The refusal shows message 18, the same number as an overflowing line amount.
    QCOMPARE(s.presenter->numbers(), (QList<int>{18}));
}

// The line form checks the order with the line as stored swapped for the line
// as it is now: the sums and the total are checked and stored together.
void TestPurchaseAmounts::changedLineReplacesItsAmountsInTheOrder()
{
    Scene s;
    s.line("5", "60000.00", "100.00", "20.00", "5.00");
    s.line("5", "30000.00", "50.00", "0", "0");
    OrderSums sums;
    // Summed as stored, the order has a subtotal of 90000.00, a sales tax of 170.00 and core
    // charges of 5.00.
    QVERIFY(sumOrderLines(s.items(), 5, &sums).ok());
    RecordBuffer& head = s.ctx.data().buffer(u"PurHead");
    QVERIFY(head.setValue(u"PUR:SHIP_HANDLE", "7.00"));
    QVERIFY(head.setValue(u"PUR:OTHER", "1.00"));
    OrderLineAmounts was;
    was.extended = dec("30000.00");
    was.tax1 = dec("50.00");
    OrderLineAmounts now;
    now.extended = dec("39000.00");
    now.tax2 = dec("4.00");
    now.coreChargeTotal = dec("2.50");
    // Swapping the old line for the new one: 90000 - 30000 + 39000 = 99000.00, 170 - 50 + 4 =
    // 124.00 and 5.00 + 2.50 = 7.50, with the line count unchanged.
    sums.replace(was, now);
    QCOMPARE(sums.lines, 2);
    OrderAmounts order = readOrder(head);
    // The sums are copied into the order read from the header, which keeps its own shipping and
    // other charges of 7.00 and 1.00.
    order.take(sums);
    // 99000.00 + 124.00 + 7.50 + 7.00 + 1.00 = 99139.50.
    order.total = corvell::orderTotal(order);
    QVERIFY(!writeOrder(head, order));
    const OrderAmounts stored = readOrder(head);
    QCOMPARE((QStringList{stored.subtotal.toString(2), stored.salesTax.toString(2), stored.coreCharges.toString(2),
                          stored.shipHandle.toString(2), stored.other.toString(2), stored.total.toString(2)}),
             (QStringList{"99000.00", "124.00", "7.50", "7.00", "1.00", "99139.50"}));

    // A subtotal one cent beyond 99999.99: neither the sums nor the total are stored.
    OrderLineAmounts more = now;
    more.extended = dec("40000.00");
    // 99000 - 39000 + 40000 = 100000.00.
    sums.replace(now, more);
    order.take(sums);
    order.total = corvell::orderTotal(order);
    const auto refused = writeOrder(head, order);
    QVERIFY(refused);
    // The refusal names the field that did not fit and the amount refused, and the header keeps
    // the amounts stored before it.
    QCOMPARE(refused->what(), QStringLiteral("Subtotal 100000.00"));
    QCOMPARE(money::amount(head, u"PUR:SUBTOTAL").toString(2), QStringLiteral("99000.00"));
    QCOMPARE(money::amount(head, u"PUR:HEADERTOTAL").toString(2), QStringLiteral("99139.50"));
}

QTEST_MAIN(TestPurchaseAmounts)
#include "tst_purchase_amounts.moc"
