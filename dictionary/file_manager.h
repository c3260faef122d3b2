// FileManager: one file's record operations in one context: opening by the
// opening rules, priming with automatic numbering and reservation, insert,
// rewrite, fetch by key, next and previous in any key order, validation, and
// saved copies of the buffer. Every failure is reported through the context's
// message sink with the standard message before the outcome is returned.
#pragma once

#include "dictionary/outcome.h"
#include "platform/message_sink.h"
#include "platform/record_buffer.h"
#include "platform/storage_connection.h"

#include <map>

namespace corvell {

class DataContext;

class FileManager {
public:
    FileManager(DataContext& context, LayoutPtr layout);
    ~FileManager();

    const RecordLayout& layout() const { return *layout_; }
    const QString& label() const { return layout_->label(); }
    DataContext& context() { return context_; }
    RecordBuffer& buffer() { return buffer_; }
    const RecordBuffer& buffer() const { return buffer_; }
    // The record as last read from or written to the file; rules compare against it.
    const RecordBuffer& original() const { return original_; }

    // --- opening (counted; the relation manager opens and closes) ---
    // Benign, or Fatal with its message shown when the file cannot be used.
    Outcome open();
    void close();
    bool isOpen() const { return openCount_ > 0 && opened_; }
    int openCount() const { return openCount_; }
    // Declares the file will be used; it is opened on first access. Counted: the
    // file stays usable until as many releaseUse() calls, and is closed when
    // neither an open nor a declaration is left. Its table is created now when
    // missing, so that a first access inside a transaction that is later rolled
    // back cannot take the new table with it.
    void useFile();
    void releaseUse();
    // Opens the file now when it was opened or declared for use; otherwise raises
    // "File Usage Error". Benign, or Fatal with its message shown.
    Outcome access();
    // The same as a yes or no: whether the file can be used.
    bool ensureOpen() { return access().ok(); }
    // Closes the file whatever its counts, for a context that is ending.
    void closeFully();
    // Whether a damaged key may be rebuilt on open (default yes). Without a
    // rebuild a file with damaged keys cannot be opened.
    void setRebuildAllowed(bool allowed) { rebuildAllowed_ = allowed; }

    // --- priming and numbering ---
    // Clears the buffer (unless keepBuffer), applies the priming values and, when the
    // file numbers a key, reserves the next number by adding the record at once.
    // Notify when numbering failed and the user would not try again.
    Outcome primeRecord(bool keepBuffer = false);
    bool hasReservation() const { return reserved_.valid(); }
    // Gives back the reserved record of an abandoned insert: deletes it through
    // this file's relation manager, so its delete rules apply to whatever was
    // saved with it. On failure the reservation and the buffer stay as they were.
    Outcome cancelAutoInc();

    // --- writing ---
    // Notify, without a storage cause, when a field rule refused the record.
    Outcome validateRecord();
    // Adds the record: rewrites the reserved one, or numbers and adds it now.
    Outcome insert();
    // Rewrites the record last read. `historyKey`: the form offers its history key,
    // so a change made elsewhere gets the message that says it is now displayed.
    Outcome update(bool historyKey = false);

    // --- reading ---
    // The first record whose `key` components equal the buffer's; NoRecord when none.
    Outcome fetch(int key);
    Outcome fetch(QStringView keyName);
    // Re-reads the current record into the buffer.
    Outcome reget();
    // Sets the order for next/previous and places the position before the first
    // record (or, with `fromBuffer`, at the buffer's key value).
    void setOrder(int key, bool fromBuffer = false);
    // Reads the next/previous record in the order; NoRecord at the end.
    Outcome next();
    Outcome previous();
    // One page of records in a key order for lists; storage status, no message.
    Status readPage(int key, Direction direction, const KeyPosition* from, bool inclusive, int limit,
                    std::vector<Row>* rows);
    // One record by its storage identity, for lists; storage status, no message.
    Status readRow(long long id, Row* row);
    // Totals of number fields over the records whose first components of `key`
    // hold `leading` (StorageConnection::sum); storage status, no message.
    Status sum(int key, const std::vector<QVariant>& leading, const std::vector<int>& fields,
               std::vector<Decimal>* totals, long long* records = nullptr);

    // --- the record a window works on ---
    // What stands for one record being edited: its buffer, the copy it was read
    // as, its place in the file and its reservation. A child window that uses the
    // same file (a lookup, a form opened from a form) may read other records into
    // them; the window that opened it takes them back when it ends.
    struct Held {
        RecordBuffer buffer;
        RecordBuffer original;
        RowRef current;
        long long readId = 0;
        RowRef reserved;
    };
    Held hold() const { return {buffer_, original_, current_, readId_, reserved_}; }
    void giveBack(const Held& held);

    // --- saved buffers ---
    int saveBuffer();
    void restoreBuffer(int id);
    void dropBuffer(int id);

    // The storage identity of the record in the buffer (0 when none was read).
    const RowRef& current() const { return current_; }
    void setCurrent(const RowRef& ref);

    // --- for the relation manager: storage work without messages ---
    Status rewrite();
    Status removeCurrent();
    Status rereadCurrent();
    // After a committed write: the buffer is now what the file holds.
    void markSaved() { original_ = buffer_; readId_ = current_.id; }
    // Takes a record read by a page into the buffer, as if fetched.
    void loadRow(const Row& row);
    // Fills the context's error context from `status` and raises `message`.
    Reply report(int message, const Status& status, const QString& parameter = {});
    Reply report(int message, const Status& status, Buttons buttons, Button defaultButton);

private:
    StorageConnection* connection();
    void closeNow();
    Outcome readStep(Direction direction);
    void applyPrimes();
    // Numbers and adds the buffer in one write transaction; with `reserve`, the
    // record is booked in it as this context's reservation.
    Status numberAndAdd(RowRef* ref, bool reserve);
    // Numbers and adds the buffer, trying again as another station may take the
    // same number; after three failed adds asks "Auto Increment Error" whether to
    // start again. With `reportOtherClash`, a clash on a unique key other than
    // the numbered one is reported as a duplicate at once. `reserve` as above.
    Outcome addNumbered(RowRef* ref, bool reportOtherClash, bool reserve);
    // Rewrites the reserved record with the buffer and ends its booking, in one transaction.
    Status saveReserved(RowRef* ref);
    // Shows "Duplicate Key Error" naming the first key the buffer clashes on.
    Outcome reportDuplicate(const Status& status, long long ignoreId);
    void remember(const RowRef& ref);

    DataContext& context_;
    LayoutPtr layout_;
    RecordBuffer buffer_;
    RecordBuffer original_;
    int openCount_ = 0;
    int uses_ = 0;              // declarations of use not yet released
    bool opened_ = false;
    bool rebuildAllowed_ = true;
    RowRef current_;
    long long readId_ = 0;   // the record `original_` holds
    RowRef reserved_;           // kept at the version this context last wrote or read
    int order_ = -1;
    KeyPosition position_;
    bool positioned_ = false;   // position_ holds a place; else at the start/end
    bool positionInclusive_ = false;
    std::map<int, RecordBuffer> saved_;
    int nextSaveId_ = 1;
};

}  // namespace corvell
