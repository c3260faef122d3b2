// Level: how a manager operation ended, as the window that called it sees it.
// Each level means one thing; Outcome (dictionary/outcome.h) carries it with
// the storage's cause.
#pragma once

namespace corvell {

enum class Level {
    Benign,    // it worked
    Cancel,    // the user declined (a "no" to a confirmation); nothing was changed
    Notify,    // it failed, and its message was shown
    Fatal,     // the file is not usable, and its message was shown
    NoRecord,  // a read found nothing: no record with that key, or the end of the order; no message
};

}  // namespace corvell
