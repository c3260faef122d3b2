// StorageConnection: one context's connection to the data directory's storage.
// Every record file is a table; the managers read and write records through
// this interface only, so no SQL leaves the platform layer and another engine
// could take the embedded one's place. Not thread-safe: one per context.
#pragma once

#include "platform/record_buffer.h"
#include "platform/status.h"
#include "platform/storage_maintenance.h"

#include <utility>
#include <vector>

namespace corvell {

// Where a record stands in its table: its identity and the version read with it.
struct RowRef {
    long long id = 0;         // stable record identity ("position in the file"); 0 = none
    long long version = 0;    // bumped by every write; a mismatch means changed elsewhere
    bool valid() const { return id > 0; }
};

// A place in a key order: the key's component values and the record identity
// that breaks ties among equal key values.
struct KeyPosition {
    std::vector<QVariant> values;  // raw cells of the key's components
    long long id = 0;
};

enum class Direction { Forward, Backward };

// One column of a sort on any fields (a list's column-header sort).
struct SortTerm {
    int column = 0;           // layout column
    bool descending = false;
    bool nocase = false;      // text compared without regard to case
};

// One record read from a page.
struct Row {
    RecordBuffer record;
    RowRef ref;
};

class StorageConnection {
public:
    virtual ~StorageConnection() = default;

    // True when the storage gave only read access.
    virtual bool readOnly() const = 0;
    // The maintenance side of this connection (storage_maintenance.h).
    virtual StorageMaintenance& maintenance() = 0;

    // --- files ---
    virtual Status tableExists(const RecordLayout& layout, bool* exists) = 0;
    virtual Status createTable(const RecordLayout& layout) = 0;
    // DamagedKeys when a declared key is missing or differs from its declaration.
    virtual Status checkKeys(const RecordLayout& layout) = 0;
    // Rebuilds every key (maintenance().rebuildKeys() without progress).
    virtual Status rebuildKeys(const RecordLayout& layout) = 0;
    // Shared use of a file while this connection has it open; exclusive for maintenance.
    virtual Status lockShared(const RecordLayout& layout) = 0;
    virtual Status lockExclusive(const RecordLayout& layout) = 0;
    virtual void unlock(const RecordLayout& layout) = 0;

