// The amounts of an invoice and of its lines, computed in one place that the
// line form, the invoice form and the tests call. Widget-free. Every amount is
// Decimal and held in cents (money.h): a line's extended amount and taxes, the
// invoice's sums over all its lines and payments, its fees, total, balance and
// change due. Nothing is summed in binary floating point.
#pragma once

#include "dictionary/money.h"
#include "framework/window/program_services.h"
#include "platform/decimal.h"

#include <QString>

#include <optional>

namespace corvell {

class FileManager;
class RecordBuffer;

// The amounts of one invoice line (an InvItem record).
struct LineAmounts {
    long long quantity = 0;     // may be negative: a return
    Decimal price;
    Decimal extended;
    Decimal tax1;
    Decimal tax2;
    bool noTax1 = false;        // "Do Not Tax with Rate 1"
    bool noTax2 = false;
};

// Quantity or Price accepted: the taxes of unchecked boxes and the extended
// amount follow price × quantity; a checked box leaves its tax as it is.
void repriceLine(LineAmounts& line, const CompanyTerms& terms);
// A tax box accepted (box 1 or 2): a checked box zeroes its tax, an unchecked
// one recomputes it at the company's rate.
void applyTaxBox(LineAmounts& line, int box, const CompanyTerms& terms);
// The line form opening: both boxes applied as they stand, so a saved line's
// taxes follow the company's current rates; the extended amount is kept.
void openLine(LineAmounts& line, const CompanyTerms& terms);
// The "Tax" column of the invoice's line list.
Decimal lineTax(const LineAmounts& line);

LineAmounts readLine(const RecordBuffer& item);
// Stores the line's amounts in an InvItem buffer; when one does not fit its
// field, stores nothing and returns that amount.
std::optional<money::Misfit> writeLine(RecordBuffer& item, const LineAmounts& line);

// The amounts of one invoice (its Invoice record).
struct InvoiceAmounts {
    Decimal subtotal;
    Decimal tax1;
    Decimal tax2;
    Decimal environment;
    Decimal shopFees;
    Decimal credit;
    Decimal total;
    Decimal paymentsReceived;
    Decimal balance;            // never negative
    Decimal change;             // "Change Due": zero or negative

    bool operator==(const InvoiceAmounts&) const = default;
};

struct LineSums {
    Decimal subtotal;
    Decimal tax1;
    Decimal tax2;
    void add(const LineAmounts& line);
};

// The sums of every line and every payment of an invoice (all of them, not
// only a screen's rows), taken by the storage in one read over the invoice's
// key range; nullopt when the read failed, so the caller keeps the amounts it had.
std::optional<LineSums> sumInvoiceLines(FileManager& items, long long invoice);
std::optional<Decimal> sumInvoicePayments(FileManager& payments, long long invoice);

// Total, balance and change due from the sums, fees and credit.
void recalculateTotals(InvoiceAmounts& invoice);
// The invoice form opening: a fee that is exactly zero takes the company's default.
void applyFeeDefaults(InvoiceAmounts& invoice, const CompanyTerms& terms);

InvoiceAmounts readInvoice(const RecordBuffer& invoice);
// Stores the amounts in an Invoice buffer; when one does not fit its field,
// stores nothing and returns that amount.
std::optional<money::Misfit> writeInvoice(RecordBuffer& invoice, const InvoiceAmounts& amounts);

}  // namespace corvell
