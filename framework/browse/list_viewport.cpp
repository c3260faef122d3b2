/*
 * Holds the screenful of rows a list shows and the highlighted one, and performs each navigation
 * step by asking the RowSource for at most a screenful in one direction, starting from an edge row
 * or a sought position. Every change of rows goes through show, which clamps the highlight and
 * advances the generation. fill tops up a short forward read with rows from before it, so the list
 * stays full near the end of the order. Steps return the source's status: most leave the rows as
 * they were on failure, while first, last and showRecord show no rows.
 */
#include "framework/browse/list_viewport.h"

#include <algorithm>
#include <iterator>

namespace corvell {

void ListViewport::show(std::vector<ListRow> rows, int current)
{
    rows_ = std::move(rows);
    // Clamped: with 5 rows, a current of 9 becomes 4; with no rows the highlight is -1.
    current_ = rows_.empty() ? -1 : std::clamp(current, 0, int(rows_.size()) - 1);
    ++generation_;
}

void ListViewport::setCurrent(int index)
{
    current_ = rows_.empty() ? -1 : std::clamp(index, 0, int(rows_.size()) - 1);
}

bool ListViewport::highlight(long long id)
{
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].id() == id) {
            current_ = int(r);
            return true;
        }
    }
    return false;
}

void ListViewport::setRecord(int index, const RecordBuffer& record)
{
    if (index >= 0 && index < int(rows_.size()))
        rows_[size_t(index)].row.record = record;
}

Status ListViewport::first()
{
    std::vector<ListRow> rows;
    const Status s = source_->read(Direction::Forward, nullptr, height_, &rows);
    // A failed read still shows (no) rows and returns its status.
    if (!s.ok())
        rows.clear();
    show(std::move(rows), 0);
    return s;
}

Status ListViewport::last()
{
    std::vector<ListRow> rows;
    const Status s = source_->read(Direction::Backward, nullptr, height_, &rows);
    if (!s.ok())
        rows.clear();
    // An empty read gives -1, which show turns into no highlight.
    const int lastRow = int(rows.size()) - 1;
    show(std::move(rows), lastRow);
    return s;
}

Status ListViewport::fill(std::vector<ListRow> forward)
{
    // Nothing at or after the position: the last screenful stands in for it.
    if (forward.empty())
        return last();
    int current = 0;
    Status s;
    // Short of a screenful: with height 10 and 4 rows, up to 6 rows are read backward from the
    // first and put in front. The highlight stays on the sought row at before.size(). If that
    // backward read fails, the short rows show alone and the status is returned.
    if (int(forward.size()) < height_) {
        std::vector<ListRow> before;
        s = source_->read(Direction::Backward, &forward.front(), height_ - int(forward.size()), &before);
        if (s.ok()) {
            current = int(before.size());
            before.insert(before.end(), std::make_move_iterator(forward.begin()),
                          std::make_move_iterator(forward.end()));
            forward = std::move(before);
        }
    }
    show(std::move(forward), current);
    return s;
}

Status ListViewport::move(int delta)
{
    if (current_ < 0)
        return Status::good();
    // The target is still on screen, so only the highlight moves and nothing is read.
    const int target = current_ + delta;
    if (target >= 0 && target < int(rows_.size())) {
        current_ = target;
        return Status::good();
    }
    return scrollBy(delta, true);
}

Status ListViewport::scroll(int delta) { return scrollBy(delta, false); }

