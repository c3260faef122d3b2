/*
 * Maps each purchasing and setup procedure name to the factory that builds its window, so the
 * registry can make a window from its name alone.
 */
#include "purchasing/purchasing_procedures.h"

#include "framework/window/procedure_registry.h"
#include "purchasing/company_windows.h"
#include "purchasing/employee_windows.h"
#include "purchasing/purchase_order_windows.h"
#include "purchasing/vendor_windows.h"

namespace corvell {

// Nine names are added, and each string must match the name other windows use to start it, as
// BrowseVendors names UpdateVendor in its children; renaming one side alone leaves the other
// unable to find the window.
void registerPurchasingProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("BrowseEmployee"), &makeBrowseEmployee);
    registry.add(QStringLiteral("UpdateEmployee"), &makeUpdateEmployee);
    registry.add(QStringLiteral("BrowsePurchOrds"), &makeBrowsePurchOrds);
    registry.add(QStringLiteral("UpdatePurHead"), &makeUpdatePurHead);
    registry.add(QStringLiteral("UpdatePurItems"), &makeUpdatePurItems);
    registry.add(QStringLiteral("BrowseVendors"), &makeBrowseVendors);
    registry.add(QStringLiteral("UpdateVendor"), &makeUpdateVendor);
    registry.add(QStringLiteral("BrowseCompany"), &makeBrowseCompany);
    registry.add(QStringLiteral("UpdateCompany"), &makeUpdateCompany);
}

}  // namespace corvell
