// PageSalvage: the records of one table read from its pages. The table's
// tree is walked from its root as far as it is intact; then every page that
// belongs to no other table, key or the free list and reads as a leaf of
// records of the table's shape is read too, so the records on intact leaves
// are found even when the pages above them are damaged. Records that sit out
// of their page's order (a damaged identity) or do not have the table's shape
// are handed back apart, never mixed with the sound ones.
#pragma once

#include "page_file.h"
#include "repair.h"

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
    QString doubt;                    // why it is set aside; empty for a sound record
};

struct PageSalvageResult {
    std::vector<PageRecord> records;  // sound, by identity, each identity once
    std::vector<PageRecord> doubtful; // read, but not to be trusted
    std::vector<long long> unreadable;  // identities of cells whose record could not be read
    QList<IdRange> unreadableParts;   // identity ranges of damaged parts of the tree no leaf found covers
};

// Reads the table whose tree starts at `root`. `otherRoots`: the roots of
// every other table and key of the database (their pages are not the table's).
PageSalvageResult salvagePages(const PageFile& file, long long root, const std::vector<long long>& otherRoots,
                               const std::vector<ColumnClass>& columns);

}  // namespace corvell::datafix
