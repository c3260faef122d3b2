// The record declarations: each file's table facts and record size worked out
// from its field types, every key's description, components and attributes as
// listed, keys that name real fields, aliases stored exactly as
// their base files, every file created and opened on real storage, priming
// values, the work-order type rule and the two widened fields; the located
// keys' locators and the forms' sums seek on their indexes.
#include "storage_fixture.h"

#include "dictionary/declarations.h"
#include "platform/day_date.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_query_plans.h"

#include <QSet>
#include <QTest>

using namespace corvell;
using corvell::test::StorageFixture;

namespace {

// What each file's table says of it.
struct FileFacts {
    const char* label;
    const char* prefix;
    const char* table;        // the stored name: the disk name with ".dat" when it has no extension
    int recordSize;           // bytes
    const char* numberedKey;  // "" for none
    // Which component of the numbered key takes the number. ItemHist is the only row with 1 (its
    // second component); every other row has 0.
    int numberedComponent;
    // Compared with the declaration's version. Each alias row carries the same version as its
    // base.
    int version;
    const char* aliasOf;      // "" for a file of its own
};

// One row per declared file, kept in a function-local static so every data function and test reads
// the same list. Each alias row repeats its base's table, record size, numbered component and
// version. Only the label, the prefix and the prefixed name of the numbered key differ.
const QList<FileFacts>& fileFacts()
{
    // Translations keeps the extension of its own disk name and is the only row at version 0. The
    // fileFacts test expects it to be the only file with createIfMissing off.
    static const QList<FileFacts> facts = {
        {"Customer", "CST", "Customer.dat", 182, "CST:NOKEY", 0, 3, ""},
        {"Invoice", "INV", "Invoice.dat", 450, "INV:NOKEY", 0, 11, ""},
        {"InvItem", "ITM", "INVITEM.dat", 99 + 3, "ITM:INVITEMNO", 0, 18, ""},  // ITM:ROW a LONG, not a byte
        {"Payments", "PAY", "Payments.dat", 62, "PAY:PK_PAYMENTID", 0, 1, ""},
        {"PmtType", "PMT", "PMTTYPE.dat", 30, "", 0, 1, ""},
        {"Product", "PRD", "PRODUCT.dat", 84, "", 0, 3, ""},
        {"Vehicle", "VEH", "VEHICLE.dat", 56, "VEH:KEYVEHID", 0, 4, ""},
        {"Vendor", "VEN", "VENDOR.dat", 128, "VEN:KEYVENDORID", 0, 3, ""},
        {"PurHead", "PUR", "PurHead.dat", 410, "PUR:KEYORDERNO", 0, 10, ""},
        {"PurItems", "PIT", "PURITEMS.dat", 137, "PIT:KEYLINENO", 0, 13, ""},
        {"Employee", "EMP", "EMPLOYEE.dat", 140, "EMP:KEYEMPID", 0, 1, ""},
        {"Company", "COM", "COMPANY.dat", 177 + 10, "COM:RECIDKEY", 0, 15, ""},  // COM:FAX 20 characters, not 10
        {"SysPref", "SYS", "SYSPREF.dat", 17, "SYS:KEYRECNO", 0, 6, ""},
        {"InvHist", "INV1", "INVHIST.dat", 281, "", 0, 6, ""},
        {"ItemHist", "ITM1", "ITEMHIST.dat", 83, "ITM1:INVROWKEY", 1, 4, ""},
        {"CustExport", "EXP", "Custexport.dat", 121, "", 0, 2, ""},
        {"WorkOrderHeader", "WOH", "WorkOrderHeader.dat", 454, "WOH:PK_WORKORDERNO", 0, 2, ""},
        {"WorkOrderItem", "WOR", "WorkOrderItem.dat", 112, "WOR:PK_WOLINEID", 0, 1, ""},
        {"Translations", "TRNS", "Quillaton.btl", 14848, "", 0, 0, ""},
        {"RRDefinition", "RRDFN", "rrdefinition.dat", 6494, "RRDFN:CODEKEY", 0, 1, ""},
        {"RRDEFNFIELDS", "RRDFL", "rrdefnfields.dat", 2464, "", 0, 1, ""},
        {"RRDEFNFILES", "RRDFI", "rrdefnfiles.dat", 1558, "", 0, 1, ""},
        {"RRDEFNBAND", "RRDFB", "rrdefnband.dat", 276, "", 0, 1, ""},
        {"RRDEFNBANDCONTROLS", "RRDBC", "rrdefnbandcontrols.dat", 1684, "", 0, 1, ""},
        {"RRDEFNTOTAL", "RRDTL", "rrdefntotal.dat", 204, "", 0, 1, ""},
        {"RRDEFNCALCS", "RRDFC", "rrdefncalcs.dat", 1226, "", 0, 1, ""},
        {"RRDEFNSECOND", "RRDFS", "rrdefnsecond.dat", 5300, "", 0, 1, ""},
        {"CustAlias", "CUSA", "Customer.dat", 182, "CUSA:NOKEY", 0, 3, "Customer"},
        {"Invoice_Alias", "INVA", "Invoice.dat", 450, "INVA:NOKEY", 0, 11, "Invoice"},
        {"PurHeadAlias", "PURA", "PurHead.dat", 410, "PURA:KEYORDERNO", 0, 10, "PurHead"},
        {"WorkOrderHeaderAlias", "WOHA", "WorkOrderHeader.dat", 454, "WOHA:PK_WORKORDERNO", 0, 2, "WorkOrderHeader"},
    };
    return facts;
}

// Every key as the declarations' tables list it: file, name, description,
// components in order, and attributes: U unique (else duplicates allowed),
// N case-insensitive, P primary, L located by lists without regard to case.
// Keys of a file in the order the file lists them.
struct KeyFacts {
    const char* label;
    const char* name;
    const char* description;
    // The components in key order. They are compared as a whole list, so reordering them fails the
    // comparison.
    QStringList components;
    // The letters may appear in any order. A missing letter means the opposite attribute, so "" is
    // a key that allows duplicates, compares case, is not primary and is not located.
    const char* attributes;
};

// Grouped by file, in each file's declared order. keysAsListed compares the i-th listed key of a
// file with its i-th declared key, so moving a key within its file fails even when the key itself
// is unchanged.
const QList<KeyFacts>& keyFacts()
{
    // Only Vendor, PurHead and PurHead's alias carry L. locatorsAndSumsSeekTheirIndexes counts the
    // located keys over Vendor and PurHead and expects exactly two.
    static const QList<KeyFacts> facts = {
        {"Customer", "CST:NOKEY", "Customer Number Key", {"CST:NO"}, "UNP"},
        {"Customer", "CST:LASTNAMEKEY", "Cst:LastNameKey", {"CST:LNAME"}, "N"},
        {"Customer", "CST:NAMEKEY", "Last and First name Key", {"CST:LNAME", "CST:FNAME"}, "N"},
        {"Customer", "CST:BUSNAMEKEY", "Business Name Key", {"CST:BNAME"}, "N"},
        {"Customer", "CST:KEYCATAGORY", "Cst:KeyCatagory", {"CST:CATAGORY"}, "N"},

        {"Invoice", "INV:NOKEY", "Invoice Number Key (AutoNum)", {"INV:NO"}, "UP"},
        {"Invoice", "INV:COMPANYKEY", "Inv:CompanyKey", {"INV:COMPANYNBR"}, ""},
        {"Invoice", "INV:CSTDATEKEY", "Customer/Date Key", {"INV:CSTNO", "INV:DATE"}, "N"},
        {"Invoice", "INV:VEHICLEKEY", "Vehicle key", {"INV:VEHICLEID"}, "N"},
        {"Invoice", "INV:KEYEMPLOYEE", "Employee Id Key", {"INV:EMPID"}, "N"},
        {"Invoice", "INV:KEYCUSTOMERNO", "Customer Number", {"INV:CSTNO"}, "N"},
        {"Invoice", "INV:KEYDATE", "Inv:KeyDate", {"INV:DATE"}, "N"},

        {"InvItem", "ITM:INVITEMNO", "Itm:InvItemNo", {"ITM:ROW"}, "UP"},
        {"InvItem", "ITM:INVROWKEY", "Itm:InvRowKey", {"ITM:INVNO", "ITM:ROW"}, "U"},
        {"InvItem", "ITM:PRDDATEKEY", "Itm:PrdDateKey", {"ITM:PRDNO", "ITM:DATE"}, ""},
        {"InvItem", "ITM:CSTDATEKEY", "Itm:CstDateKey", {"ITM:CSTNO", "ITM:DATE"}, ""},

        {"Payments", "PAY:PK_PAYMENTID", "PAY:PK_PaymentID", {"PAY:PAYMENTID"}, "UP"},
        {"Payments", "PAY:FK_INVOICENBR", "PAY:FK_InvoiceNbr", {"PAY:INVOICENBR"}, ""},
        {"Payments", "PAY:IX_METHODOFPAY", "PAY:IX_MethodOfPay", {"PAY:METHOD"}, ""},

        {"PmtType", "PMT:IDKEY", "Pmt:IDKey", {"PMT:ID"}, "UP"},
        {"PmtType", "PMT:DISPLAYKEY", "Pmt:DisplayKey", {"PMT:DISPLAYORDER"}, ""},

        {"Product", "PRD:NOKEY", "Product Number Key", {"PRD:NO"}, "UNP"},
        {"Product", "PRD:NAMEKEY", "Product Name Key", {"PRD:NAME"}, ""},
        {"Product", "PRD:KEYVENDORID", "Vendor Id Key", {"PRD:VENDORID"}, "N"},

        {"Vehicle", "VEH:KEYVEHID", "VEH:KeyVehId", {"VEH:VEHID"}, "N"},
        {"Vehicle", "VEH:PRIORITYKEY", "VEH:PriorityKey", {"VEH:PRIORITY"}, "UN"},
        {"Vehicle", "VEH:MAKEKEY", "Make", {"VEH:MAKE"}, "N"},
        {"Vehicle", "VEH:KEYNO", "FORIEGN KEY", {"VEH:NO"}, ""},

        {"Vendor", "VEN:KEYVENDORID", "VEN:KeyVendorId", {"VEN:VENDORID"}, "UNP"},
        {"Vendor", "VEN:KEYVENDORNAME", "VEN:KeyVendorName", {"VEN:VENDORNAME"}, "L"},

        {"PurHead", "PUR:KEYORDERNO", "PUR:KeyOrderNO", {"PUR:ORDERNO"}, "UP"},
        {"PurHead", "PUR:COMPANYKEY", "PUR:CompanyKey", {"PUR:COMPANYID"}, ""},
        {"PurHead", "PUR:DATEKEY", "PUR:DateKEy", {"PUR:DATE"}, "N"},
        {"PurHead", "PUR:KEYVENDORID", "PUR:KeyVendorId", {"PUR:VENDORID"}, "L"},

        {"PurItems", "PIT:KEYLINENO", "PIT:KeyLineNo", {"PIT:LINENO"}, "UN"},
        {"PurItems", "PIT:KEYPRODNO", "Product Number", {"PIT:PRODUCTNO"}, "N"},
        {"PurItems", "PIT:KEYORDETNO", "PIT:KeyOrdetNo", {"PIT:ORDETNO"}, ""},

        {"Employee", "EMP:KEYEMPID", "EMP:KeyEmpId", {"EMP:EMPID"}, "UN"},
        {"Employee", "EMP:KEYLASTNAME", "Orderby Lastname", {"EMP:LNAME"}, "N"},

        {"Company", "COM:RECIDKEY", "COM:RecIdKey", {"COM:RECID"}, "UNP"},

        {"SysPref", "SYS:KEYRECNO", "SYS:Keyrecno", {"SYS:RECNO"}, "UP"},

        {"InvHist", "INV1:NOKEY", "Invoice Number Key (AutoNum)", {"INV1:NO"}, "UP"},
        {"InvHist", "INV1:CSTDATEKEY", "Customer/Date Key", {"INV1:CSTNO", "INV1:DATE"}, "N"},
        {"InvHist", "INV1:VEHICLEKEY", "Vehicle key", {"INV1:VEHICLEID"}, "N"},
        {"InvHist", "INV1:KEYEMPLOYEE", "Employee Id Key", {"INV1:EMPID"}, "N"},
        {"InvHist", "INV1:KEYCUSTOMERNO", "Customer Number", {"INV1:CSTNO"}, "N"},
        {"InvHist", "INV1:KEYDATE", "Inv1:KeyDate", {"INV1:DATE"}, "N"},

        {"ItemHist", "ITM1:INVROWKEY", "Itm1:InvRowKey", {"ITM1:INVNO", "ITM1:ROW"}, "UP"},
        {"ItemHist", "ITM1:PRDDATEKEY", "Itm1:PrdDateKey", {"ITM1:PRDNO", "ITM1:DATE"}, ""},
        {"ItemHist", "ITM1:CSTDATEKEY", "Itm1:CstDateKey", {"ITM1:CSTNO", "ITM1:DATE"}, ""},

        {"WorkOrderHeader", "WOH:FK_COMPANY", "WOH:FK_Company", {"WOH:COMPANYNBR"}, ""},
        {"WorkOrderHeader", "WOH:FK_CUSTOMER", "WOH:FK_Customer", {"WOH:CUSTOMERID"}, ""},
        {"WorkOrderHeader", "WOH:PK_WORKORDERNO", "WOH:PK_WorkOrderNo", {"WOH:WORKORDERNO"}, "UP"},
        {"WorkOrderHeader", "WOH:DK_WO_DATE", "WOH:DK_WO_Date", {"WOH:WO_DATE"}, ""},
        {"WorkOrderHeader", "WOH:FK_EMP", "WOH:FK_Emp", {"WOH:EMPID"}, ""},

        {"WorkOrderItem", "WOR:PK_WOLINEID", "Wor:PK_WOLineID", {"WOR:WOLINEID"}, "UP"},
        {"WorkOrderItem", "WOR:FK_WORKORDER", "Wor:FK_WorkOrder", {"WOR:WORKORDERNO"}, ""},

        {"Translations", "TRNS:KEY_DEFLANG", "Trns:KEY_DEFLANG", {"TRNS:DEFLANG"}, "UP"},

        // The report-definition store: unique keys compare case, the others do not.
        {"RRDefinition", "RRDFN:CODEKEY", "RRDFN:CODEKEY", {"RRDFN:DEFNCODE"}, "UP"},
        {"RRDefinition", "RRDFN:DESCKEY", "RRDFN:DESCKEY", {"RRDFN:DESCRIPTION"}, "N"},
        {"RRDefinition", "RRDFN:LINKKEY", "RRDFN:LINKKEY", {"RRDFN:LINKNUMBER"}, "N"},
        {"RRDefinition", "RRDFN:MODIFIEDKEY", "RRDFN:MODIFIEDKEY", {"RRDFN:DATEMODIFIED", "RRDFN:TIMEMODIFIED"}, "N"},
        {"RRDEFNFIELDS", "RRDFL:TYPEKEY", "RRDFL:TYPEKEY", {"RRDFL:FIELDTYPE", "RRDFL:NAME"}, "N"},
        {"RRDEFNFIELDS", "RRDFL:RRDFLKEY", "RRDFL:RRDFLKEY", {"RRDFL:DEFNCODE", "RRDFL:NAME"}, "UP"},
        {"RRDEFNFIELDS", "RRDFL:NAMEKEY", "RRDFL:NAMEKEY", {"RRDFL:NAME"}, "N"},
        {"RRDEFNFILES", "RRDFI:RRDFIKEY", "RRDFI:RRDFIKEY", {"RRDFI:DEFNCODE", "RRDFI:TREEORDER"}, "N"},
        {"RRDEFNFILES", "RRDFI:RNKEY", "RRDFI:RNKEY", {"RRDFI:RECORDNUMBER"}, "UP"},
        {"RRDEFNFILES", "RRDFI:TYPEKEY", "RRDFI:TypeKey", {"RRDFI:DEFNCODE", "RRDFI:ITEMTYPE"}, "N"},
        {"RRDEFNFILES", "RRDFI:ENTRYTYPEKEY", "RRDFI:EntryTypeKey", {"RRDFI:DEFNCODE", "RRDFI:ENTRYTYPE"}, "N"},
        {"RRDEFNBAND", "RRDFB:RRDFBKEY", "RRDFB:RRDFBKey", {"RRDFB:RECORDNUMBER"}, "UP"},
        {"RRDEFNBANDCONTROLS", "RRDBC:RECORDNUMBERKEY", "RRDBC:RecordNumberKey", {"RRDBC:RECORDNUMBER"}, "UP"},
        {"RRDEFNBANDCONTROLS", "RRDBC:BANDKEY", "RRDBC:BandKey", {"RRDBC:BANDNUMBER"}, "N"},
        {"RRDEFNBANDCONTROLS", "RRDBC:BANDZORDERKEY", "RRDBC:BandZOrderKey", {"RRDBC:BANDNUMBER", "RRDBC:ZORDER"}, "N"},
        {"RRDEFNTOTAL", "RRDTL:RRDTLKEY", "RRDTL:RRDTLKEY", {"RRDTL:RECORDNUMBER", "RRDTL:FIELD"}, "UP"},
        {"RRDEFNCALCS", "RRDFC:RRDFCKEY", "RRDFC:RRDFCKEY", {"RRDFC:RECORDNUMBER"}, "UP"},
        {"RRDEFNSECOND", "RRDFS:RRDFSKEY", "RRDFS:RRDFSkey", {"RRDFS:RECORDNUMBER"}, "UP"},

        // The alias files: their base's keys under the alias prefix, with descriptions of their own.
        {"CustAlias", "CUSA:NOKEY", "Customer Number Key", {"CUSA:NO"}, "UNP"},
        {"CustAlias", "CUSA:LASTNAMEKEY", "CUSA:LastNameKey", {"CUSA:LNAME"}, "N"},
        {"CustAlias", "CUSA:NAMEKEY", "Last and First name Key", {"CUSA:LNAME", "CUSA:FNAME"}, "N"},
        {"CustAlias", "CUSA:BUSNAMEKEY", "Business Name Key", {"CUSA:BNAME"}, "N"},
        {"CustAlias", "CUSA:KEYCATAGORY", "CUSA:KeyCatagory", {"CUSA:CATAGORY"}, "N"},

        {"Invoice_Alias", "INVA:NOKEY", "Invoice Number Key (AutoNum)", {"INVA:NO"}, "UP"},
        {"Invoice_Alias", "INVA:COMPANYKEY", "INVA:CompanyKey", {"INVA:COMPANYNBR"}, ""},
        {"Invoice_Alias", "INVA:CSTDATEKEY", "Customer/Date Key", {"INVA:CSTNO", "INVA:DATE"}, "N"},
        {"Invoice_Alias", "INVA:VEHICLEKEY", "Vehicle key", {"INVA:VEHICLEID"}, "N"},
        {"Invoice_Alias", "INVA:KEYEMPLOYEE", "Employee Id Key", {"INVA:EMPID"}, "N"},
        {"Invoice_Alias", "INVA:KEYCUSTOMERNO", "Customer Number", {"INVA:CSTNO"}, "N"},
        {"Invoice_Alias", "INVA:KEYDATE", "INVA:KeyDate", {"INVA:DATE"}, "N"},

        {"PurHeadAlias", "PURA:KEYORDERNO", "PURA:KeyOrderNO", {"PURA:ORDERNO"}, "UP"},
        {"PurHeadAlias", "PURA:COMPANYKEY", "PURA:CompanyKey", {"PURA:COMPANYID"}, ""},
        {"PurHeadAlias", "PURA:DATEKEY", "PURA:DateKEy", {"PURA:DATE"}, "N"},
        {"PurHeadAlias", "PURA:KEYVENDORID", "PURA:KeyVendorId", {"PURA:VENDORID"}, "L"},

        {"WorkOrderHeaderAlias", "WOHA:FK_COMPANY", "WOHA:FK_Company", {"WOHA:COMPANYNBR"}, ""},
        {"WorkOrderHeaderAlias", "WOHA:FK_CUSTOMER", "WOHA:FK_Customer", {"WOHA:CUSTOMERID"}, ""},
        {"WorkOrderHeaderAlias", "WOHA:PK_WORKORDERNO", "WOHA:PK_WorkOrderNo", {"WOHA:WORKORDERNO"}, "UP"},
        {"WorkOrderHeaderAlias", "WOHA:DK_WO_DATE", "WOHA:DK_WO_Date", {"WOHA:WO_DATE"}, ""},
        {"WorkOrderHeaderAlias", "WOHA:FK_EMP", "WOHA:FK_Emp", {"WOHA:EMPID"}, ""},
    };
    return facts;
}

// A catalog holding every record declaration, built afresh on each call so each test gets its own.
// No relations are declared in it.
Catalog fullCatalog()
{
    Catalog c;
    declareRecords(c);
    return c;
}

// The bytes a field takes in the fixed record image, by its type.
int fieldBytes(const FieldDecl& f)
{
    int each = 0;
    switch (f.type) {
    case FieldType::Byte: each = 1; break;
    case FieldType::Short: each = 2; break;
    case FieldType::Long: each = 4; break;
    case FieldType::Real: each = 8; break;
    // Decimal takes size / 2 + 1 bytes with integer division, so a 7-digit field takes 4 bytes and
    // a 1-digit field takes 1.
    case FieldType::Decimal: each = f.size / 2 + 1; break;
    case FieldType::String:
    case FieldType::CString: each = f.size; break;
    case FieldType::Date: each = 4; break;
    // A group adds no bytes of its own. Its members follow it in the field list and are counted
    // there.
    case FieldType::Group: each = 0; break;
    }
    // count repeats an array field, and a count of 0 is treated as 1. Example: a String of size 10
    // with count 3 takes 30 bytes.
    return each * std::max(1, f.count);
}

// The record image size listed in the fileFacts rows: the sum over all fields, with memos not
// counted.
int recordSize(const FileDecl& d)
{
    int bytes = 0;
    for (const FieldDecl& f : d.fields)
        bytes += fieldBytes(f);
    return bytes;
}

// The types a numbered key component may have besides String; Real and Date are not accepted.
bool isNumeric(FieldType t)
{
    return t == FieldType::Byte || t == FieldType::Short || t == FieldType::Long || t == FieldType::Decimal;
}

// A shared data function that makes one row per FileFacts entry, named after its label. Each
// per-file test therefore runs once for every declared file, aliases included.
void addRowPerFile()
{
    QTest::addColumn<QString>("label");
    for (const FileFacts& f : fileFacts())
        QTest::newRow(f.label) << QString(f.label);
}

}  // namespace

