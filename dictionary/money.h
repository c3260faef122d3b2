// Money: the one rule for storing an amount. Every amount is computed in
// Decimal and brought to its field once, rounded half away from zero to the
// field's places (two for a REAL, which then holds the nearest binary value of
// the cents and reads back as the same cents). An amount that does not fit its
// field is refused with a message naming it, never stored cut or wrapped. Any
// context may use these on its own buffers.
#pragma once

#include "platform/decimal.h"
#include "platform/message_sink.h"
#include "platform/record_buffer.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvell::money {


inline constexpr int kPlaces = 2;
// A REAL field keeps cents exactly up to 15 significant digits.
inline constexpr int kRealDigits = 15;

// The amount rounded half away from zero to cents.
Decimal cents(const Decimal& amount);
// A money amount held in a REAL field, as the cents it stands for (0 for NaN or infinity).
Decimal fromReal(double value);
// The REAL value stored for an amount: the nearest double to its cents.
double toReal(const Decimal& amount);

// True when the amount, in cents, fits a field of `digits` digits (two of them
// decimals).
bool fits(const Decimal& amount, int digits);
// An amount refused because it does not fit its field.
struct Misfit {
    QString caption;   // what the amount is ("Extended")
    Decimal amount;
    int digits = 0;    // the field's digits
    int places = kPlaces;  // the field's places, among its digits

    // "Extended 120000.00": the amount named.
    QString what() const;
    // "-99999.99 to 99999.99": what the field holds.
    QString range() const;
    // "Extended 120000.00 does not fit: amounts run from -99999.99 to 99999.99."
    QString text() const;

    bool operator==(const Misfit& other) const { return what() == other.what(); }
};

// Raises "Range Error" for a refused amount, naming it by its caption: "The
// value of Extended 120000.00 must be in range -99999.99 to 99999.99."
void refuse(MessageSink& sink, const Misfit& misfit);

// --- amounts in record fields ---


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
    // `caption` is what the window calls the amount ("Extended"), which a
    // refusal names; empty: the field's name. requires: `field` names a number
    // field of the record.
    Write& set(QStringView field, const Decimal& value, const QString& caption = {});
    // Stores every amount rounded to its field, or raises "Range Error" for the
    // first that does not fit (refuse()) and stores nothing. False when refused.
    [[nodiscard]] bool commit(MessageSink& sink);
    // The same without a message; `why` receives the refusal.
    [[nodiscard]] bool commit(QString* why = nullptr);
    // The same, giving back the amount refused; nullopt when all were stored.
    [[nodiscard]] std::optional<Misfit> store();

private:
    struct Value {
        int field = -1;
        Decimal amount;
        QString caption;
    };
    std::optional<Misfit> check() const;
    RecordBuffer& record_;
    QList<Value> values_;
};

// One amount: Write(record).set(field, value).commit(sink).
[[nodiscard]] bool store(RecordBuffer& record, QStringView field, const Decimal& value, MessageSink& sink);

}  // namespace corvell::money
