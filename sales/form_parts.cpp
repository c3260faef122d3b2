/*
 * Reports a refused notes edit through the context reporter, naming Notes as the error's field.
 */
#include "sales/form_parts.h"

#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "framework/entry/memo_edit.h"

namespace corvell {

void refuseNotes(ContextReporter& reporter, int limit, int wanted)
{
    reporter.errorContext().field = QStringLiteral("Notes");
    reporter.raise(msg::EntryRefused, memoRefusal(limit, wanted));
}

}  // namespace corvell