// Every slot reads the declarations through fullCatalog(). The slots that open files build a
// StorageFixture over a fresh data directory, so the tables of one row never reach another.
class TestDeclarations : public QObject {
    Q_OBJECT
private slots:
    void declarationListHoldsEveryFile();
    void fileFacts_data();
    void fileFacts();
    void importTextFileStandsApart();
    void keysAndNames_data() { addRowPerFile(); }
    void keysAndNames();
    void keysAsListed_data() { addRowPerFile(); }
    void keysAsListed();
    void tablesAreSharedOnlyByAliases();
    void aliasStoredAsBase_data();
    void aliasStoredAsBase();
    void alternateNames_data();
    void alternateNames();
    void everyFileOpens_data() { addRowPerFile(); }
    void everyFileOpens();
    void priming_data();
    void priming();
    void workOrderType_data();
    void workOrderType();
    void widenedFieldsKeepValues_data();
    void widenedFieldsKeepValues();
    void invoiceLinesNumberPast255();
    void locatorsAndSumsSeekTheirIndexes();
};

// Compares the sorted label lists. A file that is declared but missing from fileFacts, or listed
// but not declared, fails with both lists shown. A label declared twice also fails, because the
// counts then differ.
void TestDeclarations::declarationListHoldsEveryFile()
{
    QStringList expected;
    for (const FileFacts& f : ::fileFacts())
        expected << f.label;
    QStringList declared;
    const Catalog catalog = fullCatalog();
    for (const LayoutPtr& f : catalog.files())
        declared << f->label();
    expected.sort();
    declared.sort();
    QCOMPARE(declared, expected);
}

