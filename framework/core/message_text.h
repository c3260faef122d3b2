// Filling a standard message's text for one execution context: placeholders
// replaced from its error context and running procedure, "|" turned into line
// breaks. The error reporter uses it; a pure function that any context may call.
#pragma once

#include "platform/message_sink.h"

#include <QString>
#include <QStringView>

namespace corvell {

// Replaces %FileErrorCode, %FileError, %File, %Key, %ErrorCode, %ErrorText,
// %Error, %Message, %Field and %Procedure (without regard to case) wherever
// they occur in `text`, and turns each "|" into '\n'. %ErrorText is the error
// text followed by " (code)"; for the driver-reported codes 90 and 100 it is
// the driver's text and code instead. Values are inserted as they are: a "%" or
// "|" inside a value is never read as a placeholder or a line break.
QString fillMessageText(QStringView text, const ErrorContext& context, const QString& procedure);

}  // namespace corvell
