// How a list's update controls change records: through its form
// (FormUpdates) or by typing into its rows in place (InPlaceUpdates). The
// list hands each press of Insert, Change and Delete to its strategy; the
// strategy reaches the list only through UpdatedList, and the list shows the
// outcome. Both serve whole-file lists and child lists limited to a parent
// record. Owned by the list; GUI thread only.
#pragma once

#include "platform/record_buffer.h"

namespace corvell {

class FileManager;
class WindowManager;
struct BrowseSpec;

// What an update strategy needs of its list.
class UpdatedList {
public:
    virtual ~UpdatedList() = default;

    virtual WindowManager& window() = 0;
    virtual FileManager& file() = 0;
    virtual const BrowseSpec& design() const = 0;

    // Copies the highlighted record into the file's buffer; false when the list is empty.
    virtual bool takeCurrent() = 0;
    // Model row of the highlighted record; -1 when the list is empty.
    virtual int currentIndex() const = 0;
    // Where the highlighted record stands in a sorted order (-1 in a key order).
    virtual long long currentPlace() const = 0;
    // Replaces the highlighted row's record (it was read again).
    virtual void setCurrentRecord(const RecordBuffer& record) = 0;
    // A new record: the file's buffer cleared and, in a child list, its linking fields set from the parent.
    virtual void startNewRecord() = 0;

    // The rows read again around the highlighted record.
    virtual void reload() = 0;
    // Record `id` (as `where` holds it) was written: the list shows it in its place, highlighted.
    // False when it is not among the rows read (a read failed).
    virtual bool showWritten(long long id, const RecordBuffer& where) = 0;
    // Record `id` (as `where` held it, at sorted place `place`) was deleted: the list shows the one in its place.
    virtual void showDeleted(long long id, const RecordBuffer& where, long long place) = 0;
    // A row typed into in place was left: `written` (identity `id`) when it was written;
    // otherwise the list reads its rows again when `changed`, or when a refresh waited.
    virtual void rowLeft(const RecordBuffer* written, long long id, bool changed) = 0;
};

class ListUpdates {
public:
    virtual ~ListUpdates() = default;
    virtual void insert() = 0;
    // `column`: the list column a double-click opened the row at (0 otherwise).
    virtual void change(int column) = 0;
    virtual void remove() = 0;
    // A row is open for typing into; the list holds still and refreshes wait.
    virtual bool editing() const { return false; }
    // The model row open for typing into; -1 when none is.
    virtual int openRow() const { return -1; }
    // Leaves a row open for typing into (asking "Save Record" when it is new or
    // changed); true when none is open any more.
    virtual bool leave() { return true; }
};

}  // namespace corvell
