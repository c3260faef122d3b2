// Money: how an amount is held in a record field. Every amount is computed in
// Decimal and stored once per field, rounded half away from zero to the field's
// places; a REAL field holds two places, as the nearest double of that rounded
// amount. An amount that does not fit its field is refused with a "Range Error"
// naming the field, and nothing is stored. Any context may use these on its own
// buffers.
#pragma once

#include "platform/decimal.h"
#include "platform/message_sink.h"
#include "platform/record_buffer.h"

#include <QList>

namespace corvell::money {

// Places and digits an amount keeps in a field: DECIMAL(d,p) its own; REAL two
// places and 15 digits (a double gives back every cent of such an amount).
int placesOf(const FieldDecl& field);
int digitsOf(const FieldDecl& field);

// The amount a field holds: a DECIMAL exactly, a REAL read to two places, any
// other number as it is.
Decimal amount(const RecordBuffer& record, int field);
Decimal amount(const RecordBuffer& record, QStringView field);

// True when `value`, rounded to the field's places, fits the field.
bool fits(const FieldDecl& field, const Decimal& value);
// The range an amount must lie in, as the message shows it ("-99999.99 to 99999.99").
QString rangeText(const FieldDecl& field);

// Amounts written together: all of them, or (when one does not fit) none.
class Write {
public:
    explicit Write(RecordBuffer& record) : record_(record) {}
    // requires: `field` names a number field of the record.
    Write& set(QStringView field, const Decimal& value);
    // Stores every amount rounded to its field, or raises "Range Error" for the
    // first that does not fit and stores nothing. False when refused.
    [[nodiscard]] bool commit(MessageSink& sink);
    // The same without a message; `why` receives the refusal.
    [[nodiscard]] bool commit(QString* why = nullptr);

private:
    bool check(int* failed) const;
    RecordBuffer& record_;
    QList<std::pair<int, Decimal>> values_;
};

// One amount: Write(record).set(field, value).commit(sink).
[[nodiscard]] bool store(RecordBuffer& record, QStringView field, const Decimal& value, MessageSink& sink);

}  // namespace corvell::money
