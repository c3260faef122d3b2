// The sales side's record files: customer accounts, invoices and their lines,
// payments received, payment methods, products and vehicles.
#include "record_sets.h"

namespace corvell::records {

namespace {

// Builds the customer account. CST:NO is the unique primary key and the numbered key. CST:NAMEKEY
// orders by last name and then first name, so customers sharing a last name sort by first name.
FileDecl customer()
{
    FileDecl d;
    d.label = "Customer";
    d.prefix = "CST";
    d.diskName = "Customer.dat";
    d.version = 3;
    d.fields = {
        longField("CST:NO"),
        stringField("CST:FNAME", 15),
        stringField("CST:CATAGORY", 15),
        stringField("CST:LNAME", 20),
        stringField("CST:BNAME", 20),
        stringField("CST:ADDRESS", 30),
        stringField("CST:CITY", 20),
        stringField("CST:STATE", 2),
        stringField("CST:ZIP", 10),
        decimalField("CST:PHONE", 11, 0),
        stringField("CST:PHONE2", 20),
        stringField("CST:TYPE", 10),
        stringField("CST:TAX1", 3),
        stringField("CST:TAX2", 3),
        dateField("CST:LASTDATEOFACTIVITY"),
    };
    d.memos = {{"CST:NOTES", 1000}, {"CST:STATEMENTMSG", 1000}};
    d.keys = {
        key("CST:NOKEY", "Customer Number Key", {"CST:NO"}, Unique | NoCase | Primary),
        key("CST:LASTNAMEKEY", "Cst:LastNameKey", {"CST:LNAME"}, Duplicates | NoCase),
        key("CST:NAMEKEY", "Last and First name Key", {"CST:LNAME", "CST:FNAME"}, Duplicates | NoCase),
        key("CST:BUSNAMEKEY", "Business Name Key", {"CST:BNAME"}, Duplicates | NoCase),
        key("CST:KEYCATAGORY", "Cst:KeyCatagory", {"CST:CATAGORY"}, Duplicates | NoCase),
    };
    d.numberedKey = "CST:NOKEY";
    return d;
}

// Builds the invoice header. INV:NO is the unique primary key and the numbered key. Several keys
// share INV:CSTNO as their lead, and the Customer relation uses INV:KEYCUSTOMERNO among them.
FileDecl invoice()
{
    FileDecl d;
    d.label = "Invoice";
    d.prefix = "INV";
    d.diskName = "Invoice.dat";
    d.version = 11;
    d.fields = {
        longField("INV:NO"),
        longField("INV:CSTNO"),
        longField("INV:DATE"),
        groupField("INV:SHIPPINGGROUP", 5),
        stringField("INV:NAME", 30),
        stringField("INV:ADDRESS", 30),
        stringField("INV:CITYSTATEZIP", 30),
        stringField("INV:PHONE1", 20),
        stringField("INV:PHONE2", 20),
        groupField("INV:TOTALGROUP", 7),
        realField("INV:ENVIRONMENT"),
        realField("INV:SHOPFEES"),
        realField("INV:SUBTOTAL"),
        realField("INV:CREDIT"),
        realField("INV:TAX1"),
        realField("INV:TAX2"),
        realField("INV:TOTAL"),
        groupField("INV:PAYMENTGROUP", 7),
        stringField("INV:PMT1TYPE", 4),
        stringField("INV:PMT2TYPE", 4),
        stringField("INV:PMT3TYPE", 4),
        realField("INV:PMT1AMT"),
        realField("INV:PMT2AMT"),
        realField("INV:PMT3AMT"),
        realField("INV:CHANGE"),
        stringField("INV:EMPID", 6),
        stringField("INV:SALESTAX", 3),
        stringField("INV:VEHICLEID", 20),
        stringField("INV:MAKE", 12),
        stringField("INV:MODEL", 12),
        stringField("INV:YEAR", 4),
        decimalField("INV:ODOMETER", 11, 2),
        stringField("INV:AVN", 3),
        stringField("INV:TAG", 20),
        stringField("INV:VIN", 60),
        stringField("INV:COLOR", 50),
        decimalField("INV:PAYMENTSRCVD", 7, 2),
        decimalField("INV:BALANCE", 7, 2),
        longField("INV:COMPANYNBR"),
    };
    d.memos = {{"INV:NOTES", 1000}};
    // INV:COMPANYKEY is the only key of this file declared without NoCase. INV:CSTDATEKEY returns
    // an account's invoices in INV:DATE order.
    d.keys = {
        key("INV:NOKEY", "Invoice Number Key (AutoNum)", {"INV:NO"}, Unique | Primary),
        key("INV:COMPANYKEY", "Inv:CompanyKey", {"INV:COMPANYNBR"}, Duplicates),
        key("INV:CSTDATEKEY", "Customer/Date Key", {"INV:CSTNO", "INV:DATE"}, Duplicates | NoCase),
        key("INV:VEHICLEKEY", "Vehicle key", {"INV:VEHICLEID"}, Duplicates | NoCase),
        key("INV:KEYEMPLOYEE", "Employee Id Key", {"INV:EMPID"}, Duplicates | NoCase),
        key("INV:KEYCUSTOMERNO", "Customer Number", {"INV:CSTNO"}, Duplicates | NoCase),
        key("INV:KEYDATE", "Inv:KeyDate", {"INV:DATE"}, Duplicates | NoCase),
    };
    d.numberedKey = "INV:NOKEY";
    d.primes = {primeToday("INV:DATE")};
    return d;
}

// Builds the invoice lines. ITM:ROW alone is the unique primary key and the numbered key, so row
// numbers are unique across the whole file, not per invoice. ITM:INVROWKEY on INVNO plus ROW is
// also unique, and the Invoice and Invoice_Alias relations use it.
FileDecl invItem()
{
    FileDecl d;
    d.label = "InvItem";
    d.prefix = "ITM";
    d.diskName = "INVITEM";
    // 18: ITM:ROW widened from a byte to a LONG. Rows are numbered across the
    // whole file, so a byte stopped the business at its 255th invoice line ever.
    d.version = 18;
    d.fields = {
        stringField("ITM:INVNO", 20),
        longField("ITM:ROW"),
        stringField("ITM:PRDNO", 20),
        shortField("ITM:QUANTITY"),
        decimalField("ITM:PRICE", 7, 2),
        stringField("ITM:DESCRIPTION", 30),
        decimalField("ITM:EXTENDED", 7, 2),
        decimalField("ITM:TAX1", 7, 2),
        decimalField("ITM:TAX2", 7, 2),
        groupField("ITM:REDUNDANTFIELDS", 2),
        longField("ITM:CSTNO"),
        longField("ITM:DATE"),
        byteField("ITM:DO_NOT_TAX_1"),
        byteField("ITM:DO_NOT_TAX_2"),
    };
    // ITM:PRDDATEKEY and ITM:CSTDATEKEY sort lines by date through the copied ITM:DATE, so lines
    // of a product or customer are read in date order without the invoice.
    d.keys = {
        key("ITM:INVITEMNO", "Itm:InvItemNo", {"ITM:ROW"}, Unique | Primary),
        key("ITM:INVROWKEY", "Itm:InvRowKey", {"ITM:INVNO", "ITM:ROW"}, Unique),
        key("ITM:PRDDATEKEY", "Itm:PrdDateKey", {"ITM:PRDNO", "ITM:DATE"}, Duplicates),
        key("ITM:CSTDATEKEY", "Itm:CstDateKey", {"ITM:CSTNO", "ITM:DATE"}, Duplicates),
    };
    d.numberedKey = "ITM:INVITEMNO";
    // Copied from the invoice whose lines are being edited in the same context.
    d.primes = {
        primeFrom("ITM:CSTNO", "INV:CSTNO"),
        primeFrom("ITM:DATE", "INV:DATE"),
    };
    return d;
}

// Builds the payments received. Each payment has its own numbered PAY:PAYMENTID. PAY:FK_INVOICENBR
// accepts duplicates, so an invoice may have many payments, and it is the key the Invoice relation
// uses.
FileDecl payments()
{
    FileDecl d;
    d.label = "Payments";
    d.prefix = "PAY";
    d.diskName = "Payments.dat";
    d.version = 1;
    d.fields = {
        longField("PAY:PAYMENTID"),
        longField("PAY:INVOICENBR"),
        stringField("PAY:METHOD", 50),
        decimalField("PAY:AMOUNT", 7, 2),
    };
    d.keys = {
        key("PAY:PK_PAYMENTID", "PAY:PK_PaymentID", {"PAY:PAYMENTID"}, Unique | Primary),
        key("PAY:FK_INVOICENBR", "PAY:FK_InvoiceNbr", {"PAY:INVOICENBR"}, Duplicates),
        key("PAY:IX_METHODOFPAY", "PAY:IX_MethodOfPay", {"PAY:METHOD"}, Duplicates),
    };
    d.numberedKey = "PAY:PK_PAYMENTID";
    return d;
}

// Builds the payment methods. PMT:ID is four characters wide, the same width as INV:PMT1TYPE to
// INV:PMT3TYPE. PMT:DISPLAYKEY accepts duplicates, so two methods may share a display order.
FileDecl pmtType()
{
    FileDecl d;
    d.label = "PmtType";
    d.prefix = "PMT";
    d.diskName = "PMTTYPE";
    d.version = 1;
    d.fields = {
        stringField("PMT:ID", 4),
        byteField("PMT:DISPLAYORDER"),
        stringField("PMT:DESC", 25),
    };
    d.keys = {
        key("PMT:IDKEY", "Pmt:IDKey", {"PMT:ID"}, Unique | Primary),
        key("PMT:DISPLAYKEY", "Pmt:DisplayKey", {"PMT:DISPLAYORDER"}, Duplicates),
    };
    return d;
}

// Builds the product. PRD:NO is unique and ignores case, so two numbers differing only in case
// cannot both exist. PRD:NAMEKEY, unlike the vendor key, is declared without NoCase.
FileDecl product()
{
    FileDecl d;
    d.label = "Product";
    d.prefix = "PRD";
    d.diskName = "PRODUCT";
    d.version = 3;
    d.fields = {
        stringField("PRD:NO", 12),
        stringField("PRD:NAME", 40),
        stringField("PRD:VENDORID", 10),
        decimalField("PRD:PRICE", 7, 2),
        decimalField("PRD:LIST", 7, 2),
        byteField("PRD:TAX1"),
        byteField("PRD:TAX2"),
        longField("PRD:QTYINSTOCK"),
        longField("PRD:ALERT"),
        longField("PRD:PURCHASHIST"),
    };
    d.keys = {
        key("PRD:NOKEY", "Product Number Key", {"PRD:NO"}, Unique | NoCase | Primary),
        key("PRD:NAMEKEY", "Product Name Key", {"PRD:NAME"}, Duplicates),
        key("PRD:KEYVENDORID", "Vendor Id Key", {"PRD:VENDORID"}, Duplicates | NoCase),
    };
    // Both tax flags of a new product are declared primed to 1.
    d.primes = {
        primeValue("PRD:TAX1", 1),
        primeValue("PRD:TAX2", 1),
    };
    return d;
}

// Builds the vehicle. VEH:PRIORITYKEY is unique, so no two vehicles share a VEH:PRIORITY. The
// numbered key is the duplicates key VEH:KEYVEHID. VEH:NO links to the owner's CST:NO through
// VEH:KEYNO.
FileDecl vehicle()
{
    FileDecl d;
    d.label = "Vehicle";
    d.prefix = "VEH";
    d.diskName = "VEHICLE";
    d.version = 4;
    d.fields = {
        stringField("VEH:VEHID", 12),
        shortField("VEH:PRIORITY"),
        longField("VEH:NO"),
        stringField("VEH:MAKE", 12),
        stringField("VEH:MODEL", 12),
        stringField("VEH:YR", 4),
        decimalField("VEH:ODOMETER", 9, 1),
        decimalField("VEH:EXPENSES", 9, 2),
    };
    d.memos = {{"VEH:NOTE", 1000}};
    // No primary key: vehicles are found again by their position in the file.
    d.keys = {
        key("VEH:KEYVEHID", "VEH:KeyVehId", {"VEH:VEHID"}, Duplicates | NoCase),
        key("VEH:PRIORITYKEY", "VEH:PriorityKey", {"VEH:PRIORITY"}, Unique | NoCase),
        key("VEH:MAKEKEY", "Make", {"VEH:MAKE"}, Duplicates | NoCase),
        key("VEH:KEYNO", "FORIEGN KEY", {"VEH:NO"}, Duplicates),
    };
    d.numberedKey = "VEH:KEYVEHID";
    return d;
}

}  // namespace

// Each call builds the seven sales declarations anew, in this order.
QList<FileDecl> salesFiles()
{
    return {customer(), invoice(), invItem(), payments(), pmtType(), product(), vehicle()};
}

}  // namespace corvell::records