// Each row carries only the index into fileFacts; the test reads the facts back from the list.
void TestDeclarations::fileFacts_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < ::fileFacts().size(); ++i)
        QTest::newRow(::fileFacts()[i].label) << i;
}

// Checks one file's declaration field by field against its FileFacts entry. The layout must be
// found by its label.
void TestDeclarations::fileFacts()
{
    QFETCH(int, index);
    const FileFacts& facts = ::fileFacts()[index];
    const Catalog catalog = fullCatalog();
    const LayoutPtr layout = catalog.find(QString(facts.label));
    QVERIFY(layout);
    const FileDecl& d = layout->decl();
    QCOMPARE(d.label, QString(facts.label));
    QCOMPARE(d.prefix, QString(facts.prefix));
    // For an alias this is the base's table, as the rows list it; tablesAreSharedOnlyByAliases
    // checks the same sharing from the other side.
    QCOMPARE(d.tableName(), QString(facts.table));
    // The size is worked out from the field types by recordSize, not read from storage. A field
    // whose type or size changes fails here even when the file still opens.
    QCOMPARE(recordSize(d), facts.recordSize);
    QCOMPARE(d.numberedKey, QString(facts.numberedKey));
    QCOMPARE(d.numberedComponent, facts.numberedComponent);
    QCOMPARE(d.version, facts.version);
    QCOMPARE(d.aliasOf, QString(facts.aliasOf));
    // Only Translations may be left uncreated. Every other file, aliases included, must be created
    // when missing.
    QCOMPARE(d.createIfMissing, d.label != "Translations");
}

