// Outcome: what a file or relation manager operation returns: its level and,
// when it did not work, the cause as the storage reported it. A caller learns
// why from the outcome itself, never from the error context after the fact.
// A plain value; any context may copy it.
#pragma once

#include "dictionary/level.h"
#include "platform/status.h"

class QDebug;

namespace corvell {

class [[nodiscard]] Outcome {
public:
    // A level without a storage cause: success, a "no" from the user, or a
    // refusal by a rule or a field validation.
    constexpr Outcome(Level level = Level::Benign) : level_(level) {}
    constexpr Outcome(Level level, Status::Kind cause) : level_(level), cause_(cause) {}
    // `level` caused by the storage's `status`.
    Outcome(Level level, const Status& status) : level_(level), cause_(status.kind()) {}

    constexpr Level level() const { return level_; }
    // The storage's kind of failure; Ok when the storage did not cause it.
    constexpr Status::Kind cause() const { return cause_; }
    constexpr bool ok() const { return level_ == Level::Benign; }
    constexpr bool is(Status::Kind cause) const { return cause_ == cause; }

    // Compares the level only: `file.insert() == Level::Benign`.
    friend constexpr bool operator==(const Outcome& outcome, Level level) { return outcome.level_ == level; }

private:
    Level level_ = Level::Benign;
    Status::Kind cause_ = Status::Kind::Ok;
};

// "Notify (ChangedElsewhere)", for test failures and debugging.
QDebug operator<<(QDebug debug, const Outcome& outcome);

}  // namespace corvell
