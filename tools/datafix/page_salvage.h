// PageSalvage: the records of one table read from its pages. The table's
// tree is walked from its root as far as it is intact; then every page that
// belongs to no other table, key or the free list and reads as a leaf of
// records of the table's shape is read too, so the records on intact leaves
// are found even when the pages above them are damaged. Records that sit out
// of their page's order (a damaged identity) or do not have the table's shape
// are handed on with the reason, never as sound ones. The records go to a
// sink as they are read, so a table of any size is read in little memory.
#pragma once

#include "page_file.h"
#include "platform/status.h"
#include "repair.h"

#include <functional>

#include <vector>

namespace corvell::datafix {

// What a column of the table holds, as the file stores it.
enum class ColumnClass {
    Identity,  // the record's identity, stored with the cell (the record holds a null)
    Integer,
    Real,      // a real, or an integer where the value has no fraction
    Text,
};

struct PageRecord {
    long long id = 0;
    std::vector<StoredValue> values;  // one per column of the table; short records padded with defaults
    QString doubt;                    // why it is not to be trusted; empty for a sound record
};

// Receives each record read, in the order found (the tree's first), each
// identity once among the sound ones; a failed status ends the reading.
using RecordSink = std::function<Status(PageRecord&& record)>;

struct PageSalvageResult {
    std::vector<long long> unreadable;  // identities of cells whose record could not be read, sorted
    QList<IdRange> unreadableParts;     // identity ranges of damaged parts of the tree no leaf found covers
};

// Reads the table whose tree starts at `root`. `otherRoots`: the roots of
// every other table and key of the database (their pages are not the table's).
Status salvagePages(const PageFile& file, long long root, const std::vector<long long>& otherRoots,
                    const std::vector<ColumnClass>& columns, const RecordSink& sink, PageSalvageResult* result);

}  // namespace corvell::datafix
