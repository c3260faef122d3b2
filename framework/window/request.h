// Request and response: what a caller asks of the window it starts, and what
// that window hands back when it ends. Each execution context keeps one global
// pair; a window reads and clears both when it opens and sets the response when
// it closes. Plain values: any context may use them.
#pragma once

namespace corvell {

enum class Request {
    None = 0,     // started without a request (a browse from the frame)
    Insert = 1,   // the form creates a new record
    Change = 2,   // the form edits the record in the file's buffer
    Delete = 3,   // the form deletes the record in the buffer, without showing itself
    Select = 4,   // the browse lets the user choose a record
    View = 6,     // the window shows data and allows no update
};

enum class Response {
    None = 0,        // not yet ended
    Completed = 1,   // saved, deleted, or a record was selected
    Cancelled = 2,
};

}  // namespace corvell