Status ListViewport::scrollBy(int delta, bool follow)
{
    if (delta == 0 || rows_.empty())
        return Status::good();
    // `follow`: the highlight moves by `delta` too (arrow keys past the edge);
    // otherwise the highlighted record stays highlighted while it shows.
    const int at = std::max(0, current_);
    std::vector<ListRow> more;
    if (delta > 0) {
        // Reads delta rows after the last one shown, appends them and drops rows from the front
        // down to height. With height 10, at 9, delta 3 and 3 rows read, 3 are dropped and a
        // following highlight lands at 9 + 3 - 3 = 9.
        const Status s = source_->read(Direction::Forward, &rows_.back(), delta, &more);
        if (!s.ok())
            return s;
        // At the end of the order no rows come back; a following highlight is clamped to the last
        // row.
        if (more.empty()) {
            if (follow)
                setCurrent(at + delta);
            return s;
        }
        std::vector<ListRow> rows = rows_;
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        const int drop = std::max(0, int(rows.size()) - height_);
        rows.erase(rows.begin(), rows.begin() + drop);
        show(std::move(rows), follow ? at + delta - drop : at - drop);
        return s;
    }
    const Status s = source_->read(Direction::Backward, &rows_.front(), -delta, &more);
    if (!s.ok())
        return s;
    if (more.empty()) {
        if (follow)
            setCurrent(at + delta);
        return s;
    }
    // Backward: new rows go in front and any excess is cut from the back, so indexes shift by
    // added. For at 0, delta -1 and 1 row added, the highlight stays at 0.
    const int added = int(more.size());
    more.insert(more.end(), rows_.begin(), rows_.end());
    if (int(more.size()) > height_)
        more.erase(more.begin() + height_, more.end());
    show(std::move(more), follow ? at + delta + added : at + added);
    return s;
}

Status ListViewport::page(int direction)
{
    if (current_ < 0)
        return Status::good();
    std::vector<ListRow> more;
    // Reads a full screenful beyond the first or last row shown.
    const ListRow& edge = direction > 0 ? rows_.back() : rows_.front();
    const Status s = source_->read(direction > 0 ? Direction::Forward : Direction::Backward, &edge, height_, &more);
    if (!s.ok())
        return s;
    if (more.empty()) {
        // Nothing further: the highlight goes to the last (or first) row.
        current_ = direction > 0 ? int(rows_.size()) - 1 : 0;
        return s;
    }
    // A short page means the end is near; a fresh first or last screenful fills the list against
    // that end rather than showing a partial one.
    if (int(more.size()) < height_)
        return direction > 0 ? last() : first();  // less than a screenful left
    const int at = current_;
    // The highlight keeps its index on the new screenful.
    show(std::move(more), at);
    return s;
}

Status ListViewport::toFraction(double fraction)
{
    std::vector<ListRow> rows;
    const Status s = source_->seekFraction(fraction, height_, &rows);
    if (!s.ok())
        return s;
    // At 1 the source read backward and returned the rows in order, so the last of them is the
    // order's last record.
    if (fraction >= 1) {
        const int lastRow = int(rows.size()) - 1;
        show(std::move(rows), lastRow);
        return s;
    }
    return fill(std::move(rows));
}

Status ListViewport::locate(const QString& text)
{
    std::vector<ListRow> rows;
    const Status s = source_->seekText(text, height_, &rows);
    if (!s.ok())
        return s;
    return fill(std::move(rows));
}

Status ListViewport::showRecord(const RecordBuffer& where, long long id)
{
    std::vector<ListRow> rows;
    const Status s = source_->seekRecord(where, id, height_, &rows);
    if (!s.ok()) {
        show({}, 0);
        return s;
    }
    return fill(std::move(rows));
}

Status ListViewport::showAfter(const ListRow& at)
{
    std::vector<ListRow> rows;
    const Status s = source_->read(Direction::Forward, &at, height_, &rows);
    if (!s.ok())
        return s;
    return fill(std::move(rows));
}

Status ListViewport::reload()
{
    const ListRow* row = currentRow();
    if (!row)
        return first();
    // Copied because showRecord replaces rows_, which the row points into.
    const RecordBuffer record = row->row.record;
    const long long id = row->id();
    return showRecord(record, id);
}

double ListViewport::fraction() const
{
    const ListRow* row = currentRow();
    return row ? source_->fractionOf(*row) : 0.0;
}

}  // namespace corvell
