// The window procedures of the sales subsystem, registered by name so that the
// frame and other windows start them through the procedure registry.
#pragma once

namespace corvell {

class ProcedureRegistry;

// Registers the invoice and customer windows and PrintInvoice2.
void registerSalesProcedures(ProcedureRegistry& registry);

}  // namespace corvell