    // --- records ---
    // Adds the record; a booking left over for the identity it takes (an
    // engine that gives an identity again once the largest is deleted) ends.
    virtual Status insert(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref) = 0;
    // Rewrites the record at `ref` when its version still matches (else ChangedElsewhere);
    // on success `ref` carries the new version. Given the record as it was read, only
    // the fields that differ from it are written, so unchanged keys are left alone.
    virtual Status update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                          const RecordBuffer* asRead = nullptr) = 0;
    virtual Status remove(const RecordLayout& layout, const RowRef& ref) = 0;
    virtual Status fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref) = 0;
    // The first record, in key order, whose key components equal those in `keyValues`.
    virtual Status fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues,
                              RecordBuffer* record, RowRef* ref) = 0;
    // Up to `limit` records in the order of `key` (-1: file order) going `direction`
    // from `from` (nullptr: from the start, or the end going backward).
    virtual Status readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                            bool inclusive, int limit, std::vector<Row>* rows) = 0;
    // readPage() for a list: each row holds its identity, its version, the layout
    // columns `columns` and the components of `key` (so that a page can go on from
    // any row); every other cell is left blank, as clear() leaves it, and no memo
    // is read. A list reads what it shows this way; a form fetches the whole record.
    virtual Status readColumns(const RecordLayout& layout, const std::vector<int>& columns, int key,
                               Direction direction, const KeyPosition* from, bool inclusive, int limit,
                               std::vector<Row>* rows) = 0;
    // The largest number held by component `component` of `key` among the records whose
    // leading components equal those of `group`; text that is not a number counts as 0.
    virtual Status maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                             long long* number) = 0;
    // The first unique key, in the file's key order, on which another record (not `ignoreId`)
    // already has `record`'s value; -1 when none.
    virtual Status firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId,
                              int* key) = 0;
    virtual Status count(const RecordLayout& layout, long long* records) = 0;
    // The identities of every record ordered by `terms`, ties by identity. A list
    // sorted on columns no key covers sorts once and then pages through this order.
    virtual Status sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                             std::vector<long long>* ids) = 0;
    // The first `limit` records of the order sortedIds() gives for the same
    // `terms` (each term in its direction; a `nocase` text term compares
    // foldCase() of the values, any other term the stored values; ties by
    // identity, ascending whatever the directions), as narrow rows, first
    // first: each holds its identity, its version and the layout columns
    // `columns` (any order, repeats allowed); every other cell is left blank, as
    // clear() leaves it, and no memo is read, as readColumns() gives them. A
    // header sort shows its first screen from this while sortedIds() runs off
    // the GUI thread, and the two must agree row for row. `rows` is replaced;
    // `limit` <= 0 reads nothing.
    virtual Status sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                              const std::vector<int>& columns, int limit, std::vector<Row>* rows) = 0;
    // A locator on a key that compares text case by case: among the records whose
    // components before `component` hold `leading`, the record whose value of that
    // component, compared without regard to case, is the smallest at or after `text`
    // (the first in key order among equal ones). `found` is false when every value
    // comes before the text.
    virtual Status locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                      const QString& text, Row* row, bool* found) = 0;
    // Totals of number fields over the records whose first components of `key`
    // hold `leading` (one value or more), read in one pass over the key's index
    // that never builds a record. A DECIMAL field sums exactly at its places; a
    // REAL field is a money amount: each value counts as its cents, rounded as
    // amounts are stored, and its total has two places; any other number field
    // sums as a whole number. `records` (may be null) receives how many records
    // were summed. On failure `totals` is left as it was.
    // requires: each of `fields` is a number field of one element.
    virtual Status sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records) = 0;

    // --- set writes: every record whose first components of `key` hold `leading` ---
    // (compared as the key compares them, as sum() selects). A cascade whose
    // children need no work of their own writes them all in one statement.
    // Writes each of `cells` (layout column, new cell) into every such record,
    // with the fold columns it has, and bumps each record's version once;
    // bookings of those records by other connections end, as update() ends
    // them. `changed` (may be null) receives how many records were written.
    // requires: inside a write transaction; `leading` not empty.
    virtual Status updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                               const std::vector<std::pair<int, QVariant>>& cells, long long* changed) = 0;
    // Deletes every such record and ends its booking, as remove() does.
    // `removed` (may be null) receives how many.
    // requires: inside a write transaction; `leading` not empty.
    virtual Status removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                               long long* removed) = 0;

    // --- reservations: records numbering added before their form saved them ---
    // Books record `id` of the file as reserved by this connection, at the
    // version the record has (its owner's own rewrites move the booking along).
    // The booking ends when the owner saves the record (endReservation), when
    // the record is deleted in any way (remove), or when another connection
    // rewrites it (it is then that connection's saved record). While this connection is open its
    // bookings are never released; once it is gone, closed or with its process
    // killed, they are abandoned (StorageMaintenance::abandonedReservations).
    // A failure may be reported by the transaction's next statement or its
    // commit instead (the server engine sends the booking with them): a caller
    // gives the whole transaction up when either fails.
    // requires: inside the write transaction that added the record.
    virtual Status reserve(const RecordLayout& layout, long long id) = 0;
    // Ends the booking of record `id` (its form saved it); nothing when none.
    // A failure may come later, as for reserve().
    // requires: inside the transaction of the save's rewrite.
    virtual Status endReservation(const RecordLayout& layout, long long id) = 0;

    // --- transactions (nested calls join the outer one) ---
    virtual Status begin() = 0;   // Busy when it cannot begin within the timeout
    virtual Status commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;
};

// The key position of `record` in the order of `key`.
KeyPosition keyPosition(const RecordBuffer& record, int key, long long id);

// The columns a narrow row holds: `columns` and, for a key order (`key` >= 0),
// the key's components; each once, ascending.
std::vector<int> narrowColumns(const RecordLayout& layout, std::vector<int> columns, int key = -1);

}  // namespace corvell
