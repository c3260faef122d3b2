// Level: what a manager operation reports to the window that called it.
#pragma once

namespace corvell {

enum class Level {
    Benign,   // it worked
    Cancel,   // the user cancelled it
    Notify,   // it failed and a message was already shown
    Fatal,    // the file is not usable; a fatal message was shown
};

}  // namespace corvell
