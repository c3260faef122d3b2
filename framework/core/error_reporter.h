// ErrorReporter: the one process-wide reporter of standard messages. Start-up
// creates it and hands it to each execution context's ContextReporter, which
// supplies that context's error context and procedure; the UI installs the
// presenter, tests also replace the exit path. It locks its own state, so any
// context or thread may raise through it.
#pragma once

#include "framework/core/presenter.h"
#include "platform/message_sink.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvell {

class ErrorReporter {
public:
    // The process's exit code after a fatal message or a program error.
    static constexpr int kFatalExitCode = 1;
    // Ends the program after a fatal message; called with kFatalExitCode once
    // the presenter has returned. The default calls std::exit().
    using ExitHandler = std::function<void(int exitCode)>;

    ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Installs the presenter every later message goes to. Without one, a
    // message is written to standard error and answered with its default button.
    void setPresenter(std::shared_ptr<Presenter> presenter);
    // Replaces the exit path; an empty handler restores the default.
    void setExitHandler(ExitHandler handler);

    // Shows message `number` by the rules of its class, with the placeholders
    // filled from `context` and `procedure` (the raising context's top procedure
    // name), and returns the answer. After a fatal message or a program error
    // the exit handler runs before this returns; with the default handler it
    // never returns.
    Reply raise(int number, const ErrorContext& context, const QString& procedure);
    // The same with the given buttons and default, shown with an exclamation
    // icon; returns the button pressed. A fatal message still ends the program.
    // requires: `defaultButton` is one of `buttons`.
    Reply raise(int number, const ErrorContext& context, const QString& procedure, Buttons buttons,
                Button defaultButton);

    // Shows a message that is not in the standard table (an outside library's
    // own notice, such as the login library's "Access Restricted") as it is,
    // through the same presenter, and returns the answer. Never ends the program.
    // requires: `message.defaultButton` is one of `message.buttons`.
    Reply present(const ShownMessage& message);

private:
    struct ExplicitButtons {
        Buttons buttons;
        Button defaultButton;
    };
    Reply show(int number, const ErrorContext& context, const QString& procedure,
               std::optional<ExplicitButtons> explicitButtons);

    std::mutex mutex_;                     // guards the two members below
    std::shared_ptr<Presenter> presenter_; // may be null: standard error stands in
    ExitHandler exitHandler_;              // never empty
};

}  // namespace corvell