// The import text declaration is built by its own function: one 4096-byte record, no keys and no
// disk name. fullCatalog does not hold it, so none of the per-file tests reach it.
void TestDeclarations::importTextFileStandsApart()
{
    const FileDecl d = importTextDeclaration();
    QCOMPARE(d.label, QString("RRIMPORTASCII"));
    QCOMPARE(d.prefix, QString("RRIMA"));
    QCOMPARE(recordSize(d), 4096);
    QVERIFY(d.keys.isEmpty());
    QVERIFY(d.diskName.isEmpty());
    QVERIFY(!fullCatalog().find(d.label));
}

void TestDeclarations::keysAndNames()
{
    QFETCH(QString, label);
    const Catalog catalog = fullCatalog();
    const LayoutPtr layout = catalog.find(label);
    const FileDecl& d = layout->decl();
    // Every field, memo and key name must start with the file's prefix and a colon, for example
    // "CST:" for Customer.
    const QString prefix = d.prefix + u':';

    QSet<QString> names;
    // Names are compared upper-cased, so "Cst:No" and "CST:NO" count as one name declared twice.
    // Fields, memos and keys share a single set of names.
    auto ownName = [&](const QString& name) {
        QVERIFY2(name.startsWith(prefix), qPrintable(name));
        QVERIFY2(!names.contains(name.toUpper()), qPrintable(name + " declared twice"));
        names.insert(name.toUpper());
    };
    for (int f = 0; f < d.fields.size(); ++f) {
        const FieldDecl& fd = d.fields[f];
        ownName(fd.name);
        // Only the fixed-size types may have size 0. String, CString and Decimal need a size.
        QVERIFY2(fd.type == FieldType::Group || fd.type == FieldType::Byte || fd.type == FieldType::Short
                     || fd.type == FieldType::Long || fd.type == FieldType::Real || fd.type == FieldType::Date
                     || fd.size > 0,
                 qPrintable(fd.name + " has no size"));
        // A group's members must exist after it. Example: a group at index 2 with 3 members needs
        // f + members = 5 below the field count, so the file needs at least 6 fields.
        if (fd.type == FieldType::Group)
            QVERIFY2(fd.members > 0 && f + fd.members < d.fields.size(), qPrintable(fd.name));
    }
    for (const MemoDecl& m : d.memos) {
        ownName(m.name);
        // Memos hold 1000 characters, except a memo whose bare name is NOTES in the RRDFN file,
        // which holds 1024.
        QCOMPARE(m.maxChars, bareName(m.name) == "NOTES" && d.prefix == "RRDFN" ? 1024 : 1000);
    }

    int primaries = 0;
    for (const KeyDecl& k : d.keys) {
        ownName(k.name);
        QVERIFY2(!k.description.isEmpty(), qPrintable(k.name));
        QVERIFY2(!k.components.isEmpty(), qPrintable(k.name));
        for (const QString& c : k.components) {
            // Each key component must name a field of this same file, and that field must not be a
            // group.
            const int f = layout->fieldIndex(c);
            QVERIFY2(f >= 0, qPrintable(k.name + " names no field " + c));
            QVERIFY2(d.fields[f].type != FieldType::Group, qPrintable(k.name + " on a group"));
        }
        // A primary key must also be unique, and at most one key per file may be primary.
        if (k.primary) {
            ++primaries;
            QVERIFY2(k.unique, qPrintable(k.name + " is primary but allows duplicates"));
        }
    }
    QVERIFY(primaries <= 1);

    // For a numbered file, the named key must resolve and the numbered component must be one of
    // its components. The field at that component must be numeric or a String.
    if (!d.numberedKey.isEmpty()) {
        QVERIFY2(layout->numberedKey() >= 0, qPrintable(d.numberedKey));
        const KeyDecl& k = d.keys[layout->numberedKey()];
        QVERIFY(d.numberedComponent >= 0 && d.numberedComponent < k.components.size());
        const FieldType t = d.fields[layout->fieldIndex(k.components[d.numberedComponent])].type;
        QVERIFY(isNumeric(t) || t == FieldType::String);
    }

    // Every primed field must exist. A prime that copies from a field is looked up in Invoice, the
    // file that the priming rows show lines and history copying their customer and date from.
    for (const PrimeDecl& p : d.primes) {
        QVERIFY2(layout->fieldIndex(p.field) >= 0, qPrintable(p.field));
        if (p.source == PrimeDecl::Source::Field) {
            const LayoutPtr from = catalog.find(u"Invoice");
            QVERIFY2(from->fieldIndex(p.fromField) >= 0, qPrintable(p.fromField));
        }
    }
}

