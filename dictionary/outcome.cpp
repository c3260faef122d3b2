/*
 * Prints an Outcome for debugging and test failures. It writes the level name, followed by the
 * storage cause in parentheses when the cause is not Ok.
 */
#include "outcome.h"

#include <QDebug>

namespace corvell {

namespace {

const char* levelName(Level level)
{
    switch (level) {
    case Level::Benign: return "Benign";
    case Level::Cancel: return "Cancel";
    case Level::Notify: return "Notify";
    case Level::Fatal: return "Fatal";
    case Level::NoRecord: return "NoRecord";
    }
    // A value that is none of the enumerators, such as a cast integer, prints as "?" instead of
    // being undefined.
    return "?";
}

const char* causeName(Status::Kind kind)
{
    switch (kind) {
    case Status::Kind::Ok: return "Ok";
    case Status::Kind::NotFound: return "NotFound";
    case Status::Kind::NoFile: return "NoFile";
    case Status::Kind::DuplicateKey: return "DuplicateKey";
    case Status::Kind::ChangedElsewhere: return "ChangedElsewhere";
    case Status::Kind::Busy: return "Busy";
    case Status::Kind::ReadOnly: return "ReadOnly";
    case Status::Kind::DamagedKeys: return "DamagedKeys";
    case Status::Kind::Locked: return "Locked";
    case Status::Kind::Io: return "Io";
    case Status::Kind::Cancelled: return "Cancelled";
    }
    return "?";
}

}  // namespace

QDebug operator<<(QDebug debug, const Outcome& outcome)
{
    // The saver restores the caller's spacing after nospace() and unsets it when the function
    // returns.
    QDebugStateSaver saver(debug);
    debug.nospace() << levelName(outcome.level());
    // Benign with no cause prints "Benign". Notify caused by ChangedElsewhere prints "Notify
    // (ChangedElsewhere)".
    if (!outcome.is(Status::Kind::Ok))
        debug.nospace() << " (" << causeName(outcome.cause()) << ')';
    return debug;
}

}  // namespace corvell
