// ListViewport: the screenful of rows a list shows and the highlighted one
// among them, read from its RowSource a few rows at a time: moving the
// highlight, scrolling, paging, the thumb estimate, the locator and showing a
// given record in its place. It owns the source and knows nothing of widgets:
// the browse copies its rows into the list's model after each step. Every step
// returns the storage's status; a failed read leaves the rows as they were,
// except where a step says otherwise. One context only.
#pragma once

#include "framework/browse/row_source.h"

#include <memory>
#include <vector>

namespace corvell {

class ListViewport {
public:
    // The order read from; the rows shown stay until the next step.
    void setSource(std::unique_ptr<RowSource> source) { source_ = std::move(source); }
    // requires: a source was set.
    RowSource& source() { return *source_; }
    bool hasSource() const { return source_ != nullptr; }

    // How many rows fit the list (at least one); steps read this many.
    void setHeight(int rows) { height_ = std::max(1, rows); }
    int height() const { return height_; }

    const std::vector<ListRow>& rows() const { return rows_; }
    // Index of the highlighted row; -1 when no row is shown.
    int current() const { return current_; }
    const ListRow* currentRow() const { return current_ >= 0 ? &rows_[size_t(current_)] : nullptr; }
    // Changes whenever the rows shown change (not when only the highlight moves).
    unsigned long long generation() const { return generation_; }

    // Highlights shown row `index` (kept within the rows shown).
    void setCurrent(int index);
    // Highlights the shown row of record `id`; false when it is not shown.
    bool highlight(long long id);
    // Replaces the record of shown row `index` (re-read, or put back as it was).
    void setRecord(int index, const RecordBuffer& record);

    // --- steps (requires: a source) ---
    // The first (last) screenful, the first (last) row highlighted. A failed read shows no rows.
    Status first();
    Status last();
    // The highlight moves `delta` rows; past the edge the rows scroll with it (arrow keys).
    Status move(int delta);
    // The rows scroll by `delta`; the highlighted record stays highlighted while it shows.
    Status scroll(int delta);
    // A screenful further (`direction` 1) or back (-1); short of one, the last (first) screenful.
    Status page(int direction);
    // The rows from the estimated place `fraction` (0 top, 1 bottom) of the order.
    Status toFraction(double fraction);
    // The rows from the first record at or after the locator's `text`, highlighted.
    Status locate(const QString& text);
    // The rows from record `id` (as `where` holds it), or from the first after the place
    // where it stood, highlighted. A failed read shows no rows.
    Status showRecord(const RecordBuffer& where, long long id);
    // The rows after `at` (a record no longer in the order: the one now in its place), highlighted.
    Status showAfter(const ListRow& at);
    // The highlighted record read again in its place; the first screenful when none is highlighted.
    Status reload();
    // Shows `rows`, read from the source's start by other means (a header sort's
    // first screen), with row `current` highlighted.
    void showRows(std::vector<ListRow> rows, int current) { show(std::move(rows), current); }

    // The thumb's place for the highlighted row, 0 to 1 (0 with no rows).
    double fraction() const;

private:
    // Shows `forward` (filled from before it when it is short of a screenful) with its first row highlighted.
    Status fill(std::vector<ListRow> forward);
    Status scrollBy(int delta, bool follow);
    void show(std::vector<ListRow> rows, int current);

    std::unique_ptr<RowSource> source_;
    std::vector<ListRow> rows_;
    int current_ = -1;
    int height_ = 1;
    unsigned long long generation_ = 0;
};

}  // namespace corvell