// Takes this file's rows from keyFacts in list order and compares them position by position with
// the declared keys. Name, description and components are compared, and each of the four
// attributes is read from its letter.
void TestDeclarations::keysAsListed()
{
    QFETCH(QString, label);
    const Catalog catalog = fullCatalog();
    const QList<KeyDecl>& declared = catalog.find(label)->decl().keys;
    QList<KeyFacts> listed;
    for (const KeyFacts& k : keyFacts())
        if (label == k.label)
            listed << k;
    // A key added or removed on either side fails here, before the per-key comparisons run.
    QCOMPARE(declared.size(), listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const KeyDecl& d = declared[i];
        const KeyFacts& k = listed[i];
        const QString attributes = QString(k.attributes);
        QCOMPARE(d.name, QString(k.name));
        QCOMPARE(d.description, QString(k.description));
        QCOMPARE(d.components, k.components);
        QVERIFY2(d.unique == attributes.contains(u'U'), k.name);
        QVERIFY2(d.caseInsensitive == attributes.contains(u'N'), k.name);
        QVERIFY2(d.primary == attributes.contains(u'P'), k.name);
        QVERIFY2(d.located == attributes.contains(u'L'), k.name);
    }
}

void TestDeclarations::locatorsAndSumsSeekTheirIndexes()
{
    // The lists' case-blind locators and the forms' sums, each one seek on its
    // index in the real files (with and without the planner's statistics).
    StorageFixture fx(fullCatalog());
    auto ctx = fx.newContext();
    // Opening the files creates their tables and indexes in the fixture's directory. explainLocate
    // and explainSum then read that directory by its path.
    for (const char* label : {"Vendor", "PurHead", "InvItem", "Payments", "PurItems"})
        QCOMPARE(ctx->file(QString::fromLatin1(label)).open(), Level::Benign);
    for (bool analyze : {false, true}) {
        int located = 0;
        for (const char* label : {"Vendor", "PurHead"}) {
            const RecordLayout& layout = *fx.catalog.find(QString::fromLatin1(label));
            // Only keys marked located are checked. The count must come to exactly two across
            // Vendor and PurHead, so a key gaining or losing the mark fails at the comparison
            // below.
            for (int k = 0; k < layout.keyCount(); ++k) {
                if (!layout.decl().keys[k].located)
                    continue;
                ++located;
                QueryPlan plan;
                QVERIFY(explainLocate(fx.dir.path(), layout, k, analyze, &plan).ok());
                // A passing plan starts with SEARCH rather than a scan, names a $FOLD column or
                // index, and needs no temporary B-tree to sort. The failure message shows both the
                // plan and its SQL.
                QVERIFY2(plan.plan.startsWith("SEARCH") && plan.plan.contains("$FOLD") && !plan.plan.contains("TEMP B-TREE"),
                         qPrintable(plan.plan + "\n" + plan.sql));
            }
        }
        QCOMPARE(located, 2);
        // Each entry names a file, the key its sum runs over, and the fields totalled, as the
        // forms total line, payment and purchase-line amounts.
        const struct {
            const char* label;
            const char* key;
            QStringList fields;
        } sums[] = {
            {"InvItem", "ITM:INVROWKEY", {"ITM:EXTENDED", "ITM:TAX1", "ITM:TAX2"}},
            {"Payments", "PAY:FK_INVOICENBR", {"PAY:AMOUNT"}},
            {"PurItems", "PIT:KEYORDETNO", {"PIT:EXTENDED", "PIT:TAX1", "PIT:TAX2", "PIT:CORECHARGETOTAL"}},
        };
        for (const auto& sum : sums) {
            const RecordLayout& layout = *fx.catalog.find(QString::fromLatin1(sum.label));
            std::vector<int> fields;
            for (const QString& f : sum.fields)
                fields.push_back(layout.fieldIndex(f));
            const int key = layout.keyIndex(QString::fromLatin1(sum.key));
            QueryPlan plan;
            QVERIFY(explainSum(fx.dir.path(), layout, key, 1, fields, analyze, &plan).ok());
            // The expected index name is the table name, a '$', then the key name after its colon.
            // Example: InvItem's ITM:INVROWKEY gives "INVITEM.dat$INVROWKEY".
            const QString index = layout.tableName() + u'$' + QString::fromLatin1(sum.key).section(u':', 1);
            QVERIFY2(plan.plan.startsWith("SEARCH") && plan.plan.contains(index), qPrintable(plan.plan + "\n" + plan.sql));
        }
    }
}

