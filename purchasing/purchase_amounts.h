// The amounts of a purchase order and its lines, without widgets: a line's
// extended amount, taxes, core-charge total and total from its quantity, unit
// cost, tax boxes and the company's two rates; an order's sums over all its
// lines and its total. Every amount is exact (Decimal) and stored once per
// field by the money rule, so a line's total is the sum of the amounts shown.
#pragma once

#include "dictionary/money.h"
#include "platform/decimal.h"
#include "platform/message_sink.h"
#include "platform/record_buffer.h"
#include "platform/status.h"

namespace corvell {

class FileManager;

// What a line's amounts are computed from.
struct LineTerms {
    Decimal quantity;          // PIT:QTY
    Decimal unitCost;          // PIT:PRICE
    Decimal coreCharge;        // PIT:CORECHARGE, per unit
    Decimal rate1;             // COM:TAXRATE1, a fraction (0.0825)
    Decimal rate2;             // COM:TAXRATE2
    bool noTax1 = false;       // PIT:DO_NOT_TAX_1
    bool noTax2 = false;       // PIT:DO_NOT_TAX_2
};

// A line's amounts, each rounded half away from zero to two places.
struct LineAmounts {
    Decimal extended;          // quantity x unit cost
    Decimal tax1;              // quantity x unit cost x rate 1, or 0
    Decimal tax2;
    Decimal coreChargeTotal;   // core charge x quantity
    Decimal total;             // extended + core-charge total + tax 1 + tax 2
};

LineAmounts lineAmounts(const LineTerms& terms);

// The terms of the PurItems record `line` with the rates of the Company record `company`.
LineTerms lineTerms(const RecordBuffer& line, const RecordBuffer& company);

// Computes the line and stores its five amounts, or raises "Range Error" for
// the first that does not fit (named by its caption on the line form) and
// stores none. False when refused.
[[nodiscard]] bool calculateLine(RecordBuffer& line, const RecordBuffer& company, MessageSink& sink);
// The same without a message: the amount refused, nullopt when all were stored.
[[nodiscard]] std::optional<money::Misfit> calculateLine(RecordBuffer& line, const RecordBuffer& company);

// An order's sums over all its lines.
struct OrderSums {
    Decimal subtotal;          // sum of the extended amounts
    Decimal salesTax;          // sum of tax 1 + tax 2
    Decimal coreCharges;       // sum of the core-charge totals
    int lines = 0;             // lines read
};

// Adds up every PurItems line of order `orderNo` through `items` (its buffer is
// left alone), summed by the storage over the order's range of PIT:KEYORDETNO.
// The storage's status on failure, with `sums` untouched.
// requires: `items` is the PurItems file, in use.
Status sumOrderLines(FileManager& items, long long orderNo, OrderSums* sums);

// Stores the sums into the PurHead record; "Range Error" and nothing stored when one does not fit.
[[nodiscard]] bool storeOrderSums(RecordBuffer& head, const OrderSums& sums, MessageSink& sink);
// The same without a message: the amount refused, nullopt when all were stored.
[[nodiscard]] std::optional<money::Misfit> storeOrderSums(RecordBuffer& head, const OrderSums& sums);

// PUR:SUBTOTAL + PUR:SALESTAX + PUR:SHIP_HANDLE + PUR:OTHER + PUR:CORECHARGES.
Decimal orderTotal(const RecordBuffer& head);
// Stores the order total into PUR:HEADERTOTAL; "Range Error" and nothing stored when it does not fit.
[[nodiscard]] bool storeOrderTotal(RecordBuffer& head, MessageSink& sink);
// The same without a message: the total refused, nullopt when it was stored.
[[nodiscard]] std::optional<money::Misfit> storeOrderTotal(RecordBuffer& head);

}  // namespace corvell
