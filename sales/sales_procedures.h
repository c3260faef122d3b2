// The window procedures of the sales subsystem, registered by name so that the
// frame and other windows start them through the procedure registry.
#pragma once

namespace corvell {

class ProcedureRegistry;

// Registers PrintInvoice2.
void registerSalesProcedures(ProcedureRegistry& registry);

}  // namespace corvell