void TestDeclarations::tablesAreSharedOnlyByAliases()
{
    // The storage compares table names without regard to case.
    QHash<QString, QString> owner;  // upper-case table -> label of the file that is not an alias
    const QList<FileDecl> files = recordDeclarations();
    // First pass: every file that is not an alias must own its upper-cased table name alone, so
    // "Customer.dat" and "CUSTOMER.DAT" would clash.
    for (const FileDecl& d : files) {
        if (!d.aliasOf.isEmpty())
            continue;
        const QString table = d.tableName().toUpper();
        QVERIFY2(!owner.contains(table), qPrintable(d.label + " and " + owner.value(table)));
        owner.insert(table, d.label);
    }
    // Second pass: each alias's table must belong to exactly the file its aliasOf names, not to
    // some other base.
    for (const FileDecl& d : files)
        if (!d.aliasOf.isEmpty())
            QCOMPARE(owner.value(d.tableName().toUpper()), d.aliasOf);
}

void TestDeclarations::aliasStoredAsBase_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("textField");  // bare name of a text field written through the alias
    QTest::newRow("CustAlias") << "CustAlias" << "Customer" << "LNAME";
    QTest::newRow("Invoice_Alias") << "Invoice_Alias" << "Invoice" << "NAME";
    QTest::newRow("PurHeadAlias") << "PurHeadAlias" << "PurHead" << "VENDORID";
    QTest::newRow("WorkOrderHeaderAlias") << "WorkOrderHeaderAlias" << "WorkOrderHeader" << "MAKE";
}

