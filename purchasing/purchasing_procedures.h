// The window procedures of purchasing and setup, registered by name so that the
// frame and other windows start them through the procedure registry.
#pragma once

namespace corvell {

class ProcedureRegistry;

// Registers the order windows (BrowsePurchOrds, UpdatePurHead, UpdatePurItems),
// the vendor windows (BrowseVendors, UpdateVendor), BrowseEmployee,
// UpdateEmployee, BrowseCompany and UpdateCompany.
void registerPurchasingProcedures(ProcedureRegistry& registry);

}  // namespace corvell
