// The remaining record files: invoice and line histories, the customer export,
// work orders with their lines, the translation table and the text import file.
#include "record_sets.h"

namespace corvell::records {

namespace {

FileDecl invHist()
{
    FileDecl d;
    d.label = "InvHist";
    d.prefix = "INV1";
    d.diskName = "INVHIST";
    d.version = 6;
    // The count given to each group equals the number of fields listed after it. SHIPPINGGROUP 3
    // covers name, address and city line, TOTALGROUP 7 covers the seven amounts up to TOTAL, and
    // PAYMENTGROUP 7 covers three types, three amounts and CHANGE.
    d.fields = {
        stringField("INV1:NO", 20),  // text here, unlike INV:NO
        longField("INV1:CSTNO"),
        longField("INV1:DATE"),
        groupField("INV1:SHIPPINGGROUP", 3),
        stringField("INV1:NAME", 30),
        stringField("INV1:ADDRESS", 30),
        stringField("INV1:CITYSTATEZIP", 30),
        groupField("INV1:TOTALGROUP", 7),
        realField("INV1:ENVIRONMENT"),
        realField("INV1:SHOPFEES"),
        realField("INV1:SUBTOTAL"),
        realField("INV1:CREDIT"),
        realField("INV1:TAX1"),
        realField("INV1:TAX2"),
        realField("INV1:TOTAL"),
        groupField("INV1:PAYMENTGROUP", 7),
        stringField("INV1:PMT1TYPE", 4),
        stringField("INV1:PMT2TYPE", 4),
        stringField("INV1:PMT3TYPE", 4),
        realField("INV1:PMT1AMT"),
        realField("INV1:PMT2AMT"),
        realField("INV1:PMT3AMT"),
        realField("INV1:CHANGE"),
        stringField("INV1:EMPID", 6),
        stringField("INV1:VEHICLEID", 20),
        stringField("INV1:MAKE", 12),
        stringField("INV1:MODEL", 12),
        stringField("INV1:YEAR", 4),
        decimalField("INV1:ODOMETER", 11, 2),
        stringField("INV1:AVN", 3),
    };
    d.memos = {{"INV1:NOTES", 1000}};
    // The number key says "AutoNum" but history numbers are copied, never drawn.
    d.keys = {
        key("INV1:NOKEY", "Invoice Number Key (AutoNum)", {"INV1:NO"}, Unique | Primary),
        key("INV1:CSTDATEKEY", "Customer/Date Key", {"INV1:CSTNO", "INV1:DATE"}, Duplicates | NoCase),
        key("INV1:VEHICLEKEY", "Vehicle key", {"INV1:VEHICLEID"}, Duplicates | NoCase),
        key("INV1:KEYEMPLOYEE", "Employee Id Key", {"INV1:EMPID"}, Duplicates | NoCase),
        key("INV1:KEYCUSTOMERNO", "Customer Number", {"INV1:CSTNO"}, Duplicates | NoCase),
        key("INV1:KEYDATE", "Inv1:KeyDate", {"INV1:DATE"}, Duplicates | NoCase),
    };
    // A new history record starts with INV1:DATE primed by primeToday. No other field is primed.
    d.primes = {primeToday("INV1:DATE")};
    return d;
}

FileDecl itemHist()
{
    FileDecl d;
    d.label = "ItemHist";
    d.prefix = "ITM1";
    d.diskName = "ITEMHIST";
    d.version = 4;
    d.fields = {
        longField("ITM1:INVNO"),
        byteField("ITM1:ROW"),
        stringField("ITM1:PRDNO", 20),
        shortField("ITM1:QUANTITY"),
        realField("ITM1:PRICE"),
        stringField("ITM1:DESCRIPTION", 30),
        realField("ITM1:EXTENDED"),
        stringField("ITM1:TAX1", 1),
        stringField("ITM1:TAX2", 1),
        groupField("ITM1:REDUNDANTFIELDS", 2),
        longField("ITM1:CSTNO"),
        longField("ITM1:DATE"),
    };
    d.keys = {
        key("ITM1:INVROWKEY", "Itm1:InvRowKey", {"ITM1:INVNO", "ITM1:ROW"}, Unique | Primary),
        key("ITM1:PRDDATEKEY", "Itm1:PrdDateKey", {"ITM1:PRDNO", "ITM1:DATE"}, Duplicates),
        key("ITM1:CSTDATEKEY", "Itm1:CstDateKey", {"ITM1:CSTNO", "ITM1:DATE"}, Duplicates),
    };
    // Rows count within each invoice number.
    d.numberedKey = "ITM1:INVROWKEY";
    // The key's components count from zero, so 1 picks ITM1:ROW as the numbered part, while
    // ITM1:INVNO fixes the group it counts within.
    d.numberedComponent = 1;
    // From the Invoice buffer of the same context, not from InvHist.
    d.primes = {
        primeFrom("ITM1:CSTNO", "INV:CSTNO"),
        primeFrom("ITM1:DATE", "INV:DATE"),
    };
    return d;
}

FileDecl custExport()
{
    FileDecl d;
    d.label = "CustExport";
    d.prefix = "EXP";
    // This disk name keeps its extension, unlike INVHIST. The file declares no keys and no
    // numbered key.
    d.diskName = "Custexport.dat";
    d.version = 2;
    d.fields = {
        longField("EXP:NO"),
        stringField("EXP:FULLNAME", 40),
        stringField("EXP:CATAGORY", 15),
        stringField("EXP:ADDRESS", 30),
        stringField("EXP:CITY", 20),
        stringField("EXP:STATE", 2),
        stringField("EXP:ZIP", 10),
    };
    // A new export record starts with these city and state values.
    d.primes = {
        primeValue("EXP:CITY", QStringLiteral("Lakeland")),
        primeValue("EXP:STATE", QStringLiteral("FL")),
    };
    return d;
}

FileDecl workOrderHeader()
{
    FileDecl d;
    d.label = "WorkOrderHeader";
    d.prefix = "WOH";
    d.diskName = "WorkOrderHeader.dat";
    d.version = 2;
    // Money here is DECIMAL with two places. By money::rangeText, the (9,2) totals run from
    // -9999999.99 to 9999999.99 and the (7,2) amounts from -99999.99 to 99999.99.
    d.fields = {
        shortField("WOH:COMPANYNBR"),
        longField("WOH:CUSTOMERID"),
        longField("WOH:WORKORDERNO"),
        dateField("WOH:WO_DATE"),
        dateField("WOH:WORKCOMPLETEDDATE"),
        dateField("WOH:AUTHORIZEDDATE"),
        decimalField("WOH:SL_SUBTOTAL", 9, 2),
        decimalField("WOH:SL_TAX", 7, 2),
        decimalField("WOH:PM_SUBTOTAL", 9, 2),
        decimalField("WOH:PM_TAX", 7, 2),
        decimalField("WOH:OTHER", 7, 2),
        decimalField("WOH:TOTAL", 9, 2),
        decimalField("WOH:ENVIRONMENT_FEES", 7, 2),
        decimalField("WOH:CREDIT", 7, 2),
        stringField("WOH:MAKE", 20),
        stringField("WOH:MODEL", 20),
        stringField("WOH:YEAR", 20),
        decimalField("WOH:ODOMETER", 7, 2),
        stringField("WOH:TAG", 20),
        stringField("WOH:VIN", 50),
        stringField("WOH:COLOR", 20),
        stringField("WOH:EMPID", 20),  // EMP:EMPID as text
        stringField("WOH:CUSTOMER_NAME", 50),
        stringField("WOH:ADDRESS", 50),
        stringField("WOH:CITY_STATE_ZIP", 75),
        stringField("WOH:PHONE1", 20),
        stringField("WOH:PHONE2", 20),
        decimalField("WOH:SL_TAX2", 7, 2),
        decimalField("WOH:PM_TAX_2", 7, 2),
    };
    d.memos = {{"WOH:DESCRIPTION", 1000}};
    d.keys = {
        key("WOH:FK_COMPANY", "WOH:FK_Company", {"WOH:COMPANYNBR"}, Duplicates),
        key("WOH:FK_CUSTOMER", "WOH:FK_Customer", {"WOH:CUSTOMERID"}, Duplicates),
        key("WOH:PK_WORKORDERNO", "WOH:PK_WorkOrderNo", {"WOH:WORKORDERNO"}, Unique | Primary),
        key("WOH:DK_WO_DATE", "WOH:DK_WO_Date", {"WOH:WO_DATE"}, Duplicates),
        key("WOH:FK_EMP", "WOH:FK_Emp", {"WOH:EMPID"}, Duplicates),
    };
    // No numberedComponent is set, so the work order number is counted over the whole file, not
    // within a group.
    d.numberedKey = "WOH:PK_WORKORDERNO";
    return d;
}

FileDecl workOrderItem()
{
    FileDecl d;
    d.label = "WorkOrderItem";
    d.prefix = "WOR";
    d.diskName = "WorkOrderItem.dat";
    d.version = 1;
    FieldDecl type = stringField("WOR:TYPE", 30);
    // Only the two listed texts are accepted for WOR:TYPE.
    type.inList = {"Parts and Materials", "Service and Labor"};  // exact, letter case counts; blank refused
    // WOR:QTY is a long, not a decimal. PRICE, TAX1, TAX2 and TOTAL are DECIMAL with two places,
    // so their range follows the (7,2) and (9,2) limits shown by money::rangeText.
    d.fields = {
        longField("WOR:WOLINEID"),
        longField("WOR:WORKORDERNO"),
        type,
        stringField("WOR:DESCRIPTION", 50),
        longField("WOR:QTY"),
        decimalField("WOR:PRICE", 9, 2),
        byteField("WOR:USETAX1"),
        byteField("WOR:USETAX2"),
        decimalField("WOR:TAX1", 7, 2),
        decimalField("WOR:TAX2", 7, 2),
        decimalField("WOR:TOTAL", 9, 2),
    };
    d.keys = {
        key("WOR:PK_WOLINEID", "Wor:PK_WOLineID", {"WOR:WOLINEID"}, Unique | Primary),
        key("WOR:FK_WORKORDER", "Wor:FK_WorkOrder", {"WOR:WORKORDERNO"}, Duplicates),
    };
    d.numberedKey = "WOR:PK_WOLINEID";
    return d;
}

FileDecl translations()
{
    FileDecl d;
    d.label = "Translations";
    d.prefix = "TRNS";
    d.diskName = "Quillaton.btl";
    d.version = 0;
    // Shipped with an installation, never made empty: a missing table is an error.
    d.createIfMissing = false;
    // Only the default-language column is a plain string; the source text and every language
    // column are cstringField.
    d.fields = {stringField("TRNS:DEFLANG", 512), cstringField("TRNS:SRCOFTEXT", 512)};
    // Languages 2 to 28 add 27 columns, LANG2 to LANG28, so the record has 29 fields.
    for (int lang = 2; lang <= 28; ++lang)
        d.fields.append(cstringField(QStringLiteral("TRNS:LANG%1").arg(lang), 512));
    // The default-language text is the unique key, so the same text cannot have two translation
    // rows.
    d.keys = {key("TRNS:KEY_DEFLANG", "Trns:KEY_DEFLANG", {"TRNS:DEFLANG"}, Unique | Primary)};
    return d;
}

}  // namespace

// Declared outside the anonymous namespace, so code beyond this file can reach it. It has no keys,
// and otherFiles() does not include it.
FileDecl importTextFile()
{
    FileDecl d;
    d.label = "RRIMPORTASCII";
    d.prefix = "RRIMA";
    d.diskName = QString();  // named at open time by a variable nothing sets
    d.version = 0;           // never declared to the upgrade service
    d.fields = {stringField("RRIMA:DATA", 4096)};  // one line of the imported text
    return d;
}

QList<FileDecl> otherFiles()
{
    // The returned list holds these six files first, then the report definition files appended
    // after them.
    QList<FileDecl> files{invHist(), itemHist(), custExport(), workOrderHeader(), workOrderItem(), translations()};
    files.append(reportDefinitionFiles());
    return files;
}

}  // namespace corvell::records
