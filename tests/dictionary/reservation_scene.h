// Invoices as the invoice form leaves them, for the tests of releasing
// reservations and their helper process: an invoice primed (so reserved) with
// lines saved under it, a payment saved under it, and what is left of one.
// Each returns false (or -1) when a manager operation did not work.
#pragma once

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "tests/support/set_field.h"

#include <vector>

namespace corvell::test {

// Primes an invoice, leaving it reserved, and saves `lines` lines under it
// ("line 1" at 10.25, "line 2" at 20.25, ...).
inline bool reserveInvoice(DataContext& data, int lines, long long* number)
{
    FileManager& invoice = data.file(u"Invoice");
    FileManager& item = data.file(u"InvItem");
    if (data.relation(u"Invoice").open() != Level::Benign || data.relation(u"InvItem").open() != Level::Benign)
        return false;
    if (invoice.primeRecord() != Level::Benign)
        return false;
    *number = invoice.buffer().integer(invoice.layout().fieldIndex(u"INV:NO"));
    for (int i = 0; i < lines; ++i) {
        if (item.primeRecord() != Level::Benign
            || !setField(item.buffer(), u"ITM:INVNO", QString::number(*number))
            || !setField(item.buffer(), u"ITM:DESCRIPTION", QStringLiteral("line %1").arg(i + 1))
            || !setField(item.buffer(), u"ITM:EXTENDED", QStringLiteral("%1.25").arg(10 * (i + 1)))
            || item.insert() != Level::Benign)
            return false;
    }
    return true;
}

// Saves the invoice now in the context's buffer (its form's Save).
inline bool saveInvoice(DataContext& data)
{
    FileManager& invoice = data.file(u"Invoice");
    return setField(invoice.buffer(), u"INV:NAME", QStringLiteral("Saved")) && invoice.insert() == Level::Benign;
}

inline bool addPayment(DataContext& data, long long invoiceNo)
{
    FileManager& payment = data.file(u"Payments");
    return data.relation(u"Payments").open() == Level::Benign && payment.primeRecord() == Level::Benign
           && setField(payment.buffer(), u"PAY:INVOICENBR", invoiceNo) && payment.insert() == Level::Benign;
}

// How many records of `label` hold `value` in `field` (compared as numbers); -1 when the file cannot be read.
inline int countWith(DataContext& data, QStringView label, QStringView field, long long value)
{
    FileManager& file = data.file(label);
    if (data.relation(label).open() != Level::Benign)
        return -1;
    std::vector<Row> all;
    const bool read = file.readPage(-1, Direction::Forward, nullptr, true, 100000, &all).ok();
    data.relation(label).close();
    if (!read)
        return -1;
    const int f = file.layout().fieldIndex(field);
    int n = 0;
    for (const Row& r : all)
        n += r.record.integer(f) == value ? 1 : 0;
    return n;
}

inline int invoicesNumbered(DataContext& data, long long no) { return countWith(data, u"Invoice", u"INV:NO", no); }
inline int linesOf(DataContext& data, long long no) { return countWith(data, u"InvItem", u"ITM:INVNO", no); }

}  // namespace corvell::test
