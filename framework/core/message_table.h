// The standard message table: every question and error notice the framework
// itself shows, held as constant data and found by number. The error reporter
// reads it; any context may, since nothing in it ever changes.
#pragma once

#include <span>

namespace corvell {

// How a message is shown and what follows it. The numbers are the classes'
// own numbers, kept so that a class reads the same everywhere.
enum class MessageClass {
    Question = 1,      // Yes / No, Yes the default; No abandons the operation
    ProgramError = 2,  // a fault in the program itself: shown like Fatal, then the program ends
    Fatal = 3,         // OK, then the program ends
    Notice = 5,        // OK; the operation that raised it does not go on
};

// One entry of the table.
struct StandardMessage {
    int number = 0;                             // identity by which code raises it; numbers have gaps
    MessageClass kind = MessageClass::Notice;   // icon, buttons and what happens after the answer
    const char* title = "";                     // title bar text (ASCII)
    const char* text = "";                      // text with %placeholders; "|" starts a new line (ASCII)
};

// The whole table, in ascending order of number.
std::span<const StandardMessage> standardMessages();

// The entry for `number`, or nullptr when the table has none.
const StandardMessage* findStandardMessage(int number);

}  // namespace corvell
