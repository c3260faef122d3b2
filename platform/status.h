// Status: the result of every storage call that can fail. Storage never throws;
// callers pass a failed status up (`if (!s.ok()) return s;`) until a manager
// turns it into a standard message.
#pragma once

#include <QString>

namespace corvell {

class [[nodiscard]] Status {
public:
    enum class Kind {
        Ok,
        NotFound,          // no record with that key or position
        NoFile,            // the file (table) does not exist
        DuplicateKey,      // a unique key would be duplicated
        ChangedElsewhere,  // the record changed or vanished since it was read
        Busy,              // another connection holds the lock past the timeout
        ReadOnly,          // write access refused
        DamagedKeys,       // the file's keys must be rebuilt
        Locked,            // exclusive access refused: someone has the file open
        Cancelled,         // stopped at the caller's request; nothing was changed
        Io,                // any other failure of the storage
    };

    Status() = default;
    static Status good() { return {}; }
    static Status make(Kind kind, int driverCode = 0, QString driverText = {})
    {
        Status s;
        s.kind_ = kind;
        s.driverCode_ = driverCode;
        s.driverText_ = std::move(driverText);
        return s;
    }

    bool ok() const { return kind_ == Kind::Ok; }
    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    int driverCode() const { return driverCode_; }          // the storage library's own code
    const QString& driverText() const { return driverText_; }  // the storage library's own text
    // A short text for the runtime error of this kind ("Record Not Found").
    QString text() const;
    // Runtime error code meaning "the storage reported this itself": messages
    // then show the storage's own text and code.
    static constexpr int kStorageReported = 90;
    // The runtime error code of this kind.
    int code() const;

private:
    Kind kind_ = Kind::Ok;
    int driverCode_ = 0;
    QString driverText_;
};

}  // namespace corvell
