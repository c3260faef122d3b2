/*
 * Makes the registry factory for a report; each call opens a ReportRunWindow on the caller's
 * execution context, holding `definition` by reference.
 */
#include "framework/report/report_procedure.h"

#include "framework/report/progress_window.h"

namespace corvell {

ProcedureRegistry::Factory reportProcedure(const ReportDefinition& definition)
{
    return [&definition](ExecutionContext& context) -> std::unique_ptr<WindowManager> {
        return std::make_unique<ReportRunWindow>(context, definition);
    };
}

}  // namespace corvell
