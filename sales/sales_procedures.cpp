/*
 * Binds each sales procedure name to the function that builds its window. A lookup by name, such
 * as "UpdateInvItem", then yields the matching factory.
 */
#include "sales/sales_procedures.h"

#include "framework/window/procedure_registry.h"
#include "sales/customer_windows.h"
#include "sales/invoice_browse.h"
#include "sales/invoice_form.h"
#include "sales/invoice_item_form.h"
#include "sales/print_invoice.h"

namespace corvell {

void registerSalesProcedures(ProcedureRegistry& registry)
{
    // The names must match the ones callers start by: a name spelt differently here cannot be
    // reached through the registry.
    registry.add(QStringLiteral("PrintInvoice2"), &makePrintInvoice2);
    registry.add(QStringLiteral("BrowseInvoice"), &makeBrowseInvoice);
    registry.add(QStringLiteral("BrowseCustomer"), &makeBrowseCustomer);
    registry.add(QStringLiteral("SelectCustomer"), &makeSelectCustomer);
    registry.add(QStringLiteral("UpdateCustomer"), &makeUpdateCustomer);
    registry.add(QStringLiteral("UpdateInvoice"), &makeUpdateInvoice);
    registry.add(QStringLiteral("UpdateInvItem"), &makeUpdateInvItem);
}

}  // namespace corvell
