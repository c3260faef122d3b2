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

// The numbers of the standard messages, named by what each says. Code raises a
// message by its name; the table below is keyed by the same names.
namespace msg {
inline constexpr int RetrievalError = 1;         // "Record Retrieval Error": a read failed
inline constexpr int AccessDenied = 2;           // no write access; opened read-only
inline constexpr int RecordAdded = 3;            // question: add another record?
inline constexpr int InsertError = 4;            // "Record Insert Error"
inline constexpr int AddNewRecord = 5;           // "Add New Record?"
inline constexpr int CloseError = 6;             // a file could not be closed
inline constexpr int ChangedElsewhere = 7;       // "Record Was Not Updated": changed by another station
inline constexpr int ChangedElsewhereShown = 8;  // the same, from a form with a history key: the changes are shown
inline constexpr int ChangedOrDeleted = 9;       // the record was changed or deleted by another station
inline constexpr int ChangesWillBeLost = 10;     // question: cancel and lose the changes?
inline constexpr int ConfirmDelete = 11;         // question: delete the highlighted record?
inline constexpr int FileCreationError = 12;     // fatal: a file could not be created
inline constexpr int DeleteError = 13;           // "Record was not deleted"
inline constexpr int CannotDelete = 14;          // this form cannot be used to delete
inline constexpr int DuplicateKey = 15;          // a unique key would be duplicated (%Message: its description)
inline constexpr int NotInFile = 16;             // a value must be found in another file
inline constexpr int NotInList = 17;             // a value must be one of a list
inline constexpr int OutOfRange = 18;            // a value must lie in a range
inline constexpr int MustBeLower = 19;           // a value must be lower than a limit
inline constexpr int MustBeHigher = 20;          // a value must be higher than a limit
inline constexpr int FileLoadError = 21;         // "File Load Error"
inline constexpr int PageReadError = 22;         // fatal: the preview could not read its next page image
inline constexpr int CannotInsert = 23;          // this form cannot be used to insert
inline constexpr int TransactionCancelled = 24;  // a transaction could not begin
inline constexpr int NoRecords = 25;             // a report found nothing to print
inline constexpr int FileOpenError = 26;         // fatal: a file could not be opened
inline constexpr int ProcedureNotDefined = 27;   // no procedure of that name
inline constexpr int UpdateError = 28;           // "Record was not updated"
inline constexpr int KeyNotBuilt = 29;           // fatal: a damaged key could not be rebuilt
inline constexpr int InvalidKey = 30;            // a file's keys are damaged and must be rebuilt
inline constexpr int RecordHeld = 31;            // a record held by another station
inline constexpr int DeleteRestricted = 33;      // a delete refused by a restrict rule
inline constexpr int UpdateRestricted = 34;      // a change of linking fields refused by a restrict rule
inline constexpr int AutoIncrementError = 35;    // question: numbering failed; try again?
inline constexpr int RetryDelete = 36;           // question: a delete failed; try again?
inline constexpr int RetryUpdate = 37;           // question: a change failed; try to save again?
inline constexpr int SaveRecord = 38;            // question: save the changes to this record?
inline constexpr int BeginningOfFile = 39;       // question: start again from the end?
inline constexpr int EndOfFile = 40;             // question: start again from the beginning?
inline constexpr int CannotUpdate = 41;          // this form cannot be used to update
inline constexpr int FileUsageError = 42;        // program error: a file used before it was opened
inline constexpr int ViewOpenError = 43;         // a view could not be opened; filter and range ignored
inline constexpr int QueueAddFailed = 48;        // fatal: the preview could not queue a page image
inline constexpr int InvalidPageFile = 49;       // fatal: a page image file is not valid
inline constexpr int InvalidPageControl = 50;    // fatal: a page image holds an invalid control
inline constexpr int PageControlMissing = 51;    // fatal: a page image control's id is missing
inline constexpr int ReportNotPrinted = 60;      // the printer failed or refused the pages
inline constexpr int ReportNotSaved = 61;        // a report could not be written to its PDF file
inline constexpr int EntryRefused = 62;          // typed text an entry refuses rather than store another value
inline constexpr int AccessRestricted = 70;      // the user lacks the right to a task (%Message: the right's name)
inline constexpr int ListNotExported = 71;       // a list could not be written to its CSV file
}  // namespace msg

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
