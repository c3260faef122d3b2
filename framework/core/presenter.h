// Presenter: what puts a finished standard message in front of the user and
// brings back the answer. The window layer installs a message-box presenter in
// the error reporter, tests a scripted one; the reporter's core knows no widgets.
// The reporter may call present() from any context, and from several at once.
#pragma once

#include "platform/message_sink.h"

#include <QString>

namespace corvell {

enum class MessageIcon { Information, Exclamation };

// A message ready to show: placeholders filled, lines split, buttons chosen.
struct ShownMessage {
    int number = 0;                      // the standard message's number
    QString title;                       // title bar text
    QString text;                        // the text to show; lines separated by '\n'
    MessageIcon icon = MessageIcon::Information;  // exclamation for questions and explicit buttons
    Buttons buttons = Button::Ok;        // the buttons offered, at least one
    Button defaultButton = Button::Ok;   // the button Enter presses; one of `buttons`
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows `message` and waits for the answer; returns the reply of the button
    // pressed, which is one of `message.buttons`.
    virtual Reply present(const ShownMessage& message) = 0;
};

// The reply a press of `button` gives.
constexpr Reply replyFor(Button button)
{
    switch (button) {
    case Button::Ok: return Reply::Ok;
    case Button::Yes: return Reply::Yes;
    case Button::No: return Reply::No;
    case Button::Cancel: return Reply::Cancel;
    }
    return Reply::Ok;
}

}  // namespace corvell
