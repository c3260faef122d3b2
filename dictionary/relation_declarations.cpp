/*
 * Supplies the catalog with two plain tables that are rebuilt on every call. relationDeclarations
 * lists each parent-child link with the child key, the linking field pair and the update and
 * delete rules. relationOrders uses order() to turn short string lists into each file's visiting
 * order. declareRelations hands both tables to the catalog in a single setRelations call.
 */
#include "relation_declarations.h"

namespace corvell {

namespace {
// Short names keep each table row on one line. Rule::Clear has no short name here, and no row
// below uses it.
constexpr Rule None = Rule::None;
constexpr Rule Restrict = Rule::Restrict;
constexpr Rule Cascade = Rule::Cascade;

// "Invoice" is a relation to a child; "(Customer)" a plain link to a parent.
RelationOrder order(const QString& file, const QStringList& entries)
{
    // The result starts with the file label and no entries, and entries are appended in the order
    // given, which is the order the relation manager visits them.
    RelationOrder o{file, {}};
    for (const QString& e : entries) {
        // A parenthesised entry is a plain link to a parent. mid(1, size - 2) drops the first and
        // last characters, so "(Customer)", 10 characters, becomes mid(1, 8) = "Customer" with
        // asParent false. "Invoice" is kept whole with asParent true.
        const bool link = e.startsWith(u'(');
        o.entries.append({link ? e.mid(1, e.size() - 2) : e, !link});
    }
    return o;
}
}  // namespace

// Each row reads parent, child, child key, parent field, child field, update rule, delete rule.
// For Customer to Invoice, a change of CST:NO is carried to INV:CSTNO, and a customer delete is
// refused while invoices exist. For Invoice to InvItem, a change is left alone but a delete
// removes the lines. The report-definition rows are all Cascade, so deleting an RRDefinition
// reaches its fields and files entries, and from those entries the band, totals, calculations,
// second-level records and band controls.
QList<RelationDecl> relationDeclarations()
{
    return {
        {"Customer", "Invoice", "INV:KEYCUSTOMERNO", "CST:NO", "INV:CSTNO", Cascade, Restrict},
        {"Customer", "Vehicle", "VEH:KEYNO", "CST:NO", "VEH:NO", Cascade, Restrict},
        {"Customer", "WorkOrderHeader", "WOH:FK_CUSTOMER", "CST:NO", "WOH:CUSTOMERID", None, Restrict},
        {"Invoice", "InvItem", "ITM:INVROWKEY", "INV:NO", "ITM:INVNO", None, Cascade},
        {"Invoice", "Payments", "PAY:FK_INVOICENBR", "INV:NO", "PAY:INVOICENBR", Cascade, Restrict},
        {"Product", "Vendor", "VEN:KEYVENDORID", "PRD:NO", "VEN:VENDORID", Cascade, Restrict},
        {"Product", "InvItem", "ITM:PRDDATEKEY", "PRD:NO", "ITM:PRDNO", None, Restrict},
        {"Vehicle", "Invoice", "INV:VEHICLEKEY", "VEH:VEHID", "INV:VEHICLEID", None, None},
        {"Vendor", "PurHead", "PUR:KEYVENDORID", "VEN:VENDORID", "PUR:VENDORID", Cascade, Restrict},
        {"Vendor", "PurHeadAlias", "PURA:KEYVENDORID", "VEN:VENDORID", "PURA:VENDORID", None, None},
        {"PurHead", "PurItems", "PIT:KEYORDETNO", "PUR:ORDERNO", "PIT:ORDETNO", Cascade, Restrict},
        {"Employee", "Invoice", "INV:KEYEMPLOYEE", "EMP:EMPID", "INV:EMPID", Cascade, Restrict},
        {"Employee", "WorkOrderHeader", "WOH:FK_EMP", "EMP:EMPID", "WOH:EMPID", None, Restrict},
        {"Company", "PurHead", "PUR:COMPANYKEY", "COM:RECID", "PUR:COMPANYID", None, None},
        {"Company", "Invoice", "INV:COMPANYKEY", "COM:RECID", "INV:COMPANYNBR", None, None},
        {"Company", "PurHeadAlias", "PURA:COMPANYKEY", "COM:RECID", "PURA:COMPANYID", None, None},
        {"Company", "WorkOrderHeader", "WOH:FK_COMPANY", "COM:RECID", "WOH:COMPANYNBR", None, Restrict},
        {"PurHeadAlias", "PurItems", "PIT:KEYORDETNO", "PURA:ORDERNO", "PIT:ORDETNO", None, None},
        {"Invoice_Alias", "InvItem", "ITM:INVROWKEY", "INVA:NO", "ITM:INVNO", Cascade, Restrict},
        {"WorkOrderHeader", "WorkOrderItem", "WOR:FK_WORKORDER", "WOH:WORKORDERNO", "WOR:WORKORDERNO", None, Cascade},
        {"RRDefinition", "RRDEFNFIELDS", "RRDFL:RRDFLKEY", "RRDFN:DEFNCODE", "RRDFL:DEFNCODE", Cascade, Cascade},
        {"RRDefinition", "RRDEFNFILES", "RRDFI:RRDFIKEY", "RRDFN:DEFNCODE", "RRDFI:DEFNCODE", Cascade, Cascade},
        {"RRDEFNFILES", "RRDEFNBAND", "RRDFB:RRDFBKEY", "RRDFI:RECORDNUMBER", "RRDFB:RECORDNUMBER", Cascade, Cascade},
        {"RRDEFNFILES", "RRDEFNTOTAL", "RRDTL:RRDTLKEY", "RRDFI:RECORDNUMBER", "RRDTL:RECORDNUMBER", Cascade, Cascade},
        {"RRDEFNFILES", "RRDEFNCALCS", "RRDFC:RRDFCKEY", "RRDFI:RECORDNUMBER", "RRDFC:RECORDNUMBER", Cascade, Cascade},
        {"RRDEFNFILES", "RRDEFNSECOND", "RRDFS:RRDFSKEY", "RRDFI:RECORDNUMBER", "RRDFS:RECORDNUMBER", Cascade, Cascade},
        {"RRDEFNBAND", "RRDEFNBANDCONTROLS", "RRDBC:BANDKEY", "RRDFB:RECORDNUMBER", "RRDBC:BANDNUMBER", Cascade, Cascade},
    };
}

// The lists name each pair from both sides. For example, Invoice lists InvItem as a child and
// InvItem lists (Invoice) as its parent. Product lists Vendor as a child, matching the table row
// that makes Product the parent of Vendor.
QList<RelationOrder> relationOrders()
{
    return {
        order("Customer", {"Invoice", "Vehicle", "WorkOrderHeader"}),
        order("Invoice", {"(Customer)", "(Vehicle)", "(Employee)", "InvItem", "Payments", "(Company)"}),
        order("InvItem", {"(Invoice)", "(Product)", "(Invoice_Alias)"}),
        order("Payments", {"(Invoice)"}),
        order("Product", {"Vendor", "InvItem"}),
        order("Vehicle", {"Invoice", "(Customer)"}),
        order("Vendor", {"PurHead", "(Product)", "PurHeadAlias"}),
        order("PurHead", {"PurItems", "(Vendor)", "(Company)"}),
        order("PurItems", {"(PurHead)", "(PurHeadAlias)"}),
        order("Employee", {"Invoice", "WorkOrderHeader"}),
        order("Company", {"PurHead", "Invoice", "PurHeadAlias", "WorkOrderHeader"}),
        order("PurHeadAlias", {"(Company)", "(Vendor)", "PurItems"}),
        order("Invoice_Alias", {"InvItem"}),
        order("WorkOrderHeader", {"(Company)", "(Customer)", "WorkOrderItem", "(Employee)"}),
        order("WorkOrderItem", {"(WorkOrderHeader)"}),
        order("RRDefinition", {"RRDEFNFIELDS", "RRDEFNFILES"}),
        order("RRDEFNFILES", {"RRDEFNBAND", "RRDEFNTOTAL", "RRDEFNCALCS", "RRDEFNSECOND", "(RRDefinition)"}),
        order("RRDEFNBAND", {"(RRDEFNFILES)", "RRDEFNBANDCONTROLS"}),
        order("RRDEFNBANDCONTROLS", {"(RRDEFNBAND)"}),
        order("RRDEFNTOTAL", {"(RRDEFNFILES)"}),
        order("RRDEFNCALCS", {"(RRDEFNFILES)"}),
        order("RRDEFNSECOND", {"(RRDEFNFILES)"}),
        order("RRDEFNFIELDS", {"(RRDefinition)"}),
    };
}

// Both tables are built fresh, so the catalog receives its own lists and nothing here keeps state
// between calls.
void declareRelations(Catalog& catalog)
{
    catalog.setRelations(relationDeclarations(), relationOrders());
}

}  // namespace corvell
