/*
 * Holds the standard messages as one constant array sorted by number and answers lookups against
 * it. Each entry pairs a number with a class, a title and a text. The text's %placeholders and "|"
 * line breaks are resolved by fillMessageText() when the message is shown. A compile-time check
 * keeps the numbers strictly ascending, which is what lets findStandardMessage() binary-search the
 * array. standardMessages() hands out the same array whole. The array is static and never written,
 * so pointers and spans into it stay valid for the life of the program.
 */
#include "framework/core/message_table.h"

#include <algorithm>

namespace corvell {

namespace {

// Texts are kept exactly as shown to the user, double blanks included.
constexpr StandardMessage kMessages[] = {
    {msg::RetrievalError, MessageClass::Notice, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {msg::AccessDenied, MessageClass::Notice, "Access Denied",
     "Could not get write access to %File so trying read-only."},
    {msg::RecordAdded, MessageClass::Question, "Record Added",
     "This record has been added to the file. Do you want to add another record?"},
    {msg::InsertError, MessageClass::Notice, "Record Insert Error",
     "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText."},
    {msg::AddNewRecord, MessageClass::Notice, "Add New Record?",
     "Record match not found, do you wish to add a new one?"},
    {msg::CloseError, MessageClass::Notice, "File Access Error",
     "File %File could not be closed.  Error: %ErrorText."},
    {msg::ChangedElsewhere, MessageClass::Notice, "Record Was Not Updated",
     "This record was changed by another station."},
    {msg::ChangedElsewhereShown, MessageClass::Notice, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+H to recall your changes."},
    {msg::ChangedOrDeleted, MessageClass::Notice, "Record Retrieval Error",
     "This record was changed or deleted by another station.|Error: (%ErrorText) attempting to access a record from the %File file."},
    {msg::ChangesWillBeLost, MessageClass::Question, "Changes will be lost!",
     "Are you sure you want to cancel?"},
    {msg::ConfirmDelete, MessageClass::Question, "Confirm Delete",
     "Are you sure you want to delete the highlighted record?"},
    {msg::FileCreationError, MessageClass::Fatal, "File Creation Error",
     "Error: (%ErrorText) creating %File."},
    {msg::DeleteError, MessageClass::Notice, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {msg::CannotDelete, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to delete a record"},
    {msg::DuplicateKey, MessageClass::Notice, "Duplicate Key Error",
     "Adding this record creates a duplicate entry for the key: %Message"},
    {msg::NotInFile, MessageClass::Notice, "Field contents error",
     "The value of %Field must be found in the %Message file."},
    {msg::NotInList, MessageClass::Notice, "Value Error",
     "The value of %Field must be in the list : %Message."},
    {msg::OutOfRange, MessageClass::Notice, "Range Error",
     "The value of %Field must be in range %Message."},
    {msg::MustBeLower, MessageClass::Notice, "Range Error",
     "The value of %Field must be lower than %Message."},
    {msg::MustBeHigher, MessageClass::Notice, "Range Error",
     "The value of %Field must be higher than %Message."},
    {msg::FileLoadError, MessageClass::Notice, "File Load Error",
     "%File File Load Error.  Error: %ErrorText."},
    {msg::PageReadError, MessageClass::Fatal, "WMF Parser Error",
     "Get next record from file %File failed."},
    {msg::CannotInsert, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to insert a record"},
    {msg::TransactionCancelled, MessageClass::Notice, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {msg::NoRecords, MessageClass::Notice, "No Records",
     "There are no records available to process."},
    {msg::FileOpenError, MessageClass::Fatal, "File Access Error",
     "File %File could not be opened.  Error: %ErrorText."},
    {msg::ProcedureNotDefined, MessageClass::Notice, "Procedure not defined",
     "The Procedure %Message has not been defined."},
    {msg::UpdateError, MessageClass::Notice, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {msg::KeyNotBuilt, MessageClass::Fatal, "Key was not built",
     "Error: (%ErrorText) repairing key for %File."},
    {msg::InvalidKey, MessageClass::Notice, "Invalid Key",
     "%File key file is invalid. Key must be rebuilt."},
    {msg::RecordHeld, MessageClass::Notice, "Record not read",
     "A record held by another station was encountered reading from the %File file."},
    {msg::DeleteRestricted, MessageClass::Notice, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references exist."},
    {msg::UpdateRestricted, MessageClass::Notice, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from change and have been reset to original values."},
    {msg::AutoIncrementError, MessageClass::Question, "Auto Increment Error",
     "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?"},
    {msg::RetryDelete, MessageClass::Question, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {msg::RetryUpdate, MessageClass::Question, "Record Update Error",
     "An error was experienced changing this record. Do you want to try to save again?"},
    {msg::SaveRecord, MessageClass::Question, "Save Record",
     "Do you want to save the changes to this record?"},
    {msg::BeginningOfFile, MessageClass::Question, "Beginning of File Error",
     "The beginning of the file %File was encountered. Do you want to start again from the end of the file?"},
    {msg::EndOfFile, MessageClass::Question, "End of File Error",
     "The end of the file %File was encountered. Do you want to start again from the beginning?"},
    {msg::CannotUpdate, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to update a record"},
    {msg::FileUsageError, MessageClass::ProgramError, "File Usage Error",
     "Attempt to use file (%File) before it was opened"},
    {msg::ViewOpenError, MessageClass::Notice, "View Open Error",
     "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored."},
    {msg::QueueAddFailed, MessageClass::Fatal, "WMF Parser Error",
     "Adding record to queue failed. Parsing %File."},
    {msg::InvalidPageFile, MessageClass::Fatal, "WMF Parser Error",
     "The File %File is not a valid WMF file."},
    {msg::InvalidPageControl, MessageClass::Fatal, "WMF Parser Error",
     "Invalid %Field control found. Parsing %File."},
    {msg::PageControlMissing, MessageClass::Fatal, "WMF Parser Error",
     "Cannot find %Field id. Parsing %File."},
    // The report preview's own notices, after the standard ones.
    {msg::ReportNotPrinted, MessageClass::Notice, "Report Not Printed",
     "The report was not printed: %Message"},
    {msg::ReportNotSaved, MessageClass::Notice, "Report Not Saved",
     "The report was not saved to %File: %Message"},
    {msg::EntryRefused, MessageClass::Notice, "Entry Error",
     "%Field: %Message."},
    // A task the user has no right to; nothing was changed.
    {msg::AccessRestricted, MessageClass::Notice, "Access Restricted",
     "You do not have the right \"%Message\".|Ask your supervisor to grant it (Ctrl+F8)."},
    // A list's export could not be written; nothing was left half-written.
    {msg::ListNotExported, MessageClass::Notice, "List Not Exported",
     "The list was not exported to %File: %Message"},
};

// Lookup is a binary search, so a new entry must go in its place by number.
static_assert(std::adjacent_find(std::begin(kMessages), std::end(kMessages),
                                 [](const StandardMessage& a, const StandardMessage& b) {
                                     // adjacent_find returns the first neighbouring pair for which
                                     // this is true, so the assertion holds only if every number
                                     // is strictly greater than the one before it. One check
                                     // therefore catches both a duplicate (33 followed by 33) and
                                     // an entry out of place (48 followed by 43). Gaps such as 31
                                     // to 33 or 51 to 60 are allowed.
                                     return a.number >= b.number;
                                 }) == std::end(kMessages),
              "message numbers must be unique and ascending");

}  // namespace

// The span views the static array itself, so it never dangles and lists the entries in ascending
// number order, gaps included. Callers walking it see exactly the entries findStandardMessage()
// can return.
std::span<const StandardMessage> standardMessages() { return kMessages; }

// Returns a pointer into the static array, or nullptr. The entry is shared and constant, so the
// caller neither owns nor frees it.
const StandardMessage* findStandardMessage(int number)
{
    // The comparator asks only whether an entry sorts before the number, which gives the first
    // entry whose number is not less than the one asked for. For 32, which has no entry, that is
    // the entry for 33. For any number above the last entry it is the end of the array.
    const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                                      [](const StandardMessage& m, int n) { return m.number < n; });
    // Both kinds of miss are rejected here: the end of the array, and an entry whose number
    // differs, as 33 does for 32. Only an exact match is returned, so a gap in the numbering gives
    // nullptr rather than a neighbour's message.
    return it != std::end(kMessages) && it->number == number ? it : nullptr;
}

}  // namespace corvell
