// The purchasing and setup record files: vendors, purchase orders and their
// lines, employees, the company record and the preferences record. None has
// priming values of its own: their forms set what a new record starts with.
#include "record_sets.h"

namespace corvell::records {

namespace {

FileDecl vendor()
{
    FileDecl d;
    d.label = "Vendor";
    d.prefix = "VEN";
    d.diskName = "VENDOR";
    d.version = 3;
    // VEN:VENDORID is text, and it is both the unique, case-blind primary key and the numbered
    // key.
    d.fields = {
        stringField("VEN:VENDORID", 10),
        stringField("VEN:VENDORNAME", 30),
        stringField("VEN:ADDRESS", 30),
        stringField("VEN:CITY", 20),
        stringField("VEN:STATE", 2),
        stringField("VEN:ZIP", 10),
        stringField("VEN:PHONE", 13),
        stringField("VEN:FAX", 13),
    };
    d.keys = {
        key("VEN:KEYVENDORID", "VEN:KeyVendorId", {"VEN:VENDORID"}, Unique | NoCase | Primary),
        key("VEN:KEYVENDORNAME", "VEN:KeyVendorName", {"VEN:VENDORNAME"}, Duplicates | Located),
    };
    d.numberedKey = "VEN:KEYVENDORID";
    return d;
}

FileDecl purHead()
{
    FileDecl d;
    d.label = "PurHead";
    d.prefix = "PUR";
    d.diskName = "PurHead.dat";
    d.version = 10;
    // The money fields use two types. HEADERTOTAL is a REAL, which money keeps to two places and
    // 15 digits. The DECIMAL(7,2) amounts, SALESTAXPCT among them, run from -99999.99 to 99999.99.
    d.fields = {
        longField("PUR:ORDERNO"),
        stringField("PUR:VENDORID", 10),
        stringField("PUR:DATE", 10),  // the day number as decimal text
        realField("PUR:HEADERTOTAL"),
        longField("PUR:COMPANYID"),
        groupField("PUR:SHIPTOGROUP", 5),
        stringField("PUR:SHIPTONAME", 50),
        stringField("PUR:SHIPTOCOMPANYNAME", 50),
        stringField("PUR:SHIPTOSTREET", 50),
        stringField("PUR:SHIPTOCSZ", 100),
        stringField("PUR:SHIPTOPHONE", 20),
        stringField("PUR:REQUISTIONER", 20),
        stringField("PUR:SHIPVIA", 20),
        stringField("PUR:FOB_POINT", 20),
        stringField("PUR:TERMS", 20),
        decimalField("PUR:SUBTOTAL", 7, 2),
        decimalField("PUR:SALESTAX", 7, 2),
        decimalField("PUR:SHIP_HANDLE", 7, 2),
        decimalField("PUR:OTHER", 7, 2),
        decimalField("PUR:SALESTAXPCT", 7, 2),
        decimalField("PUR:CORECHARGES", 7, 2),
    };
    d.keys = {
        key("PUR:KEYORDERNO", "PUR:KeyOrderNO", {"PUR:ORDERNO"}, Unique | Primary),
        key("PUR:COMPANYKEY", "PUR:CompanyKey", {"PUR:COMPANYID"}, Duplicates),
        key("PUR:DATEKEY", "PUR:DateKEy", {"PUR:DATE"}, Duplicates | NoCase),
        key("PUR:KEYVENDORID", "PUR:KeyVendorId", {"PUR:VENDORID"}, Duplicates | Located),
    };
    d.numberedKey = "PUR:KEYORDERNO";
    return d;
}

FileDecl purItems()
{
    FileDecl d;
    d.label = "PurItems";
    d.prefix = "PIT";
    d.diskName = "PURITEMS";
    d.version = 13;
    // PIT:QTY is DECIMAL(5,0), so money::rangeText gives it "-99999 to 99999". PRICE, LIST, TOTAL
    // and EXTENDED are REALs kept to two places.
    d.fields = {
        longField("PIT:LINENO"),
        stringField("PIT:ORDETNO", 10),
        stringField("PIT:PRODUCTNO", 12),
        stringField("PIT:DESCRIPTION", 25),
        decimalField("PIT:QTY", 5, 0),
        realField("PIT:PRICE"),
        realField("PIT:LIST"),
        stringField("PIT:INVREFNO", 20),
        realField("PIT:TOTAL"),
        decimalField("PIT:CORECHARGE", 7, 2),
        stringField("PIT:CORERETURN", 3),
        stringField("PIT:CRREASON", 10),
        decimalField("PIT:TAX1", 7, 2),
        decimalField("PIT:TAX2", 7, 2),
        byteField("PIT:DO_NOT_TAX_1"),
        byteField("PIT:DO_NOT_TAX_2"),
        realField("PIT:EXTENDED"),
        decimalField("PIT:CORECHARGETOTAL", 7, 2),
    };
    // No primary key: lines are found again by their position in the file.
    d.keys = {
        key("PIT:KEYLINENO", "PIT:KeyLineNo", {"PIT:LINENO"}, Unique | NoCase),
        key("PIT:KEYPRODNO", "Product Number", {"PIT:PRODUCTNO"}, Duplicates | NoCase),
        key("PIT:KEYORDETNO", "PIT:KeyOrdetNo", {"PIT:ORDETNO"}, Duplicates),
    };
    // Lines are numbered over PIT:KEYLINENO even though it is not the primary key; the declaration
    // sets no primary key at all.
    d.numberedKey = "PIT:KEYLINENO";
    return d;
}

FileDecl employee()
{
    FileDecl d;
    d.label = "Employee";
    d.prefix = "EMP";
    d.diskName = "EMPLOYEE";
    d.version = 1;
    d.fields = {
        longField("EMP:EMPID"),
        stringField("EMP:EMPSSN", 11),
        stringField("EMP:FNAME", 20),
        stringField("EMP:MN", 10),
        stringField("EMP:LNAME", 20),
        stringField("EMP:ADDRESS", 30),
        stringField("EMP:CITY", 20),
        stringField("EMP:STATE", 2),
        stringField("EMP:ZIP", 10),
        stringField("EMP:PHONE", 13),
    };
    // No primary key: employees are found again by their position in the file.
    d.keys = {
        key("EMP:KEYEMPID", "EMP:KeyEmpId", {"EMP:EMPID"}, Unique | NoCase),
        key("EMP:KEYLASTNAME", "Orderby Lastname", {"EMP:LNAME"}, Duplicates | NoCase),
    };
    // Employee numbers are drawn over EMP:KEYEMPID, the unique key on the long EMP:EMPID.
    d.numberedKey = "EMP:KEYEMPID";
    return d;
}

FileDecl company()
{
    FileDecl d;
    d.label = "Company";
    d.prefix = "COM";
    d.diskName = "COMPANY";
    // 15: COM:FAX widened from 10 to 20 characters, as the phone fields are:
    // its entry picture writes 13, so every fax number typed was cut.
    d.version = 15;
    // The tax rates keep five places. With 11 digits, money::rangeText gives -999999.99999 to
    // 999999.99999. The fee fields are REALs kept to two places.
    d.fields = {
        shortField("COM:RECID"),
        stringField("COM:NAME", 35),
        stringField("COM:ADDRESS", 30),
        stringField("COM:CITY", 20),
        stringField("COM:STATE", 2),
        stringField("COM:ZIP", 10),
        stringField("COM:PHONE", 20),
        stringField("COM:PHONE2", 20),
        stringField("COM:FAX", 20),
        decimalField("COM:TAXRATE1", 11, 5),  // a fraction: 0.10 is 10 %
        decimalField("COM:TAXRATE2", 11, 5),
        realField("COM:SFEES"),
        realField("COM:ENVFEES"),
    };
    d.keys = {
        key("COM:RECIDKEY", "COM:RecIdKey", {"COM:RECID"}, Unique | NoCase | Primary),
    };
    // The company record's number is drawn over the short COM:RECID through its unique primary
    // key.
    d.numberedKey = "COM:RECIDKEY";
    return d;
}

FileDecl sysPref()
{
    FileDecl d;
    d.label = "SysPref";
    d.prefix = "SYS";
    d.diskName = "SYSPREF";
    d.version = 6;
    // SYS:RECNO is DECIMAL(1,0), so by money::rangeText it holds only -9 to 9. That is the whole
    // space its numbered key can draw from.
    d.fields = {
        decimalField("SYS:RECNO", 1, 0),
        realField("SYS:SALESTAX1"),
        realField("SYS:SALESTAX2"),
    };
    d.keys = {
        key("SYS:KEYRECNO", "SYS:Keyrecno", {"SYS:RECNO"}, Unique | Primary),
    };
    d.numberedKey = "SYS:KEYRECNO";
    return d;
}

}  // namespace

QList<FileDecl> purchasingFiles()
{
    // The files are returned in this fixed order; the caller receives these six and no others from
    // this file.
    return {vendor(), purHead(), purItems(), employee(), company(), sysPref()};
}

}  // namespace corvell::records
