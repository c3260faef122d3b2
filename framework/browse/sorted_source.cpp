/*
 * Serves a browse's pages from a vector of record identities that is already sorted, reading each
 * record by identity through the file manager. fetch() is the one step that reads rows. read,
 * seekText, seekRecord and seekFraction each turn their request into a starting index for it. A
 * partial source holds only the head of the order. whole() runs the Wait callback, during which
 * complete() or fail() either replace the list or record a failure, and each step that needs the
 * full order calls it first.
 */
#include "framework/browse/sorted_source.h"

#include "dictionary/file_manager.h"
#include "framework/browse/locator_value.h"
#include "platform/case_fold.h"

#include <algorithm>

namespace corvell {

namespace {

// Text compared as the sort compared it.
int compareText(const QString& a, const QString& b, bool nocase)
{
    // With case ignored, both sides are folded and then compared exactly, so "abc" and "ABC"
    // compare equal.
    if (!nocase)
        return QString::compare(a, b, Qt::CaseSensitive);
    return QString::compare(foldCase(a), foldCase(b), Qt::CaseSensitive);
}

}  // namespace

SortedSource::SortedSource(FileManager& file, Ids ids, SortTerm first)
    : file_(file), ids_(std::move(ids)), first_(first)
{
}

SortedSource::SortedSource(FileManager& file, Ids head, SortTerm first, Wait wait)
    : file_(file), ids_(std::move(head)), first_(first), partial_(true), wait_(std::move(wait))
{
}

bool SortedSource::complete(Ids ids)
{
    // The new order matches only when it begins with every identity already held, in the same
    // order, so a shorter list never matches. Either way it replaces the held list.
    const bool same = ids->size() >= ids_->size() && std::equal(ids_->begin(), ids_->end(), ids->begin());
    ids_ = std::move(ids);
    partial_ = false;
    // An earlier failure no longer applies once the order has arrived.
    failure_.reset();
    return same;
}

std::unique_ptr<SortedSource> SortedSource::wholeCopy(Status* status)
{
    *status = whole();
    if (!status->ok())
        return nullptr;
    return std::make_unique<SortedSource>(file_, ids_, first_);
}

Status SortedSource::whole()
{
    if (!partial_)
        return Status::good();
    // The wait runs only while no failure is recorded. Afterwards partial_ shows whether
    // complete() was called meanwhile; a fail() alone, or a wait that brought neither, ends in an
    // error.
    if (!failure_ && wait_)
        wait_();
    if (!partial_)
        return Status::good();
    return failure_ ? *failure_ : Status::make(Status::Kind::Io, 0, QStringLiteral("The list was not sorted"));
}

Status SortedSource::fetch(long long from, Direction direction, int n, std::vector<ListRow>* rows, bool wait)
{
    rows->clear();
    const long long step = direction == Direction::Forward ? 1 : -1;
    // Going backward, the loop stops at index -1. It also stops once n rows are gathered, so n of
    // 0 or less gives no rows.
    for (long long i = from; i >= 0 && int(rows->size()) < n; i += step) {
        // Past the held identities, a complete source or a caller that asked not to wait stops
        // here. Otherwise the whole order is waited for and the index is checked again against the
        // new size.
        if (i >= size()) {
            if (!partial_ || !wait)
                break;
            if (const Status s = whole(); !s.ok())
                return s;
            if (i >= size())
                break;
        }
        ListRow r{Row{RecordBuffer(file_.layout().shared_from_this()), {}}, i};
        const Status s = file_.readRow((*ids_)[size_t(i)], &r.row);
        // A record deleted since the sort is passed over, so a page can hold fewer than n rows.
        if (s.is(Status::Kind::NotFound))
            continue;
        if (!s.ok())
            return s;
        rows->push_back(std::move(r));
    }
    // Backward rows are gathered nearest first; reversing them puts them in list order.
    if (direction == Direction::Backward)
        std::reverse(rows->begin(), rows->end());
    return Status::good();
}

Status SortedSource::read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows)
{
    if (direction == Direction::Forward)
        return fetch(from ? from->place + 1 : 0, direction, n, rows);
    if (!from) {
        // From the end: the end is known once the whole order is in.
        if (const Status s = whole(); !s.ok())
            return s;
    }
    // Backward from the end starts at the last index; an empty order gives -1, and fetch then
    // returns nothing.
    return fetch(from ? from->place - 1 : size() - 1, direction, n, rows);
}

Status SortedSource::seekText(const QString& text, int n, std::vector<ListRow>* rows)
{
    if (const Status s = whole(); !s.ok())
        return s;
    const RecordLayout& layout = file_.layout();
    const ColumnInfo& column = layout.column(first_.column);
    const bool textual = isText(layout.field(column.field).type);
    // A number is compared by the value the field holds, not by its stored units.
    const Decimal number = locatorNumber(text);
    // The first index whose value is at or after the text in the sorted direction.
    long long lo = 0, hi = size();
    Row probe{RecordBuffer(layout.shared_from_this()), {}};
    // Lower-bound halving. With ascending values B, D, F and text "C": mid 1 (D, c>0) sets hi to
    // 1, mid 0 (B, c<0) sets lo to 1, so the rows start at D.
    while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        const Status s = file_.readRow((*ids_)[size_t(mid)], &probe);
        if (!s.ok() && !s.is(Status::Kind::NotFound))
            return s;
        // A record deleted since the sort leaves c at 0, so it counts as at or after the text.
        int c = 0;  // value(mid) compared with the text
        if (s.ok()) {
            if (textual) {
                c = compareText(probe.record.cell(first_.column).toString(), text, first_.nocase);
            } else {
                const Decimal v = probe.record.decimal(column.field, column.element);
                c = v < number ? -1 : v > number ? 1 : 0;
            }
            // Descending sorts flip the sign, so the same search still finds the first row in list
            // order.
            if (first_.descending)
                c = -c;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return fetch(lo, Direction::Forward, n, rows);
}

Status SortedSource::seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows)
{
    Q_UNUSED(record);
    // The identity is found by linear search; the record's values are not used.
    auto it = std::find(ids_->begin(), ids_->end(), id);
    // When the identity is in the held head, fetch runs with waiting off, so the page stops at the
    // end of the head instead of blocking.
    if (partial_ && it != ids_->end())
        return fetch(it - ids_->begin(), Direction::Forward, n, rows, false);
    if (partial_) {
        if (const Status s = whole(); !s.ok())
            return s;
        it = std::find(ids_->begin(), ids_->end(), id);
    }
    // An identity that is not in the order starts at size(), which gives no rows.
    return fetch(it == ids_->end() ? size() : it - ids_->begin(), Direction::Forward, n, rows);
}

Status SortedSource::seekFraction(double fraction, int n, std::vector<ListRow>* rows)
{
    if (const Status s = whole(); !s.ok())
        return s;
    if (fraction >= 1)
        return read(Direction::Backward, nullptr, n, rows);
    // The fraction is scaled over the last index and truncated: with 101 rows, 0.5 gives index 50.
    const long long at = (long long)(std::clamp(fraction, 0.0, 1.0) * double(std::max(0LL, size() - 1)));
    return fetch(at, Direction::Forward, n, rows);
}

double SortedSource::fractionOf(const ListRow& row)
{
    // An order with a single row, or a partial one, gives 0.
    return !partial_ && size() > 1 ? double(row.place) / double(size() - 1) : 0.0;
}

}  // namespace corvell