void TestDeclarations::aliasStoredAsBase()
{
    QFETCH(QString, alias);
    QFETCH(QString, base);
    QFETCH(QString, textField);
    const Catalog catalog = fullCatalog();
    const LayoutPtr a = catalog.find(alias);
    const LayoutPtr b = catalog.find(base);
    // Alias and base are stored in one table, so both layouts must give the same schema.
    QCOMPARE(SqliteConnection::schema(*a), SqliteConnection::schema(*b));
    QCOMPARE(a->decl().version, b->decl().version);
    QVERIFY(a->decl().primes.isEmpty());  // a record primed through an alias gets only its number
    QCOMPARE(a->numberedKey(), b->numberedKey());
    QCOMPARE(a->decl().numberedComponent, b->decl().numberedComponent);

    // A record numbered and written through the alias is the base's record.
    StorageFixture fx(fullCatalog());
    auto ctx = fx.newContext();
    FileManager& af = ctx->file(alias);
    FileManager& bf = ctx->file(base);
    QCOMPARE(af.open(), Level::Benign);
    QCOMPARE(bf.open(), Level::Benign);
    // The alias is primed on an empty table, so its number starts at 1.
    QCOMPARE(af.primeRecord(), Level::Benign);
    const QString aText = a->decl().prefix + u':' + textField;
    QVERIFY(af.buffer().setValue(aText, "17"));
    QCOMPARE(af.insert(), Level::Benign);
    // columns[0] is the first column of the numbered key. Every alias here numbers component 0, so
    // this is the numbered column in both layouts.
    const int numbered = a->key(a->numberedKey()).columns[0];
    const qlonglong number = af.buffer().integer(a->column(numbered).field);
    QCOMPARE(number, 1LL);

    // Fetching by the same number through the base must find the text that was written through the
    // alias.
    QVERIFY(bf.buffer().setValue(b->column(numbered).field, number));
    QCOMPARE(bf.fetch(b->numberedKey()), Level::Benign);
    QCOMPARE(bf.buffer().text(b->fieldIndex(QString(b->decl().prefix + u':' + textField))), QString("17"));
    // Numbering through the base goes on after the alias's number.
    QCOMPARE(bf.primeRecord(), Level::Benign);
    QCOMPARE(bf.buffer().integer(b->column(numbered).field), 2LL);
    // Neither side may show a message, so a duplicate-key clash between the two numberings would
    // also fail here.
    QVERIFY(fx.presenter->messages().isEmpty());
}

// Each row pairs a current name with its stored name. Alias fields and groups map to the base's
// prefixed names, and memos map to their bare name with no prefix.
void TestDeclarations::alternateNames_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored");
    QTest::newRow("alias field") << "Invoice_Alias" << "INVA:TOTAL" << "INV:TOTAL";
    QTest::newRow("alias group") << "Invoice_Alias" << "INVA:SHIPPINGGROUP" << "INV:SHIPPINGGROUP";
    QTest::newRow("alias memo") << "Invoice_Alias" << "INVA:NOTES" << "NOTES";
    QTest::newRow("memo") << "Customer" << "CST:STATEMENTMSG" << "STATEMENTMSG";
    QTest::newRow("work-order alias memo") << "WorkOrderHeaderAlias" << "WOHA:DESCRIPTION" << "DESCRIPTION";
}

void TestDeclarations::alternateNames()
{
    QFETCH(QString, label);
    QFETCH(QString, current);
    QFETCH(QString, stored);
    const Catalog catalog = fullCatalog();
    const FileDecl& d = catalog.find(label)->decl();
    const auto pairs = corvell::alternateNames(d);
    // pairs holds (current, stored) pairs. Only the row's own pair is looked for; other pairs may
    // also be present.
    QVERIFY(pairs.contains(std::pair{current, stored}));

    // Every pair of an alias names the base field at the same place, of the same type.
    if (!d.aliasOf.isEmpty()) {
        const LayoutPtr base = catalog.find(d.aliasOf);
        const auto fields = aliasFieldNames(d);
        QCOMPARE(fields.size(), d.fields.size());
        // Field f of the alias must map to field f of the base, with the same type and size. An
        // alias field therefore cannot land on a different base field.
        for (qsizetype f = 0; f < fields.size(); ++f) {
            QCOMPARE(fields[f].first, d.fields[f].name);
            const int bf = base->fieldIndex(fields[f].second);
            QCOMPARE(bf, int(f));
            QCOMPARE(base->field(bf).type, d.fields[f].type);
            QCOMPARE(base->field(bf).size, d.fields[f].size);
        }
    }
    // Every memo, whether of an alias or of a file of its own, must have a stored name.
    QCOMPARE(memoStoredNames(d).size(), d.memos.size());
}

void TestDeclarations::everyFileOpens()
{
    QFETCH(QString, label);
    StorageFixture fx(fullCatalog());
    const FileDecl& d = fx.catalog.find(label)->decl();
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(label);
    Status s;
    bool exists = false;
    // A file that is not created when missing must fail to open with Fatal. It must show message
    // 26 alone and call the exit handler exactly once, and no table may have been made.
    if (!d.createIfMissing) {
        // Shipped with an installation, never made empty.
        QCOMPARE(f.open(), Level::Fatal);
        QCOMPARE(fx.presenter->numbers(), QList<int>{26});
        QCOMPARE(fx.exitCodes.size(), 1);
        QVERIFY(ctx->connection(&s)->tableExists(f.layout(), &exists).ok());
        QVERIFY(!exists);
        return;
    }
    // Opening creates the missing table; the check after it confirms that the storage now holds
    // the table.
    QCOMPARE(f.open(), Level::Benign);
    QVERIFY(ctx->connection(&s)->tableExists(f.layout(), &exists).ok());
    QVERIFY(exists);
    // Another context finds the stored keys as declared, through this label and an alias's base.
    auto other = fx.newContext();
    QCOMPARE(other->file(label).open(), Level::Benign);
    if (!d.aliasOf.isEmpty())
        QCOMPARE(other->file(d.aliasOf).open(), Level::Benign);
    // Any message or exit during the create or the reopen fails the row.
    QVERIFY(fx.presenter->messages().isEmpty());
    QVERIFY(fx.exitCodes.isEmpty());
}

