// HeaderSort: the column-header sort of a list: which columns, in which order
// and direction. A click sorts by one column (a second click reverses it),
// Ctrl+click adds a column (or reverses one already sorted), Shift+click ends
// header sorting. Headers show "[+]" / "[-]", numbered "[+1]" when several
// columns are sorted. Plain value type.
#pragma once

#include <QString>
#include <Qt>

#include <vector>

namespace corvell {

class HeaderSort {
public:
    struct Column {
        int column = 0;           // list column
        bool descending = false;
        bool operator==(const Column&) const = default;
    };

    // Applies a click on `column`; true when the sort changed.
    bool click(int column, Qt::KeyboardModifiers modifiers);
    void clear() { columns_.clear(); }
    bool active() const { return !columns_.empty(); }
    const std::vector<Column>& columns() const { return columns_; }
    // The marker after each of `count` headers; empty for unsorted columns.
    std::vector<QString> markers(int count) const;

private:
    std::vector<Column> columns_;  // sort order: the first sorts first
};

}  // namespace corvell
