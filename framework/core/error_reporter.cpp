/*
 * Builds the box that a message number stands for and hands it to the installed presenter, or
 * writes it to standard error when no presenter is installed. show() looks the number up in the
 * standard table, fills the text from the error context and procedure name, and chooses the icon
 * and buttons. For fatal and program-error messages it calls the exit handler once the box is
 * answered. The presenter and the exit handler are swapped under a mutex and copied out before
 * use.
 */
#include "framework/core/error_reporter.h"

#include "framework/core/message_table.h"
#include "framework/core/message_text.h"

#include <QLatin1String>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvell {

namespace {

const QLatin1String kFatalSuffix("  Press OK to end this application");

// Stands in for a presenter before the UI has installed one (or in a tool
// without windows): the message still reaches someone.
Reply writeToStandardError(const ShownMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(message.title), qPrintable(message.text));
    // The reply is the default button's, as if the box had been accepted.
    return replyFor(message.defaultButton);
}

void exitProcess(int exitCode) { std::exit(exitCode); }

}  // namespace

ErrorReporter::ErrorReporter() : exitHandler_(exitProcess) {}

void ErrorReporter::setPresenter(std::shared_ptr<Presenter> presenter)
{
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

void ErrorReporter::setExitHandler(ExitHandler handler)
{
    std::lock_guard lock(mutex_);
    // An empty handler puts back the one that ends the process.
    exitHandler_ = handler ? std::move(handler) : ExitHandler(exitProcess);
}

Reply ErrorReporter::raise(int number, const ErrorContext& context, const QString& procedure)
{
    return show(number, context, procedure, std::nullopt);
}

Reply ErrorReporter::raise(int number, const ErrorContext& context, const QString& procedure, Buttons buttons,
                           Button defaultButton)
{
    // Release builds skip this check and pass the buttons on as given.
    Q_ASSERT_X(buttons.testFlag(defaultButton), "ErrorReporter::raise", "default button not among the buttons");
    return show(number, context, procedure, ExplicitButtons{buttons, defaultButton});
}

Reply ErrorReporter::present(const ShownMessage& message)
{
    Q_ASSERT_X(message.buttons.testFlag(message.defaultButton), "ErrorReporter::present",
               "default button not among the buttons");
    std::shared_ptr<Presenter> presenter;
    {
        std::lock_guard lock(mutex_);
        presenter = presenter_;
    }
    // A message built by the caller is shown as it is: no table lookup, no suffix, and no call to
    // the exit handler.
    return presenter ? presenter->present(message) : writeToStandardError(message);
}

Reply ErrorReporter::show(int number, const ErrorContext& context, const QString& procedure,
                          std::optional<ExplicitButtons> explicitButtons)
{
    ShownMessage shown;
    shown.number = number;
    MessageClass kind = MessageClass::Notice;
    if (const StandardMessage* entry = findStandardMessage(number)) {
        kind = entry->kind;
        shown.title = QString::fromLatin1(entry->title);
        shown.text = fillMessageText(QString::fromLatin1(entry->text), context, procedure);
    } else {
        // A number outside the table is a slip in the calling code; say which
        // number it was rather than show nothing.
        shown.title = QStringLiteral("Unknown Message");
        shown.text = QStringLiteral("Message %1 is not defined.").arg(number);
    }

    // Only Fatal and ProgramError messages end the program; a number missing from the table is
    // shown as a Notice.
    const bool endsProgram = kind == MessageClass::Fatal || kind == MessageClass::ProgramError;
    if (endsProgram)
        shown.text += kFatalSuffix;

    // Buttons given by the caller override the message's class and always come with the
    // exclamation icon. Questions get Yes and No with Yes as the default; every other class gets a
    // single OK.
    if (explicitButtons) {
        shown.icon = MessageIcon::Exclamation;
        shown.buttons = explicitButtons->buttons;
        shown.defaultButton = explicitButtons->defaultButton;
    } else if (kind == MessageClass::Question) {
        shown.icon = MessageIcon::Exclamation;
        shown.buttons = Button::Yes | Button::No;
        shown.defaultButton = Button::Yes;
    } else {
        shown.icon = MessageIcon::Information;
        shown.buttons = Button::Ok;
        shown.defaultButton = Button::Ok;
    }

    // Copies taken under the lock; the box is shown without it, because its
    // event loop may let another message be raised on this same thread.
    std::shared_ptr<Presenter> presenter;
    ExitHandler exitHandler;
    {
        std::lock_guard lock(mutex_);
        presenter = presenter_;
        exitHandler = exitHandler_;
    }

    const Reply reply = presenter ? presenter->present(shown) : writeToStandardError(shown);
    // The exit handler runs after the box is answered; if a replaced handler returns, the reply
    // still goes back to the caller.
    if (endsProgram)
        exitHandler(kFatalExitCode);
    return reply;
}

}  // namespace corvell
