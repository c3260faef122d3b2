// ContextReporter: one execution context's side of the error reporter. It holds
// what a message of that context shows (the error context and the stack of
// running procedure names) and raises through the one process-wide reporter.
// Each execution context owns one and hands it, as its MessageSink, to its file
// managers and windows; only that context may use it (it does not lock).
#pragma once

#include "framework/core/error_reporter.h"
#include "platform/message_sink.h"
#include "platform/status.h"

#include <QString>
#include <QStringList>

namespace corvell {

class ContextReporter final : public MessageSink {
public:
    // requires: `reporter` outlives this object.
    explicit ContextReporter(ErrorReporter& reporter);
    ContextReporter(const ContextReporter&) = delete;
    ContextReporter& operator=(const ContextReporter&) = delete;

    ErrorContext& errorContext() override { return context_; }
    Reply raise(int number) override;
    // Sets %Message of this context to `parameter`, then raises.
    Reply raise(int number, const QString& parameter) override;
    Reply raise(int number, Buttons buttons, Button defaultButton) override;

    // A window procedure pushes its name when it starts and pops it when it ends;
    // ProcedureScope does both.
    void pushProcedure(const QString& name);
    // requires: a name was pushed and not yet popped.
    void popProcedure();
    // The running procedure's name (%Procedure); empty when none runs.
    QString procedure() const;

private:
    ErrorReporter& reporter_;
    ErrorContext context_;
    QStringList procedures_;  // innermost last
};

// Fills `context` for a message about a failed storage operation on `file`: the
// runtime code and text of `status` (%ErrorCode, %Error; %ErrorText shows the
// storage's own text when the storage reported the failure itself), the
// storage's own code and text (%FileErrorCode, %FileError), and %File.
void fillErrorContext(ErrorContext& context, const Status& status, const QString& file);

// Keeps a procedure's name on its context's stack while the scope lives.
class ProcedureScope {
public:
    ProcedureScope(ContextReporter& reporter, const QString& name);
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;

private:
    ContextReporter& reporter_;
};

}  // namespace corvell
