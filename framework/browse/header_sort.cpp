/*
 * Keeps the ordered list of sort columns that header clicks edit, and makes the marker text each
 * header shows.
 */
#include "framework/browse/header_sort.h"

#include <algorithm>

namespace corvell {

bool HeaderSort::click(int column, Qt::KeyboardModifiers modifiers)
{
    // Shift clears every column and reports a change only if a sort was active.
    if (modifiers & Qt::ShiftModifier) {
        const bool was = active();
        columns_.clear();
        return was;
    }
    auto it = std::find_if(columns_.begin(), columns_.end(), [column](const Column& c) { return c.column == column; });
    if (modifiers & Qt::ControlModifier) {
        if (it != columns_.end())
            it->descending = !it->descending;
        else
            columns_.push_back({column, false});
        return true;
    }
    // A plain click on the only sorted column reverses it. On any other column, or while several
    // are sorted, it replaces the sort with that column ascending.
    if (columns_.size() == 1 && it != columns_.end()) {
        it->descending = !it->descending;
        return true;
    }
    columns_ = {{column, false}};
    return true;
}

std::vector<QString> HeaderSort::markers(int count) const
{
    std::vector<QString> out(size_t(std::max(0, count)));
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (c.column < 0 || c.column >= count)
            continue;
        QString m = QStringLiteral("[") + (c.descending ? u'-' : u'+');
        // Numbers appear only with several columns. For example, Ctrl-clicks on columns 3 then 1
        // mark column 3 "[+1]" and column 1 "[+2]". Columns outside 0 to count-1 get no marker.
        if (columns_.size() > 1)
            m += QString::number(i + 1);
        out[size_t(c.column)] = m + u']';
    }
    return out;
}

}  // namespace corvell
