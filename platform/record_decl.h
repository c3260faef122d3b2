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

// Whether values of the type are text: STRING, CSTRING, and a GROUP read or
// assigned as a whole. Every other type holds a number.
constexpr bool isText(FieldType type)
{
    return type == FieldType::String || type == FieldType::CString || type == FieldType::Group;
}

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
    // A case-sensitive key whose first text component lists locate on without
    // regard to case: the storage keeps a folded twin of that component and an
    // index on it, so a locator is one seek (each write keeps one more index).
    bool located = false;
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

// Builders the declaration tables are written with, so that a table reads as
// the list of fields and keys it declares. `using namespace corvell::decl;`
// brings them and the key attributes into a declaration file or test fixture.
namespace decl {

// A field of any type; the short forms below are what tables use.
inline FieldDecl field(const QString& name, FieldType type, int size = 0, int places = 0, int count = 1,
                       int members = 0)
{
    FieldDecl f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.places = places;
    f.count = count;
    f.members = members;
    return f;
}
inline FieldDecl byteField(const QString& name, int count = 1) { return field(name, FieldType::Byte, 0, 0, count); }
inline FieldDecl shortField(const QString& name) { return field(name, FieldType::Short); }
inline FieldDecl longField(const QString& name) { return field(name, FieldType::Long); }
inline FieldDecl realField(const QString& name) { return field(name, FieldType::Real); }
inline FieldDecl dateField(const QString& name) { return field(name, FieldType::Date); }
// DECIMAL(digits, places).
inline FieldDecl decimalField(const QString& name, int digits, int places)
{
    return field(name, FieldType::Decimal, digits, places);
}
// STRING(chars), or an array of `count` of them.
inline FieldDecl stringField(const QString& name, int chars, int count = 1)
{
    return field(name, FieldType::String, chars, 0, count);
}
inline FieldDecl cstringField(const QString& name, int chars) { return field(name, FieldType::CString, chars); }
// A group over the `members` fields that follow it.
inline FieldDecl groupField(const QString& name, int members) { return field(name, FieldType::Group, 0, 0, 1, members); }

// Key attributes, combined with |. A key without Unique allows duplicates;
// without NoCase it compares text as stored; Located: see KeyDecl::located.
enum class KeyAttr : unsigned { Duplicates = 0, Unique = 1, NoCase = 2, Primary = 4, Located = 8 };
using enum KeyAttr;

constexpr KeyAttr operator|(KeyAttr a, KeyAttr b) { return KeyAttr(unsigned(a) | unsigned(b)); }
// Whether `attrs` holds `attr`.
constexpr bool has(KeyAttr attrs, KeyAttr attr) { return (unsigned(attrs) & unsigned(attr)) != 0; }

inline KeyDecl key(const QString& name, const QString& description, const QStringList& components, KeyAttr attrs)
{
    KeyDecl k;
    k.name = name;
    k.description = description;
    k.components = components;
    k.unique = has(attrs, Unique);
    k.caseInsensitive = has(attrs, NoCase);
    k.primary = has(attrs, Primary);
    k.located = has(attrs, Located);
    return k;
}

// Priming values: a constant, today's day number, or the named field of another
// file's buffer in the same context ("INV:CSTNO").
inline PrimeDecl primeValue(const QString& name, const QVariant& value)
{
    return {name, PrimeDecl::Source::Literal, value, QString()};
}
inline PrimeDecl primeToday(const QString& name) { return {name, PrimeDecl::Source::Today, QVariant(), QString()}; }
inline PrimeDecl primeFrom(const QString& name, const QString& fromField)
{
    return {name, PrimeDecl::Source::Field, QVariant(), fromField};
}

}  // namespace decl

}  // namespace corvell
