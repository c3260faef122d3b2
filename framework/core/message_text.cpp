#include "framework/core/message_text.h"

#include <QLatin1String>

#include <algorithm>
#include <utility>

namespace corvell {

namespace {

// Runtime error codes for which the storage driver reports the error itself.
bool isDriverReported(int errorCode) { return errorCode == 90 || errorCode == 100; }

QString errorTextValue(const ErrorContext& context)
{
    if (isDriverReported(context.errorCode))
        return context.fileError + QLatin1String(" (") + context.fileErrorCode + QLatin1Char(')');
    return context.errorText + QLatin1String(" (") + QString::number(context.errorCode) + QLatin1Char(')');
}

}  // namespace

// One pass over the text: at each "%" the first name of the list that matches
// is taken, so a longer name goes before the shorter one it begins with
// (%FileError before %File). Filling in one pass rather than one replace per
// name is what keeps values from being filled again.
QString fillMessageText(QStringView text, const ErrorContext& context, const QString& procedure)
{
    const std::pair<QLatin1String, QString> placeholders[] = {
        {QLatin1String("%FileErrorCode"), context.fileErrorCode},
        {QLatin1String("%FileError"), context.fileError},
        {QLatin1String("%File"), context.file},
        {QLatin1String("%Key"), context.key},
        {QLatin1String("%ErrorCode"), QString::number(context.errorCode)},
        {QLatin1String("%ErrorText"), errorTextValue(context)},
        {QLatin1String("%Error"), context.errorText},
        {QLatin1String("%Message"), context.message},
        {QLatin1String("%Field"), context.field},
        {QLatin1String("%Procedure"), procedure},
    };

    QString out;
    out.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('|')) {
            out += QLatin1Char('\n');
            ++i;
            continue;
        }
        if (ch == QLatin1Char('%')) {
            const QStringView rest = text.mid(i);
            const auto* match = std::find_if(std::begin(placeholders), std::end(placeholders),
                                             [&](const auto& p) { return rest.startsWith(p.first, Qt::CaseInsensitive); });
            if (match != std::end(placeholders)) {
                out += match->second;
                i += match->first.size();
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

}  // namespace corvell
