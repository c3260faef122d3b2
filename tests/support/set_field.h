// Setting a field for a test's set-up. A value the buffer refuses fails the
// running test with the field's name and the reason, instead of leaving the
// old value in place and letting the test go on with other data than it meant.
// Used on the thread that runs the test.
#pragma once

#include "platform/record_buffer.h"

#include <QStringView>
#include <QVariant>

#include <source_location>

namespace corvell::test {

// Assigns `value` to the field (by name or by index). On a refusal records a
// failure of the running test at the caller's line ("set-up value for PPL:NO
// refused: 256 does not fit ...") and returns false; the caller stops at once
// (SET_FIELD does it). Outside a running test (a child process of a test) the
// reason goes to the warning output instead.
[[nodiscard]] bool setField(RecordBuffer& buffer, QStringView field, const QVariant& value,
                            std::source_location where = std::source_location::current());
[[nodiscard]] bool setField(RecordBuffer& buffer, int field, const QVariant& value,
                            std::source_location where = std::source_location::current());

}  // namespace corvell::test

// In a function that returns nothing (a test, a fixture's set-up): sets the
// field, or fails the test and returns, as QVERIFY does.
#define SET_FIELD(buffer, field, value)                                     \
    do {                                                                    \
        if (!::corvell::test::setField((buffer), (field), (value)))        \
            return;                                                         \
    } while (false)
