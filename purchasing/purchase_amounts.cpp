#include "purchasing/purchase_amounts.h"

#include "dictionary/file_manager.h"
#include "dictionary/money.h"

#include <QStringList>

namespace corvell {

namespace {

constexpr int kCents = 2;

}  // namespace

LineAmounts lineAmounts(const LineTerms& t)
{
    LineAmounts a;
    const Decimal gross = t.quantity * t.unitCost;  // exact; each amount is rounded once from it
    a.extended = gross.rounded(kCents);
    a.tax1 = t.noTax1 ? Decimal::fromUnits(0, kCents) : (gross * t.rate1).rounded(kCents);
    a.tax2 = t.noTax2 ? Decimal::fromUnits(0, kCents) : (gross * t.rate2).rounded(kCents);
    a.coreChargeTotal = (t.coreCharge * t.quantity).rounded(kCents);
    a.total = a.extended + a.coreChargeTotal + a.tax1 + a.tax2;
    return a;
}

LineTerms lineTerms(const RecordBuffer& line, const RecordBuffer& company)
{
    LineTerms t;
    t.quantity = money::amount(line, u"PIT:QTY");
    t.unitCost = money::amount(line, u"PIT:PRICE");
    t.coreCharge = money::amount(line, u"PIT:CORECHARGE");
    t.rate1 = money::amount(company, u"COM:TAXRATE1");
    t.rate2 = money::amount(company, u"COM:TAXRATE2");
    t.noTax1 = line.integer(line.layout().fieldIndex(u"PIT:DO_NOT_TAX_1")) != 0;
    t.noTax2 = line.integer(line.layout().fieldIndex(u"PIT:DO_NOT_TAX_2")) != 0;
    return t;
}

std::optional<money::Misfit> calculateLine(RecordBuffer& line, const RecordBuffer& company)
{
    const LineAmounts a = lineAmounts(lineTerms(line, company));
    return money::Write(line)
        .set(u"PIT:TAX1", a.tax1, QStringLiteral("Tax1"))
        .set(u"PIT:TAX2", a.tax2, QStringLiteral("Tax2"))
        .set(u"PIT:CORECHARGETOTAL", a.coreChargeTotal, QStringLiteral("Core"))
        .set(u"PIT:EXTENDED", a.extended, QStringLiteral("Extended"))
        .set(u"PIT:TOTAL", a.total, QStringLiteral("Total"))
        .store();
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
    s.subtotal = totals[0].rounded(kCents);
    s.salesTax = (totals[1] + totals[2]).rounded(kCents);
    s.coreCharges = totals[3].rounded(kCents);
    s.lines = int(lines);
    *sums = s;
    return Status::good();
}

std::optional<money::Misfit> storeOrderSums(RecordBuffer& head, const OrderSums& sums)
{
    return money::Write(head)
        .set(u"PUR:SUBTOTAL", sums.subtotal, QStringLiteral("Subtotal"))
        .set(u"PUR:SALESTAX", sums.salesTax, QStringLiteral("Sales Tax"))
        .set(u"PUR:CORECHARGES", sums.coreCharges, QStringLiteral("Core Charges"))
        .store();
}

bool storeOrderSums(RecordBuffer& head, const OrderSums& sums, MessageSink& sink)
{
    const auto refused = storeOrderSums(head, sums);
    if (refused)
        money::refuse(sink, *refused);
    return !refused;
}

Decimal orderTotal(const RecordBuffer& head)
{
    return money::amount(head, u"PUR:SUBTOTAL") + money::amount(head, u"PUR:SALESTAX") +
           money::amount(head, u"PUR:SHIP_HANDLE") + money::amount(head, u"PUR:OTHER") +
           money::amount(head, u"PUR:CORECHARGES");
}

std::optional<money::Misfit> storeOrderTotal(RecordBuffer& head)
{
    return money::Write(head).set(u"PUR:HEADERTOTAL", orderTotal(head), QStringLiteral("Purchase Order Total")).store();
}

bool storeOrderTotal(RecordBuffer& head, MessageSink& sink)
{
    const auto refused = storeOrderTotal(head);
    if (refused)
        money::refuse(sink, *refused);
    return !refused;
}

}  // namespace corvell
