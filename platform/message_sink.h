// MessageSink: how the storage layer and the managers raise standard messages
// without depending on the windows. The window framework implements it (one per
// execution context) over the process-wide error reporter and its message table.
#pragma once

#include <QFlags>
#include <QString>

namespace corvell {

// What the user answered. A question answers Yes or No; a notice, a fatal
// message and a program error answer Ok; a message raised with explicit
// buttons answers the button pressed.
enum class Reply { Ok, Yes, No, Cancel };

enum class Button { Ok = 1, Yes = 2, No = 4, Cancel = 8 };
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// The error context of one execution context: what the last failed operation
// set before raising, read by the message placeholders.
struct ErrorContext {
    int errorCode = 0;          // runtime error code (%ErrorCode); 90 and 100 mean "driver reported"
    QString errorText;          // runtime error text (%Error)
    QString fileErrorCode;      // the storage driver's own code (%FileErrorCode)
    QString fileError;          // the storage driver's own text (%FileError)
    QString file;               // label of the file whose manager failed (%File)
    QString key;                // key name or description given with the message (%Key)
    QString message;            // the message parameter (%Message)
    QString field;              // the field name given with the message (%Field)
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // This execution context's error context; set it before raising.
    virtual ErrorContext& errorContext() = 0;
    // Raises standard message `number` by the rules of its class.
    virtual Reply raise(int number) = 0;
    // The same with %Message set to `parameter`.
    virtual Reply raise(int number, const QString& parameter) = 0;
    // Shows the message with the given buttons and default; returns the button pressed.
    virtual Reply raise(int number, Buttons buttons, Button defaultButton) = 0;
};

}  // namespace corvell
