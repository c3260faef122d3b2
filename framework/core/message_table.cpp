#include "framework/core/message_table.h"

#include <algorithm>

namespace corvell {

namespace {

// Texts are kept exactly as shown to the user, double blanks included.
constexpr StandardMessage kMessages[] = {
    {1, MessageClass::Notice, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {2, MessageClass::Notice, "Access Denied",
     "Could not get write access to %File so trying read-only."},
    {3, MessageClass::Question, "Record Added",
     "This record has been added to the file. Do you want to add another record?"},
    {4, MessageClass::Notice, "Record Insert Error",
     "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText."},
    {5, MessageClass::Notice, "Add New Record?",
     "Record match not found, do you wish to add a new one?"},
    {6, MessageClass::Notice, "File Access Error",
     "File %File could not be closed.  Error: %ErrorText."},
    {7, MessageClass::Notice, "Record Was Not Updated",
     "This record was changed by another station."},
    {8, MessageClass::Notice, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+H to recall your changes."},
    {9, MessageClass::Notice, "Record Retrieval Error",
     "This record was changed or deleted by another station.|Error: (%ErrorText) attempting to access a record from the %File file."},
    {10, MessageClass::Question, "Changes will be lost!",
     "Are you sure you want to cancel?"},
    {11, MessageClass::Question, "Confirm Delete",
     "Are you sure you want to delete the highlighted record?"},
    {12, MessageClass::Fatal, "File Creation Error",
     "Error: (%ErrorText) creating %File."},
    {13, MessageClass::Notice, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {14, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to delete a record"},
    {15, MessageClass::Notice, "Duplicate Key Error",
     "Adding this record creates a duplicate entry for the key: %Message"},
    {16, MessageClass::Notice, "Field contents error",
     "The value of %Field must be found in the %Message file."},
    {17, MessageClass::Notice, "Value Error",
     "The value of %Field must be in the list : %Message."},
    {18, MessageClass::Notice, "Range Error",
     "The value of %Field must be in range %Message."},
    {19, MessageClass::Notice, "Range Error",
     "The value of %Field must be lower than %Message."},
    {20, MessageClass::Notice, "Range Error",
     "The value of %Field must be higher than %Message."},
    {21, MessageClass::Notice, "File Load Error",
     "%File File Load Error.  Error: %ErrorText."},
    {22, MessageClass::Fatal, "WMF Parser Error",
     "Get next record from file %File failed."},
    {23, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to insert a record"},
    {24, MessageClass::Notice, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {25, MessageClass::Notice, "No Records",
     "There are no records available to process."},
    {26, MessageClass::Fatal, "File Access Error",
     "File %File could not be opened.  Error: %ErrorText."},
    {27, MessageClass::Notice, "Procedure not defined",
     "The Procedure %Message has not been defined."},
    {28, MessageClass::Notice, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {29, MessageClass::Fatal, "Key was not built",
     "Error: (%ErrorText) repairing key for %File."},
    {30, MessageClass::Notice, "Invalid Key",
     "%File key file is invalid. Key must be rebuilt."},
    {31, MessageClass::Notice, "Record not read",
     "A record held by another station was encountered reading from the %File file."},
    {33, MessageClass::Notice, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references exist."},
    {34, MessageClass::Notice, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from change and have been reset to original values."},
    {35, MessageClass::Question, "Auto Increment Error",
     "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?"},
    {36, MessageClass::Question, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {37, MessageClass::Question, "Record Update Error",
     "An error was experienced changing this record. Do you want to try to save again?"},
    {38, MessageClass::Question, "Save Record",
     "Do you want to save the changes to this record?"},
    {39, MessageClass::Question, "Beginning of File Error",
     "The beginning of the file %File was encountered. Do you want to start again from the end of the file?"},
    {40, MessageClass::Question, "End of File Error",
     "The end of the file %File was encountered. Do you want to start again from the beginning?"},
    {41, MessageClass::Notice, "Invalid Request",
     "This form cannot be used to update a record"},
    {42, MessageClass::ProgramError, "File Usage Error",
     "Attempt to use file (%File) before it was opened"},
    {43, MessageClass::Notice, "View Open Error",
     "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored."},
    {48, MessageClass::Fatal, "WMF Parser Error",
     "Adding record to queue failed. Parsing %File."},
    {49, MessageClass::Fatal, "WMF Parser Error",
     "The File %File is not a valid WMF file."},
    {50, MessageClass::Fatal, "WMF Parser Error",
     "Invalid %Field control found. Parsing %File."},
    {51, MessageClass::Fatal, "WMF Parser Error",
     "Cannot find %Field id. Parsing %File."},
    // The report preview's own notices, after the standard ones.
    {60, MessageClass::Notice, "Report Not Printed",
     "The report was not printed: %Message"},
    {61, MessageClass::Notice, "Report Not Saved",
     "The report was not saved to %File: %Message"},
};

// Lookup is a binary search, so a new entry must go in its place by number.
static_assert(std::adjacent_find(std::begin(kMessages), std::end(kMessages),
                                 [](const StandardMessage& a, const StandardMessage& b) {
                                     return a.number >= b.number;
                                 }) == std::end(kMessages),
              "message numbers must be unique and ascending");

}  // namespace

std::span<const StandardMessage> standardMessages() { return kMessages; }

const StandardMessage* findStandardMessage(int number)
{
    const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                                      [](const StandardMessage& m, int n) { return m.number < n; });
    return it != std::end(kMessages) && it->number == number ? it : nullptr;
}

}  // namespace corvell
