/*
 * Computes purchase-order line and header amounts and moves them between RecordBuffers and value
 * structs. lineTerms() reads a line's quantity, cost, core charge and no-tax flags, plus the
 * company's two rates. lineAmounts() derives the line's amounts from those terms, and
 * writeOrderLine() stores them, so calculateLine() runs the three in turn. sumOrderLines() totals
 * the stored lines of one order, and OrderSums::replace() adjusts those totals for one edited
 * line. The store and write functions put sums and the header total back into the order head, each
 * returning what money::Write refused, if anything; the MessageSink overloads report that misfit
 * and return false.
 */
#include "purchasing/purchase_amounts.h"

#include "dictionary/file_manager.h"
#include "dictionary/money.h"

#include <QStringList>

namespace corvell {

namespace {

constexpr int kCents = 2;

}  // namespace

OrderLineAmounts lineAmounts(const OrderLineTerms& t)
{
    OrderLineAmounts a;
    const Decimal gross = t.quantity * t.unitCost;  // exact; each amount is rounded once from it
    // Worked through: quantity 3 at 1.333 gives a gross of 3.999, so extended is 4.00. Tax at a
    // rate of 0.0725 is taken from the unrounded gross, 0.2899275, and rounds to 0.29.
    a.extended = gross.rounded(kCents);
    // A set no-tax flag gives a zero held at two places, not an unscaled zero.
    a.tax1 = t.noTax1 ? Decimal::fromUnits(0, kCents) : (gross * t.rate1).rounded(kCents);
    a.tax2 = t.noTax2 ? Decimal::fromUnits(0, kCents) : (gross * t.rate2).rounded(kCents);
    // The core charge is per unit and is rounded once, after multiplying by the quantity; no tax
    // is taken on it.
    a.coreChargeTotal = (t.coreCharge * t.quantity).rounded(kCents);
    // The total adds parts that are already rounded, so it equals the sum of the stored fields
    // exactly.
    a.total = a.extended + a.coreChargeTotal + a.tax1 + a.tax2;
    return a;
}

OrderLineTerms lineTerms(const RecordBuffer& line, const RecordBuffer& company)
{
    const RecordLayout& l = line.layout();
    OrderLineTerms t;
    t.quantity = money::amount(line, u"PIT:QTY");
    t.unitCost = money::amount(line, u"PIT:PRICE");
    t.coreCharge = money::amount(line, u"PIT:CORECHARGE");
    t.rate1 = money::amount(company, u"COM:TAXRATE1");
    t.rate2 = money::amount(company, u"COM:TAXRATE2");
    // Any non-zero integer in a flag field means the line is not taxed at that rate.
    t.noTax1 = line.integer(l.fieldIndex(u"PIT:DO_NOT_TAX_1")) != 0;
    t.noTax2 = line.integer(l.fieldIndex(u"PIT:DO_NOT_TAX_2")) != 0;
    return t;
}

// Reads the amounts as stored, without recalculating; it mirrors the fields that writeOrderLine()
// sets.
OrderLineAmounts readOrderLine(const RecordBuffer& line)
{
    OrderLineAmounts a;
    a.extended = money::amount(line, u"PIT:EXTENDED");
    a.tax1 = money::amount(line, u"PIT:TAX1");
    a.tax2 = money::amount(line, u"PIT:TAX2");
    a.coreChargeTotal = money::amount(line, u"PIT:CORECHARGETOTAL");
    a.total = money::amount(line, u"PIT:TOTAL");
    return a;
}

std::optional<money::Misfit> writeOrderLine(RecordBuffer& line, const OrderLineAmounts& a)
{
    // Each set carries the caption that a refusal names. The result is whatever misfit store()
    // reports, or nothing.
    return money::Write(line)
        .set(u"PIT:TAX1", a.tax1, QStringLiteral("Tax1"))
        .set(u"PIT:TAX2", a.tax2, QStringLiteral("Tax2"))
        .set(u"PIT:CORECHARGETOTAL", a.coreChargeTotal, QStringLiteral("Core"))
        .set(u"PIT:EXTENDED", a.extended, QStringLiteral("Extended"))
        .set(u"PIT:TOTAL", a.total, QStringLiteral("Total"))
        .store();
}

std::optional<money::Misfit> calculateLine(RecordBuffer& line, const RecordBuffer& company)
{
    return writeOrderLine(line, lineAmounts(lineTerms(line, company)));
}

bool calculateLine(RecordBuffer& line, const RecordBuffer& company, MessageSink& sink)
{
    const auto refused = calculateLine(line, company);
    if (refused)
        money::refuse(sink, *refused);
    return !refused;
}

Status sumOrderLines(FileManager& items, long long orderNo, OrderSums* sums)
{
    const RecordLayout& layout = items.layout();
    std::vector<Decimal> totals;
    long long lines = 0;
    // The lines hold the order number as its decimal text. PIT:EXTENDED is a
    // REAL: the storage counts each as the cents it was stored as.
    const Status read = items.sum(layout.keyIndex(u"PIT:KEYORDETNO"), {QVariant(QString::number(orderNo))},
                                  {layout.fieldIndex(u"PIT:EXTENDED"), layout.fieldIndex(u"PIT:TAX1"),
                                   layout.fieldIndex(u"PIT:TAX2"), layout.fieldIndex(u"PIT:CORECHARGETOTAL")},
                                  &totals, &lines);
    if (!read.ok())
        return read;
    OrderSums s;
    // Each sum is settled at two places here. Sales tax adds both tax columns before it is
    // rounded.
    s.subtotal = totals[0].rounded(kCents);
    s.salesTax = (totals[1] + totals[2]).rounded(kCents);
    s.coreCharges = totals[3].rounded(kCents);
    // The count of matching lines, narrowed to int.
    s.lines = int(lines);
    *sums = s;
    return Status::good();
}

// Adjusts the sums without re-reading the file: it subtracts the line's old amounts and adds its
// new ones. For example, a subtotal of 100.00 with one line changed from 10.00 to 12.50 becomes
// 102.50. The line count is left unchanged.
void OrderSums::replace(const OrderLineAmounts& was, const OrderLineAmounts& now)
{
    subtotal = subtotal - was.extended + now.extended;
    salesTax = salesTax - (was.tax1 + was.tax2) + (now.tax1 + now.tax2);
    coreCharges = coreCharges - was.coreChargeTotal + now.coreChargeTotal;
}

// Copies only the three summed amounts; shipping, other and total keep their values.
void OrderAmounts::take(const OrderSums& sums)
{
    subtotal = sums.subtotal;
    salesTax = sums.salesTax;
    coreCharges = sums.coreCharges;
}

OrderAmounts readOrder(const RecordBuffer& head)
{
    OrderAmounts o;
    o.subtotal = money::amount(head, u"PUR:SUBTOTAL");
    o.salesTax = money::amount(head, u"PUR:SALESTAX");
    o.shipHandle = money::amount(head, u"PUR:SHIP_HANDLE");
    o.other = money::amount(head, u"PUR:OTHER");
    o.coreCharges = money::amount(head, u"PUR:CORECHARGES");
    o.total = money::amount(head, u"PUR:HEADERTOTAL");
    return o;
}

// Adds subtotal, sales tax, shipping, other and core charges; o.total itself is not read.
Decimal orderTotal(const OrderAmounts& o)
{
    return o.subtotal + o.salesTax + o.shipHandle + o.other + o.coreCharges;
}

namespace {

// The captions the order form names its amounts by.
money::Write& setSums(money::Write& write, const OrderAmounts& o)
{
    return write.set(u"PUR:SUBTOTAL", o.subtotal, QStringLiteral("Subtotal"))
        .set(u"PUR:SALESTAX", o.salesTax, QStringLiteral("Sales Tax"))
        .set(u"PUR:CORECHARGES", o.coreCharges, QStringLiteral("Core Charges"));
}

money::Write& setTotal(money::Write& write, const OrderAmounts& o)
{
    return write.set(u"PUR:HEADERTOTAL", o.total, QStringLiteral("Purchase Order Total"));
}

}  // namespace

// Writes subtotal, sales tax and core charges only. The header total is left to storeOrderTotal().
std::optional<money::Misfit> storeOrderSums(RecordBuffer& head, const OrderSums& sums)
{
    OrderAmounts o;
    o.take(sums);
    money::Write write(head);
    return setSums(write, o).store();
}

bool storeOrderSums(RecordBuffer& head, const OrderSums& sums, MessageSink& sink)
{
    const auto refused = storeOrderSums(head, sums);
    if (refused)
        money::refuse(sink, *refused);
    return !refused;
}

// Recomputes the total from the amounts already in the head. Call it after storeOrderSums(), or
// after shipping or other changes, or the stored total lags behind them.
std::optional<money::Misfit> storeOrderTotal(RecordBuffer& head)
{
    OrderAmounts o = readOrder(head);
    o.total = orderTotal(o);
    money::Write write(head);
    return setTotal(write, o).store();
}

// Writes the sums and the total in one Write. The total is taken from `order` as given, not
// recomputed.
std::optional<money::Misfit> writeOrder(RecordBuffer& head, const OrderAmounts& order)
{
    money::Write write(head);
    return setTotal(setSums(write, order), order).store();
}

bool storeOrderTotal(RecordBuffer& head, MessageSink& sink)
{
    const auto refused = storeOrderTotal(head);
    if (refused)
        money::refuse(sink, *refused);
    return !refused;
}

}  // namespace corvell
