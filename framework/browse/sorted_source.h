// SortedSource: a browse's rows in the order of a column-header sort. The
// record identities were sorted once over the whole file (off the GUI thread);
// pages are fetched from that list by identity, so only the rows on screen are
// read. The locator searches the first sorted column by halving.
//
// Until the whole order is in, a source may hold only its first records (the
// first screen, read by a top-N query): it is then partial, and any step that
// needs a record past them first waits for the whole order (`Wait`), then goes
// on as it would have with it.
#pragma once

#include "framework/browse/row_source.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvell {

class FileManager;

class SortedSource final : public RowSource {
public:
    using Ids = std::shared_ptr<const std::vector<long long>>;
    // Blocks until the whole order is in; it arrives through complete() or fail() meanwhile.
    using Wait = std::function<void()>;

    // `first`: the first sorted column, which the locator searches.
    SortedSource(FileManager& file, Ids ids, SortTerm first);
    // A partial source: `head` holds the first identities of the order.
    SortedSource(FileManager& file, Ids head, SortTerm first, Wait wait);

    Status read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows) override;
    Status seekText(const QString& text, int n, std::vector<ListRow>* rows) override;
    // A partial source shows a record among its first ones without waiting: the
    // rows from it go as far as those first ones do.
    Status seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows) override;
    Status seekFraction(double fraction, int n, std::vector<ListRow>* rows) override;
    // 0 while partial (the size of the order is not known yet).
    double fractionOf(const ListRow& row) override;

    long long size() const { return (long long)ids_->size(); }
    // A source of its own over the same whole order, for a reader that walks
    // it apart from the list (an export); waits for the whole order when it is
    // not in yet. nullptr, with the reason in `status`, when it cannot be had.
    std::unique_ptr<SortedSource> wholeCopy(Status* status);
    bool partial() const { return partial_; }
    // The whole order has arrived; false when it does not begin with the
    // first identities held (the file changed in between).
    bool complete(Ids ids);
    // The whole order could not be sorted: steps that need it report `status`.
    void fail(const Status& status) { failure_ = status; }

private:
    // Rows from index `from` going `direction` (inclusive); a record deleted since
    // the sort is passed over. `wait`: past the first identities of a partial
    // source, the whole order is waited for; otherwise the rows end there.
    Status fetch(long long from, Direction direction, int n, std::vector<ListRow>* rows, bool wait = true);
    // The whole order, waited for when it is not in yet.
    Status whole();

    FileManager& file_;
    Ids ids_;
    SortTerm first_;
    bool partial_ = false;
    Wait wait_;
    std::optional<Status> failure_;
};

}  // namespace corvell
