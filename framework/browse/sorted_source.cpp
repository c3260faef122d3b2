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
    if (!nocase)
        return QString::compare(a, b, Qt::CaseSensitive);
    return QString::compare(foldCase(a), foldCase(b), Qt::CaseSensitive);
}

}  // namespace

SortedSource::SortedSource(FileManager& file, std::shared_ptr<const std::vector<long long>> ids, SortTerm first)
    : file_(file), ids_(std::move(ids)), first_(first)
{
}

Status SortedSource::fetch(long long from, Direction direction, int n, std::vector<ListRow>* rows)
{
    rows->clear();
    const long long step = direction == Direction::Forward ? 1 : -1;
    for (long long i = from; i >= 0 && i < size() && int(rows->size()) < n; i += step) {
        ListRow r{Row{RecordBuffer(file_.layout().shared_from_this()), {}}, i};
        const Status s = file_.readRow((*ids_)[size_t(i)], &r.row);
        if (s.is(Status::Kind::NotFound))
            continue;
        if (!s.ok())
            return s;
        rows->push_back(std::move(r));
    }
    if (direction == Direction::Backward)
        std::reverse(rows->begin(), rows->end());
    return Status::good();
}

Status SortedSource::read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows)
{
    if (direction == Direction::Forward)
        return fetch(from ? from->place + 1 : 0, direction, n, rows);
    return fetch(from ? from->place - 1 : size() - 1, direction, n, rows);
}

Status SortedSource::seekText(const QString& text, int n, std::vector<ListRow>* rows)
{
    const RecordLayout& layout = file_.layout();
    const ColumnInfo& column = layout.column(first_.column);
    const bool textual = isText(layout.field(column.field).type);
    // A number is compared by the value the field holds, not by its stored units.
    const Decimal number = locatorNumber(text);
    // The first index whose value is at or after the text in the sorted direction.
    long long lo = 0, hi = size();
    Row probe{RecordBuffer(layout.shared_from_this()), {}};
    while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        const Status s = file_.readRow((*ids_)[size_t(mid)], &probe);
        if (!s.ok() && !s.is(Status::Kind::NotFound))
            return s;
        int c = 0;  // value(mid) compared with the text
        if (s.ok()) {
            if (textual) {
                c = compareText(probe.record.cell(first_.column).toString(), text, first_.nocase);
            } else {
                const Decimal v = probe.record.decimal(column.field, column.element);
                c = v < number ? -1 : v > number ? 1 : 0;
            }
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
    const auto it = std::find(ids_->begin(), ids_->end(), id);
    return fetch(it == ids_->end() ? size() : it - ids_->begin(), Direction::Forward, n, rows);
}

Status SortedSource::seekFraction(double fraction, int n, std::vector<ListRow>* rows)
{
    if (fraction >= 1)
        return read(Direction::Backward, nullptr, n, rows);
    const long long at = (long long)(std::clamp(fraction, 0.0, 1.0) * double(std::max(0LL, size() - 1)));
    return fetch(at, Direction::Forward, n, rows);
}

double SortedSource::fractionOf(const ListRow& row)
{
    return size() > 1 ? double(row.place) / double(size() - 1) : 0.0;
}

}  // namespace corvell
