#include "purchasing/purchasing_procedures.h"

#include "framework/window/procedure_registry.h"
#include "purchasing/company_windows.h"
#include "purchasing/employee_windows.h"

namespace corvell {

void registerPurchasingProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("BrowseEmployee"), &makeBrowseEmployee);
    registry.add(QStringLiteral("UpdateEmployee"), &makeUpdateEmployee);
    registry.add(QStringLiteral("BrowseCompany"), &makeBrowseCompany);
    registry.add(QStringLiteral("UpdateCompany"), &makeUpdateCompany);
}

}  // namespace corvell
