#include "sales/form_parts.h"

#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"

namespace corvell {

void refuseAmount(ContextReporter& reporter, const money::Misfit& misfit)
{
    reporter.errorContext().field = misfit.what();
    reporter.raise(msg::OutOfRange, misfit.range());
}

}  // namespace corvell
