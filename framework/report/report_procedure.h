// A report as a procedure: what the registry starts by the report's name. The
// procedure opens its progress window in the caller's context, reads the view
// there and shows the preview; its response reaches the caller when the
// preview closes (see progress_window.h). GUI thread only.
#pragma once

#include "framework/report/report_definition.h"
#include "framework/window/procedure_registry.h"

namespace corvell {

// The procedure of `definition`. requires: `definition` lives as long as the
// registry (a report declares it as a constant).
ProcedureRegistry::Factory reportProcedure(const ReportDefinition& definition);

}  // namespace corvell
