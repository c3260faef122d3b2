// The record declarations of the dictionary, one function per group of files,
// and the short constructors they are written with. Internal to the dictionary:
// everything else reaches the declarations through dictionary/declarations.h.
#pragma once

#include "platform/record_decl.h"

#include <QList>
#include <utility>

namespace corvell::records {

// Customer, Invoice, InvItem, Payments, PmtType, Product, Vehicle.
QList<FileDecl> salesFiles();
// Vendor, PurHead, PurItems, Employee, Company, SysPref.
QList<FileDecl> purchasingFiles();
// The histories, the export, the work orders, Translations and the report-definition store.
QList<FileDecl> otherFiles();
// RRDefinition and its seven detail files.
QList<FileDecl> reportDefinitionFiles();
// The plain text import file; see dictionary/declarations.h for why it stands apart.
FileDecl importTextFile();
// CustAlias, Invoice_Alias, PurHeadAlias, WorkOrderHeaderAlias, built over `bases`
// (which must hold Customer, Invoice, PurHead and WorkOrderHeader).
QList<FileDecl> aliasFiles(const QList<FileDecl>& bases);

// A second label over `base`'s stored table: every field, key and memo renamed with
// `prefix`, in the same order with the same types, components and attributes, so the
// stored layout is the base's. `keyDescriptions` maps each alias key name to its text.
FileDecl aliasOver(const FileDecl& base, const QString& label, const QString& prefix,
                   const QList<std::pair<QString, QString>>& keyDescriptions);

// ---- constructors the declaration tables are written with

// A field of any type; the short forms below are what the tables use.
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
inline FieldDecl decimalField(const QString& name, int digits, int places)
{
    return field(name, FieldType::Decimal, digits, places);
}
inline FieldDecl stringField(const QString& name, int chars, int count = 1)
{
    return field(name, FieldType::String, chars, 0, count);
}
inline FieldDecl cstringField(const QString& name, int chars) { return field(name, FieldType::CString, chars); }
// A group over the `members` fields that follow it.
inline FieldDecl groupField(const QString& name, int members) { return field(name, FieldType::Group, 0, 0, 1, members); }

// Priming values.
inline PrimeDecl primeValue(const QString& name, const QVariant& value)
{
    return {name, PrimeDecl::Source::Literal, value, QString()};
}
inline PrimeDecl primeToday(const QString& name) { return {name, PrimeDecl::Source::Today, QVariant(), QString()}; }
// From the named field of another file's buffer in the same context ("INV:CSTNO").
inline PrimeDecl primeFrom(const QString& name, const QString& fromField)
{
    return {name, PrimeDecl::Source::Field, QVariant(), fromField};
}

// Key attributes, combined with |. A key without Unique allows duplicates;
// without NoCase it compares text as stored.
enum KeyAttr : unsigned { Duplicates = 0, Unique = 1, NoCase = 2, Primary = 4 };

inline KeyDecl key(const QString& name, const QString& description, const QStringList& components, unsigned attrs)
{
    return {name, description, components, (attrs & Unique) != 0, (attrs & NoCase) != 0, (attrs & Primary) != 0};
}

}  // namespace corvell::records
