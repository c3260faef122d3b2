// Record file declarations as data: what a file is called, where it lives,
// its fields, keys, memos, numbering and priming values. The dictionary holds
// one FileDecl per record file; the storage engine builds its tables from them.
// Declarations are immutable after start-up and shared by every context.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvell {

enum class FieldType {
    Byte,     // unsigned 0..255, also yes/no flags
    Short,    // signed 16-bit
    Long,     // signed 32-bit; numbers and day-number dates
    Real,     // IEEE double
    Decimal,  // exact DECIMAL(size, places)
    String,   // STRING(size): compares without trailing spaces
    CString,  // CSTRING(size): at most size-1 characters
    Date,     // day number
    Group,    // named range over the `members` fields that follow it
};

struct FieldDecl {
    QString name;             // full name with prefix, "CST:NO"; matched without regard to case
    FieldType type = FieldType::Long;
    int size = 0;             // String/CString: characters; Decimal: digits in all
    int places = 0;           // Decimal: digits after the point
    int count = 1;            // array: number of elements (1 for a plain field)
    int members = 0;          // Group: how many of the following fields belong to it
    QStringList inList;       // when not empty, a record is valid only with one of these values here
};

struct KeyDecl {
    QString name;             // "CST:NOKEY"
    QString description;      // the text messages name the key by, "Customer Number Key"
    QStringList components;   // field names in key order, all ascending
    bool unique = false;      // false: duplicates allowed
    bool caseInsensitive = false;  // text components compare as upper case
    bool primary = false;     // the key the file manager finds a record again by
};

struct MemoDecl {
    QString name;             // "CST:NOTES"
    int maxChars = 1000;      // longer text is cut
};

// A priming value applied when a record is primed for insert.
struct PrimeDecl {
    enum class Source {
        Literal,    // `value`
        Today,      // today's day number
        Field,      // the value of `fromField` ("INV:CSTNO") in the same context's buffer of that file
    };
    QString field;            // the field that receives the value
    Source source = Source::Literal;
    QVariant value;           // Literal
    QString fromField;        // Field
};

struct FileDecl {
    QString label;            // "Customer": the name in code and messages
    QString prefix;           // "CST"
    QString diskName;         // "Customer.dat"; ".dat" is added when there is no extension
    bool createIfMissing = true;  // created empty on first open when missing
    int version = 1;          // layout version the upgrade service brings the stored file to
    QList<FieldDecl> fields;  // record order
    QList<KeyDecl> keys;      // in the order the file lists them (duplicate-key messages follow it)
    QList<MemoDecl> memos;
    QString numberedKey;      // key that receives automatic numbers; empty for none
    int numberedComponent = 0;    // index in that key's components of the numbered one
    QList<PrimeDecl> primes;  // applied in this order, before numbering
    QString aliasOf;          // label of the base file whose records this label shares; empty for none

    // The storage name: the disk name, with ".dat" when it has no extension.
    QString tableName() const;
};

}  // namespace corvell
