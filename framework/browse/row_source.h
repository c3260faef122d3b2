// RowSource: the order a browse pages through, a few rows at a time: a key
// order of the file (optionally limited to a range), or the order of a
// column-header sort. Rows always come back in list order, whichever way they
// were read. Sources read through their context's file manager; one context only.
#pragma once

#include "platform/status.h"
#include "platform/storage_connection.h"

#include <vector>

namespace corvell {

// One row of a list: the record and where it stands in the source's order.
struct ListRow {
    Row row;
    long long place = -1;   // sorted sources: index in the sorted order; -1 otherwise
    long long id() const { return row.ref.id; }
};

class RowSource {
public:
    virtual ~RowSource() = default;
    // Up to `n` rows after (Forward) or before (Backward) `from`, not including it;
    // from the start (or the end) when `from` is null.
    virtual Status read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows) = 0;
    // Up to `n` rows from the first at or after the located `text` (the locator).
    virtual Status seekText(const QString& text, int n, std::vector<ListRow>* rows) = 0;
    // Up to `n` rows from `record` (or the first after where it stood).
    virtual Status seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows) = 0;
    // Up to `n` rows from the estimated place `fraction` (0 top, 1 bottom) of the order.
    virtual Status seekFraction(double fraction, int n, std::vector<ListRow>* rows) = 0;
    // The estimated place of `row` in the order, 0 to 1.
    virtual double fractionOf(const ListRow& row) = 0;
    // Re-reads what the estimates rest on (the first and last keys) after the file changed.
    virtual Status prepare() { return Status::good(); }
};

}  // namespace corvell
