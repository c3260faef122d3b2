// The alias files: second labels over the stored tables of Customer, Invoice,
// PurHead and WorkOrderHeader, so a window can hold two records of one table at
// once. Built from the base declaration so the stored layouts cannot drift apart.
#include "record_sets.h"

namespace corvell::records {

namespace {

// Replaces everything before the first colon with the alias prefix: "CUS:NAME" with prefix "CUSA"
// becomes "CUSA:NAME".
QString renamed(const QString& name, const QString& prefix)
{
    return prefix + name.mid(name.indexOf(u':'));
}

// An alias over a label that is not among the bases ends the program through qFatal instead of
// returning an empty declaration.
const FileDecl& baseNamed(const QList<FileDecl>& bases, const QString& label)
{
    for (const FileDecl& d : bases)
        if (d.label == label)
            return d;
    qFatal("alias over an undeclared file %s", qPrintable(label));
}

}  // namespace

// The disk name, version and createIfMissing are copied, so the alias opens the same stored table
// as its base. Fields, keys, memos and the numbered key are renamed to the alias prefix, and only
// the labels differ.
FileDecl aliasOver(const FileDecl& base, const QString& label, const QString& prefix,
                   const QList<std::pair<QString, QString>>& keyDescriptions)
{
    FileDecl d;
    d.label = label;
    d.prefix = prefix;
    d.diskName = base.diskName;
    d.createIfMissing = base.createIfMissing;
    d.version = base.version;
    d.aliasOf = base.label;
    for (FieldDecl f : base.fields) {
        f.name = renamed(f.name, prefix);
        d.fields.append(f);
    }
    for (KeyDecl k : base.keys) {
        k.name = renamed(k.name, prefix);
        for (QString& c : k.components)
            c = renamed(c, prefix);
        // Base descriptions are dropped, and each key takes its description from keyDescriptions
        // by its renamed name. If a name is listed twice, the last entry wins.
        k.description.clear();
        for (const auto& [name, description] : keyDescriptions)
            if (name == k.name)
                k.description = description;
        // A key missing from keyDescriptions is caught only in debug builds; release builds keep
        // an empty description.
        Q_ASSERT_X(!k.description.isEmpty(), "aliasOver", qPrintable(k.name));
        d.keys.append(k);
    }
    for (MemoDecl m : base.memos) {
        m.name = renamed(m.name, prefix);
        d.memos.append(m);
    }
    if (!base.numberedKey.isEmpty())
        d.numberedKey = renamed(base.numberedKey, prefix);
    // The numbered component is a position within the key, so it is copied without renaming.
    d.numberedComponent = base.numberedComponent;
    // No priming values: a record primed through an alias gets only its number.
    return d;
}

QList<FileDecl> aliasFiles(const QList<FileDecl>& bases)
{
    // Each list must use the renamed key names in upper case, such as "CUSA:NOKEY", or the assert
    // in aliasOver fires.
    return {
        aliasOver(baseNamed(bases, "Customer"), "CustAlias", "CUSA",
                  {{"CUSA:NOKEY", "Customer Number Key"},
                   {"CUSA:LASTNAMEKEY", "CUSA:LastNameKey"},
                   {"CUSA:NAMEKEY", "Last and First name Key"},
                   {"CUSA:BUSNAMEKEY", "Business Name Key"},
                   {"CUSA:KEYCATAGORY", "CUSA:KeyCatagory"}}),
        aliasOver(baseNamed(bases, "Invoice"), "Invoice_Alias", "INVA",
                  {{"INVA:NOKEY", "Invoice Number Key (AutoNum)"},
                   {"INVA:COMPANYKEY", "INVA:CompanyKey"},
                   {"INVA:CSTDATEKEY", "Customer/Date Key"},
                   {"INVA:VEHICLEKEY", "Vehicle key"},
                   {"INVA:KEYEMPLOYEE", "Employee Id Key"},
                   {"INVA:KEYCUSTOMERNO", "Customer Number"},
                   {"INVA:KEYDATE", "INVA:KeyDate"}}),
        aliasOver(baseNamed(bases, "PurHead"), "PurHeadAlias", "PURA",
                  {{"PURA:KEYORDERNO", "PURA:KeyOrderNO"},
                   {"PURA:COMPANYKEY", "PURA:CompanyKey"},
                   {"PURA:DATEKEY", "PURA:DateKEy"},
                   {"PURA:KEYVENDORID", "PURA:KeyVendorId"}}),
        aliasOver(baseNamed(bases, "WorkOrderHeader"), "WorkOrderHeaderAlias", "WOHA",
                  {{"WOHA:FK_COMPANY", "WOHA:FK_Company"},
                   {"WOHA:FK_CUSTOMER", "WOHA:FK_Customer"},
                   {"WOHA:PK_WORKORDERNO", "WOHA:PK_WorkOrderNo"},
                   {"WOHA:DK_WO_DATE", "WOHA:DK_WO_Date"},
                   {"WOHA:FK_EMP", "WOHA:FK_Emp"}}),
    };
}

}  // namespace corvell::records
