// ColumnSets: a small number for each set of columns a connection pages over,
// the same for every equal set. A page statement is looked up on every page,
// so its cache key holds this number, never the set or formatted text.
// Internal to platform/.
#pragma once

#include <map>
#include <vector>

namespace corvell {

class ColumnSets {
public:
    int numberOf(const std::vector<int>& columns)
    {
        const auto it = numbers_.find(columns);
        if (it != numbers_.end())
            return it->second;
        const int n = int(numbers_.size());
        numbers_.emplace(columns, n);
        return n;
    }

private:
    std::map<std::vector<int>, int> numbers_;
};

}  // namespace corvell
