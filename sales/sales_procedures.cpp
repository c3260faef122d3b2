#include "sales/sales_procedures.h"

#include "framework/window/procedure_registry.h"
#include "sales/print_invoice.h"

namespace corvell {

void registerSalesProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("PrintInvoice2"), &makePrintInvoice2);
}

}  // namespace corvell