void TestDeclarations::priming_data()
{
    const QString today = QString::number(daydate::today());
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The Invoice buffer holds invoice 12 of customer 7, dated day 80000.
    QTest::newRow("line customer from invoice") << "InvItem" << "ITM:CSTNO" << "7";
    QTest::newRow("line date from invoice") << "InvItem" << "ITM:DATE" << "80000";
    QTest::newRow("history customer from invoice") << "ItemHist" << "ITM1:CSTNO" << "7";
    QTest::newRow("history date from invoice") << "ItemHist" << "ITM1:DATE" << "80000";
    QTest::newRow("invoice dated today") << "Invoice" << "INV:DATE" << today;
    QTest::newRow("invoice history dated today") << "InvHist" << "INV1:DATE" << today;
    QTest::newRow("product taxed at rate 1") << "Product" << "PRD:TAX1" << "1";
    QTest::newRow("product taxed at rate 2") << "Product" << "PRD:TAX2" << "1";
    QTest::newRow("export city") << "CustExport" << "EXP:CITY" << "Lakeland";
    QTest::newRow("export state") << "CustExport" << "EXP:STATE" << "FL";
    // The alias primes nothing but its number, so its date stays 0 even though Invoice is primed
    // with today.
    QTest::newRow("alias primes no date") << "Invoice_Alias" << "INVA:DATE" << "0";
}

void TestDeclarations::priming()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    StorageFixture fx(fullCatalog());
    auto ctx = fx.newContext();
    // This context's Invoice buffer is filled but never saved. Priming InvItem and ItemHist copies
    // customer and date from it, as the rows expect.
    RecordBuffer& invoice = ctx->buffer(u"Invoice");
    QVERIFY(invoice.setValue(u"INV:NO", 12));
    QVERIFY(invoice.setValue(u"INV:CSTNO", 7));
    QVERIFY(invoice.setValue(u"INV:DATE", 80000));
    FileManager& f = ctx->file(label);
    QCOMPARE(f.open(), Level::Benign);
    // primeRecord fills the declared primes. The field is read back as text so every row compares
    // strings, for example "80000" for the date.
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().text(f.layout().fieldIndex(field)), expected);
    QVERIFY(fx.presenter->messages().isEmpty());
}

// The type must match one of the two values exactly, case and leading spaces included; trailing
// spaces are the only difference the rows let through.
void TestDeclarations::workOrderType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("service") << "Service and Labor" << true;
    QTest::newRow("parts") << "Parts and Materials" << true;
    QTest::newRow("trailing spaces") << "Service and Labor   " << true;
    QTest::newRow("other case") << "service and labor" << false;
    QTest::newRow("part of a value") << "Labor" << false;
    QTest::newRow("blank") << "" << false;
    QTest::newRow("leading space") << " Service and Labor" << false;
}

void TestDeclarations::workOrderType()
{
    QFETCH(QString, type);
    QFETCH(bool, accepted);
    StorageFixture fx(fullCatalog());
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"WorkOrderItem");
    QCOMPARE(f.open(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    // setValue accepts any text; the list is checked only when the record is inserted.
    QVERIFY(f.buffer().setValue(u"WOR:TYPE", type));
    if (accepted) {
        QCOMPARE(f.insert(), Level::Benign);
        QVERIFY(fx.presenter->messages().isEmpty());
        return;
    }
    // A refused value gives Notify, not Fatal. It shows message 17 alone, titled Value Error, with
    // text naming both allowed values.
    QCOMPARE(f.insert(), Level::Notify);
    QCOMPARE(fx.presenter->numbers(), QList<int>{17});
    const ShownMessage shown = fx.presenter->messages().first();
    QCOMPARE(shown.title, QString("Value Error"));
    QCOMPARE(shown.text,
             QString("The value of Wor:Type must be in the list : 'Parts and Materials','Service and Labor'."));
}

void TestDeclarations::widenedFieldsKeepValues_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // ITM:ROW must hold values past both a byte and a short. COM:FAX must hold 20 characters, and
    // the last row is exactly 20 long.
    QTest::newRow("line number past a byte") << "InvItem" << "ITM:ROW" << "300";
    QTest::newRow("line number past a short") << "InvItem" << "ITM:ROW" << "100000";
    QTest::newRow("fax as its picture writes it") << "Company" << "COM:FAX" << "(555)123-4567";
    QTest::newRow("fax as long as a phone") << "Company" << "COM:FAX" << "+1 (555) 123-4567 x9";
}

void TestDeclarations::widenedFieldsKeepValues()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(QString, value);
    StorageFixture fx(fullCatalog());
    {
        // This context ends with its block, so the value is read back through a fresh context and
        // comes from storage rather than from a buffer.
        auto ctx = fx.newContext();
        FileManager& f = ctx->file(label);
        QCOMPARE(f.open(), Level::Benign);
        QCOMPARE(f.primeRecord(), Level::Benign);
        QVERIFY(f.buffer().setValue(field, value));
        QCOMPARE(f.insert(), Level::Benign);
    }
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(label);
    QCOMPARE(f.open(), Level::Benign);
    // Reads the first record in primary-key order; the table holds only the row just inserted.
    f.setOrder(f.layout().primaryKey());
    QCOMPARE(f.next(), Level::Benign);
    QCOMPARE(f.buffer().text(f.layout().fieldIndex(field)), value);
    QVERIFY(fx.presenter->messages().isEmpty());
}

void TestDeclarations::invoiceLinesNumberPast255()
{
    StorageFixture fx(fullCatalog());
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"InvItem");
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    // The row is written straight through the connection, skipping priming and numbering, so
    // ITM:ROW takes the set value 255, the largest a byte could hold.
    f.buffer().clear();
    QVERIFY(f.buffer().setValue(u"ITM:INVNO", "9"));
    QVERIFY(f.buffer().setValue(u"ITM:ROW", 255));
    RowRef ref;
    QVERIFY(ctx->connection(&s)->insert(f.layout(), f.buffer(), &ref).ok());
    // Priming then numbers past it: 255 + 1 = 256, a value that fits only because ITM:ROW is a
    // LONG.
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(f.layout().fieldIndex(u"ITM:ROW")), 256LL);
    QVERIFY(fx.presenter->messages().isEmpty());
}

// Creates the application object that QTest needs and runs every slot of TestDeclarations.
QTEST_MAIN(TestDeclarations)
#include "tst_declarations.moc"
