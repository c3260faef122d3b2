/*
 * Turns a Status kind into the runtime's short message and its numeric error code. The codes 0 to
 * 9 follow the enum's order from Ok to Cancelled, and only Io carries the storage's own text.
 */
#include "status.h"

namespace corvell {

QString Status::text() const
{
    switch (kind_) {
    case Kind::Ok: return QStringLiteral("No Error");
    case Kind::NotFound: return QStringLiteral("Record Not Found");
    case Kind::NoFile: return QStringLiteral("File Not Found");
    case Kind::DuplicateKey: return QStringLiteral("Creates Duplicate Key");
    case Kind::ChangedElsewhere: return QStringLiteral("Record Changed By Another Station");
    case Kind::Busy: return QStringLiteral("File Is Busy");
    case Kind::ReadOnly: return QStringLiteral("Access Denied");
    case Kind::DamagedKeys: return QStringLiteral("Invalid Key File");
    case Kind::Locked: return QStringLiteral("File Is Already Open");
    case Kind::Cancelled: return QStringLiteral("Cancelled");
    // An Io status made by lastFailure carries SQLite's message, which is shown as is; the generic
    // text is used only when that message is empty.
    case Kind::Io: return driverText_.isEmpty() ? QStringLiteral("Storage Error") : driverText_;
    }
    return {};
}

int Status::code() const
{
    switch (kind_) {
    case Kind::Ok: return 0;
    case Kind::NotFound: return 1;
    case Kind::NoFile: return 2;
    case Kind::DuplicateKey: return 3;
    case Kind::ChangedElsewhere: return 4;
    case Kind::Busy: return 5;
    case Kind::ReadOnly: return 6;
    case Kind::DamagedKeys: return 7;
    case Kind::Locked: return 8;
    case Kind::Cancelled: return 9;
    // 90 tells the messages to show the storage's own text and code instead of a standard message.
    case Kind::Io: return kStorageReported;
    }
    // Reached only for a value outside the enum, which is reported like an Io failure.
    return kStorageReported;
}

}  // namespace corvell
