/*
 * Forwards each raise to the shared ErrorReporter together with this context's error context and
 * innermost procedure name; ProcedureScope pushes and pops that name around a scope.
 */
#include "framework/core/context_reporter.h"

namespace corvell {

ContextReporter::ContextReporter(ErrorReporter& reporter) : reporter_(reporter) {}

Reply ContextReporter::raise(int number) { return reporter_.raise(number, context_, procedure()); }

Reply ContextReporter::raise(int number, const QString& parameter)
{
    // The message stays set in the context, so later raises also show it.
    context_.message = parameter;
    return raise(number);
}

Reply ContextReporter::raise(int number, Buttons buttons, Button defaultButton)
{
    return reporter_.raise(number, context_, procedure(), buttons, defaultButton);
}

void ContextReporter::pushProcedure(const QString& name) { procedures_.append(name); }

void ContextReporter::popProcedure()
{
    // Popping an empty stack asserts in debug builds and is ignored otherwise.
    Q_ASSERT_X(!procedures_.isEmpty(), "ContextReporter::popProcedure", "no procedure is running");
    if (!procedures_.isEmpty())
        procedures_.removeLast();
}

QString ContextReporter::procedure() const { return procedures_.isEmpty() ? QString() : procedures_.last(); }

void fillErrorContext(ErrorContext& context, const Status& status, const QString& file)
{
    context.errorCode = status.code();
    context.errorText = status.text();
    // The storage's own code is kept as decimal text.
    context.fileErrorCode = QString::number(status.driverCode());
    context.fileError = status.driverText();
    context.file = file;
}

ProcedureScope::ProcedureScope(ContextReporter& reporter, const QString& name) : reporter_(reporter)
{
    reporter_.pushProcedure(name);
}

ProcedureScope::~ProcedureScope() { reporter_.popProcedure(); }

}  // namespace corvell
