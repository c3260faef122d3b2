// SortedSource: a browse's rows in the order of a column-header sort. The
// record identities were sorted once over the whole file (off the GUI thread);
// pages are fetched from that list by identity, so only the rows on screen are
// read. The locator searches the first sorted column by halving.
#pragma once

#include "framework/browse/row_source.h"

#include <memory>

namespace corvell {

class FileManager;

class SortedSource final : public RowSource {
public:
    // `first`: the first sorted column, which the locator searches.
    SortedSource(FileManager& file, std::shared_ptr<const std::vector<long long>> ids, SortTerm first);

    Status read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows) override;
    Status seekText(const QString& text, int n, std::vector<ListRow>* rows) override;
    Status seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows) override;
    Status seekFraction(double fraction, int n, std::vector<ListRow>* rows) override;
    double fractionOf(const ListRow& row) override;

    long long size() const { return (long long)ids_->size(); }

private:
    // Rows from index `from` going `direction` (inclusive); a record deleted since
    // the sort is passed over.
    Status fetch(long long from, Direction direction, int n, std::vector<ListRow>* rows);

    FileManager& file_;
    std::shared_ptr<const std::vector<long long>> ids_;
    SortTerm first_;
};

}  // namespace corvell
