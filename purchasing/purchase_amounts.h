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

#include <optional>

namespace corvell {

class FileManager;

// What a line's amounts are computed from.
struct OrderLineTerms {
    Decimal quantity;          // PIT:QTY
    Decimal unitCost;          // PIT:PRICE
    Decimal coreCharge;        // PIT:CORECHARGE, per unit
    Decimal rate1;             // COM:TAXRATE1, a fraction (0.0825)
    Decimal rate2;             // COM:TAXRATE2
    bool noTax1 = false;       // PIT:DO_NOT_TAX_1
    bool noTax2 = false;       // PIT:DO_NOT_TAX_2
};

// A line's amounts, each rounded half away from zero to two places.
struct OrderLineAmounts {
    Decimal extended;          // PIT:EXTENDED: quantity x unit cost
    Decimal tax1;              // PIT:TAX1: quantity x unit cost x rate 1, or 0
    Decimal tax2;              // PIT:TAX2
    Decimal coreChargeTotal;   // PIT:CORECHARGETOTAL: core charge x quantity
    Decimal total;             // PIT:TOTAL: extended + core-charge total + tax 1 + tax 2
};

OrderLineAmounts lineAmounts(const OrderLineTerms& terms);

// The terms of the PurItems record `line` with the rates of the Company record `company`.
OrderLineTerms lineTerms(const RecordBuffer& line, const RecordBuffer& company);
// The amounts a PurItems record holds.
OrderLineAmounts readOrderLine(const RecordBuffer& line);
// Stores the five amounts in a PurItems record, each named by its caption on
// the line form; when one does not fit, stores none and returns it.
[[nodiscard]] std::optional<money::Misfit> writeOrderLine(RecordBuffer& line, const OrderLineAmounts& amounts);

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

    // The sums with one line's amounts `was` replaced by `now` (a line being
    // changed; a new line was blank); the count of lines is kept.
    void replace(const OrderLineAmounts& was, const OrderLineAmounts& now);
};

// Adds up every PurItems line of order `orderNo` through `items` (its buffer is
// left alone), summed by the storage over the order's range of PIT:KEYORDETNO.
// The storage's status on failure, with `sums` untouched.
// requires: `items` is the PurItems file, in use.
Status sumOrderLines(FileManager& items, long long orderNo, OrderSums* sums);

// The amounts of one order (its PurHead record).
struct OrderAmounts {
    Decimal subtotal;          // PUR:SUBTOTAL
    Decimal salesTax;          // PUR:SALESTAX
    Decimal shipHandle;        // PUR:SHIP_HANDLE, typed on the order form
    Decimal other;             // PUR:OTHER, typed on the order form
    Decimal coreCharges;       // PUR:CORECHARGES
    Decimal total;             // PUR:HEADERTOTAL

    // The line sums taken into the order's amounts (the total is left as it is).
    void take(const OrderSums& sums);
};

OrderAmounts readOrder(const RecordBuffer& head);
// Subtotal + sales tax + shipping and handling + other + core charges.
Decimal orderTotal(const OrderAmounts& order);

// Stores the sums into the PurHead record; "Range Error" and nothing stored when one does not fit.
[[nodiscard]] bool storeOrderSums(RecordBuffer& head, const OrderSums& sums, MessageSink& sink);
// The same without a message: the amount refused, nullopt when all were stored.
[[nodiscard]] std::optional<money::Misfit> storeOrderSums(RecordBuffer& head, const OrderSums& sums);

// Stores the total of the order's amounts as they stand into PUR:HEADERTOTAL;
// "Range Error" and nothing stored when it does not fit.
[[nodiscard]] bool storeOrderTotal(RecordBuffer& head, MessageSink& sink);
// The same without a message: the total refused, nullopt when it was stored.
[[nodiscard]] std::optional<money::Misfit> storeOrderTotal(RecordBuffer& head);
// Stores the order's sums and total (not the amounts typed on the form) into
// the PurHead record, all or none: when one does not fit (the sums are checked
// before the total) stores none and returns it.
[[nodiscard]] std::optional<money::Misfit> writeOrder(RecordBuffer& head, const OrderAmounts& order);

}  // namespace corvell
