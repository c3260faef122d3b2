/*
 * Computes invoice line and invoice amounts in decimal money, rounding each result to cents with
 * money::cents. Line amounts move between a record buffer and LineAmounts through readLine and
 * writeLine, while repriceLine, applyTaxBox and openLine set taxes and the extended amount from
 * the company terms. Invoice sums come from stored lines and payments by key, recalculateTotals
 * then derives total, balance and change, and writes go through money::Write, whose optional
 * Misfit result the caller checks.
 */
#include "sales/invoice_calculations.h"

#include "dictionary/file_manager.h"
#include "dictionary/money.h"
#include "platform/record_buffer.h"

#include <vector>

namespace corvell {

namespace {

constexpr int kLineDigits = 7;   // DECIMAL(7,2)

// Tax is price times quantity times rate, rounded once at the end: price 19.99, quantity 3 and
// rate 0.05 give 2.9985 before money::cents takes it to cents.
Decimal taxAt(const LineAmounts& line, const Decimal& rate)
{
    return money::cents(line.price * Decimal::fromInt(line.quantity) * rate);
}

// Decimal fields are read exactly and rounded to cents; a field of any other type is read as a
// real and converted by money::fromReal.
Decimal moneyOf(const RecordBuffer& buffer, const char* name)
{
    const int field = buffer.layout().fieldIndex(QString::fromLatin1(name));
    if (buffer.layout().field(field).type == FieldType::Decimal)
        return money::cents(buffer.decimal(field));
    return money::fromReal(buffer.real(field));
}

}  // namespace

// A line marked not taxed keeps the tax it already held, while the extended amount is always
// recomputed: price 12.50 and quantity 4 give 50.00.
void repriceLine(LineAmounts& line, const CompanyTerms& terms)
{
    if (!line.noTax1)
        line.tax1 = taxAt(line, terms.taxRate1);
    if (!line.noTax2)
        line.tax2 = taxAt(line, terms.taxRate2);
    line.extended = money::cents(line.price * Decimal::fromInt(line.quantity));
}

// Unlike repriceLine, a box marked not taxed sets its tax to zero at the money places; box 1
// selects tax1 and any other value selects tax2.
void applyTaxBox(LineAmounts& line, int box, const CompanyTerms& terms)
{
    if (box == 1)
        line.tax1 = line.noTax1 ? Decimal::fromUnits(0, money::kPlaces) : taxAt(line, terms.taxRate1);
    else
        line.tax2 = line.noTax2 ? Decimal::fromUnits(0, money::kPlaces) : taxAt(line, terms.taxRate2);
}

// Sets both taxes from the current rates, zeroing each box marked not taxed; the extended amount
// is left as read.
void openLine(LineAmounts& line, const CompanyTerms& terms)
{
    applyTaxBox(line, 1, terms);
    applyTaxBox(line, 2, terms);
}

Decimal lineTax(const LineAmounts& line)
{
    return money::cents(line.tax1 + line.tax2);
}

// Quantity and the two not-tax flags are integers, each flag true for any nonzero value; the money
// fields go through moneyOf.
LineAmounts readLine(const RecordBuffer& item)
{
    const RecordLayout& l = item.layout();
    LineAmounts line;
    line.quantity = item.integer(l.fieldIndex(u"ITM:QUANTITY"));
    line.price = moneyOf(item, "ITM:PRICE");
    line.extended = moneyOf(item, "ITM:EXTENDED");
    line.tax1 = moneyOf(item, "ITM:TAX1");
    line.tax2 = moneyOf(item, "ITM:TAX2");
    line.noTax1 = item.integer(l.fieldIndex(u"ITM:DO_NOT_TAX_1")) != 0;
    line.noTax2 = item.integer(l.fieldIndex(u"ITM:DO_NOT_TAX_2")) != 0;
    return line;
}

// Only the derived amounts are written; price, quantity and the flags stay as the buffer holds
// them, and each label names its field in the Misfit result.
std::optional<money::Misfit> writeLine(RecordBuffer& item, const LineAmounts& line)
{
    return money::Write(item)
        .set(u"ITM:EXTENDED", line.extended, QStringLiteral("Extended"))
        .set(u"ITM:TAX1", line.tax1, QStringLiteral("Tax 1"))
        .set(u"ITM:TAX2", line.tax2, QStringLiteral("Tax 2"))
        .store();
}

// Adds without rounding.
void LineSums::add(const LineAmounts& line)
{
    subtotal += line.extended;
    tax1 += line.tax1;
    tax2 += line.tax2;
}

// Sums the extended and tax columns over the items matching the invoice number on ITM:INVROWKEY;
// totals come back in the order the fields are listed, and a failed sum gives nullopt.
std::optional<LineSums> sumInvoiceLines(FileManager& items, long long invoice)
{
    const RecordLayout& l = items.layout();
    std::vector<Decimal> totals;
    // ITM:INVNO holds the invoice number as its decimal text.
    if (!items.sum(l.keyIndex(u"ITM:INVROWKEY"), {QVariant(QString::number(invoice))},
                   {l.fieldIndex(u"ITM:EXTENDED"), l.fieldIndex(u"ITM:TAX1"), l.fieldIndex(u"ITM:TAX2")}, &totals)
             .ok())
        return std::nullopt;
    LineSums sums;
    sums.subtotal = money::cents(totals[0]);
    sums.tax1 = money::cents(totals[1]);
    sums.tax2 = money::cents(totals[2]);
    return sums;
}

// Payments match on PAY:FK_INVOICENBR with the number as an integer, unlike the text key the item
// sum uses; a failed sum gives nullopt.
std::optional<Decimal> sumInvoicePayments(FileManager& payments, long long invoice)
{
    const RecordLayout& l = payments.layout();
    std::vector<Decimal> totals;
    if (!payments.sum(l.keyIndex(u"PAY:FK_INVOICENBR"), {QVariant(qlonglong(invoice))}, {l.fieldIndex(u"PAY:AMOUNT")},
                      &totals)
             .ok())
        return std::nullopt;
    return money::cents(totals[0]);
}

// Owed is total less payments; a negative owed is the change and a positive one the balance: total
// 100.00 with payments 120.00 gives change -20.00 and balance 0.00, and with payments 80.00 gives
// balance 20.00 and change 0.00.
void recalculateTotals(InvoiceAmounts& inv)
{
    const Decimal zero = Decimal::fromUnits(0, money::kPlaces);
    inv.total = money::cents(inv.subtotal + inv.tax1 + inv.tax2 + inv.environment + inv.shopFees - inv.credit);
    const Decimal owed = inv.total - inv.paymentsReceived;
    inv.change = owed >= zero ? zero : owed;
    inv.balance = owed <= zero ? zero : owed;
}

// Only a fee still at zero takes the company default, so a fee already entered on the invoice is
// kept.
void applyFeeDefaults(InvoiceAmounts& inv, const CompanyTerms& terms)
{
    if (inv.environment.isZero())
        inv.environment = money::fromReal(terms.environmentFees);
    if (inv.shopFees.isZero())
        inv.shopFees = money::fromReal(terms.shopFees);
}

// Reads the same ten amounts that writeInvoice writes, each through moneyOf.
InvoiceAmounts readInvoice(const RecordBuffer& b)
{
    InvoiceAmounts inv;
    inv.subtotal = moneyOf(b, "INV:SUBTOTAL");
    inv.tax1 = moneyOf(b, "INV:TAX1");
    inv.tax2 = moneyOf(b, "INV:TAX2");
    inv.environment = moneyOf(b, "INV:ENVIRONMENT");
    inv.shopFees = moneyOf(b, "INV:SHOPFEES");
    inv.credit = moneyOf(b, "INV:CREDIT");
    inv.total = moneyOf(b, "INV:TOTAL");
    inv.paymentsReceived = moneyOf(b, "INV:PAYMENTSRCVD");
    inv.balance = moneyOf(b, "INV:BALANCE");
    inv.change = moneyOf(b, "INV:CHANGE");
    return inv;
}

// Writes every amount of InvoiceAmounts, the inputs as well as the derived total, balance and
// change.
std::optional<money::Misfit> writeInvoice(RecordBuffer& b, const InvoiceAmounts& inv)
{
    return money::Write(b)
        .set(u"INV:SUBTOTAL", inv.subtotal, QStringLiteral("Subtotal"))
        .set(u"INV:TAX1", inv.tax1, QStringLiteral("Tax 1"))
        .set(u"INV:TAX2", inv.tax2, QStringLiteral("Tax 2"))
        .set(u"INV:ENVIRONMENT", inv.environment, QStringLiteral("Environment fee"))
        .set(u"INV:SHOPFEES", inv.shopFees, QStringLiteral("Shop fees"))
        .set(u"INV:CREDIT", inv.credit, QStringLiteral("Credit"))
        .set(u"INV:TOTAL", inv.total, QStringLiteral("Total"))
        .set(u"INV:PAYMENTSRCVD", inv.paymentsReceived, QStringLiteral("Payments Rcvd"))
        .set(u"INV:BALANCE", inv.balance, QStringLiteral("Balance"))
        .set(u"INV:CHANGE", inv.change, QStringLiteral("Change Due"))
        .store();
}

}  // namespace corvell
