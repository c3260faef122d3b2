#include "page_salvage.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <QHashFunctions>

namespace corvell::datafix {

namespace {

constexpr long long kFirstId = std::numeric_limits<long long>::min();
constexpr long long kLastId = std::numeric_limits<long long>::max();
// Records are numbered from 1: nothing of the table lies below.
constexpr long long kLowestId = 1;

// Identities above `after` up to `upTo` (nullopt: no bound on that side).
struct Bounds {
    std::optional<long long> after;
    std::optional<long long> upTo;
    bool holds(long long id) const { return (!after || id > *after) && (!upTo || id <= *upTo); }
};

bool fits(const std::vector<StoredValue>& values, const std::vector<ColumnClass>& columns)
{
    if (values.empty() || values.size() > columns.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        const StoredValue::Kind k = values[i].kind;
        switch (columns[i]) {
        case ColumnClass::Identity:
            if (k != StoredValue::Kind::Null)
                return false;
            break;
        case ColumnClass::Integer:
            if (k != StoredValue::Kind::Integer)
                return false;
            break;
        case ColumnClass::Real:
            if (k != StoredValue::Kind::Real && k != StoredValue::Kind::Integer)
                return false;
            break;
        case ColumnClass::Text:
            if (k != StoredValue::Kind::Text)
                return false;
            break;
        }
    }
    return true;
}

// A record shorter than the table (columns added later) gets the columns' defaults.
void pad(std::vector<StoredValue>* values, const std::vector<ColumnClass>& columns)
{
    while (values->size() < columns.size()) {
        StoredValue v;
        switch (columns[values->size()]) {
        case ColumnClass::Identity: break;
        case ColumnClass::Integer: v.kind = StoredValue::Kind::Integer; break;
        case ColumnClass::Real: v.kind = StoredValue::Kind::Real; break;
        case ColumnClass::Text: v.kind = StoredValue::Kind::Text; break;
        }
        values->push_back(std::move(v));
    }
}

// Which of `ids` (in cell order) keep the page's rising order: the longest
// rising run through them; the others have had their identity damaged.
std::vector<bool> inOrder(const std::vector<long long>& ids)
{
    const size_t n = ids.size();
    std::vector<size_t> tails, previous(n, n);
    for (size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), ids[i],
                                         [&](size_t t, long long id) { return ids[t] < id; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(n, false);
    for (size_t i = tails.empty() ? n : tails.back(); i < n; i = previous[i])
        keep[i] = true;
    return keep;
}

class Walk {
public:
    Walk(const PageFile& file, const std::vector<ColumnClass>& columns, const RecordSink& sink)
        : file_(file), columns_(columns), sink_(sink)
    {
    }

    // Marks every page of another tree.
    void markOther(long long page)
    {
        if (!file_.valid(page) || !others_.insert(page).second)
            return;
        if (auto children = file_.tableChildren(page))
            for (const PageFile::Child& c : *children)
                markOther(c.page);
        else if (auto children = file_.indexChildren(page))
            for (long long c : *children)
                markOther(c);
    }
    void markFree(const std::vector<long long>& pages) { free_.insert(pages.begin(), pages.end()); }

    // The table's own tree, as far as it can be followed.
    void walk(long long page, Bounds bounds)
    {
        if (!file_.valid(page) || others_.count(page) || !tree_.insert(page).second) {
            damaged_.push_back(bounds);
            return;
        }
        if (auto children = file_.tableChildren(page)) {
            std::optional<long long> after = bounds.after;
            for (const PageFile::Child& c : *children) {
                const std::optional<long long> upTo = c.upTo ? c.upTo : bounds.upTo;
                if (c.upTo && !bounds.holds(*c.upTo)) {
                    // A divider outside its page's range: the page cannot be trusted.
                    damaged_.push_back(bounds);
                    return;
                }
                walk(c.page, {after, upTo});
                after = upTo;
            }
            return;
        }
        if (!readLeaf(page, bounds, true))
            damaged_.push_back(bounds);
    }

    // Every other page that reads as a leaf of the table.
    void scan()
    {
        for (long long page = 1; page <= file_.pageCount(); ++page)
            if (!tree_.count(page) && !others_.count(page) && !free_.count(page) &&
                file_.kind(page) == PageKind::TableLeaf)
                readLeaf(page, {}, false);
    }

    Status status() const { return status_; }

    PageSalvageResult finish()
    {
        PageSalvageResult out;
        for (long long id : unreadable_)
            if (!seen_.count(id))
                out.unreadable.push_back(id);
        std::sort(out.unreadable.begin(), out.unreadable.end());
        out.unreadable.erase(std::unique(out.unreadable.begin(), out.unreadable.end()), out.unreadable.end());
        out.unreadableParts = uncovered();
        return out;
    }

private:
    static size_t fingerprint(const std::vector<StoredValue>& values)
    {
        size_t h = 0;
        for (const StoredValue& v : values)
            h = qHashMulti(h, int(v.kind), v.integer, v.real, v.bytes);
        return h;
    }

    // Hands a record on; a sound one whose identity was read before is no
    // news when it is the same record (a stale copy), and doubtful otherwise.
    void handOn(PageRecord&& r)
    {
        if (!status_.ok())
            return;
        if (r.doubt.isEmpty()) {
            const size_t print = fingerprint(r.values);
            const auto [at, added] = seen_.emplace(r.id, print);
            if (!added) {
                if (at->second == print)
                    return;
                r.doubt = QStringLiteral("a second record with the same identity");
            }
        }
        status_ = sink_(std::move(r));
    }

    // Reads a leaf; false when it is no leaf of the table.
    bool readLeaf(long long page, const Bounds& bounds, bool fromTree)
    {
        const auto cells = file_.leafCells(page, int(columns_.size()));
        if (!cells)
            return false;
        std::vector<size_t> good;
        std::vector<long long> ids;
        int bad = 0;
        for (size_t i = 0; i < cells->size(); ++i) {
            if ((*cells)[i].whole && fits((*cells)[i].values, columns_)) {
                good.push_back(i);
                ids.push_back((*cells)[i].rowid);
            } else {
                ++bad;
            }
        }
        // A page of another shape, or junk that happens to start like a leaf.
        if (!fromTree && (good.empty() || bad > int(good.size())))
            return false;
        if (fromTree && good.empty() && !cells->empty())
            return false;
        const std::vector<bool> ordered = inOrder(ids);
        long long lowest = kLastId, highest = kFirstId;
        for (size_t g = 0; g < good.size(); ++g) {
            const LeafCell& cell = (*cells)[good[g]];
            PageRecord r{cell.rowid, cell.values, {}};
            pad(&r.values, columns_);
            if (!ordered[g] || !bounds.holds(cell.rowid)) {
                r.doubt = QStringLiteral("its identity is out of its page's order");
                handOn(std::move(r));
                continue;
            }
            lowest = std::min(lowest, cell.rowid);
            highest = std::max(highest, cell.rowid);
            handOn(std::move(r));
        }
        // A cell that cannot be read is reported by its identity where that
        // identity sits in the page's order.
        for (size_t i = 0; i < cells->size(); ++i) {
            const LeafCell& cell = (*cells)[i];
            if (cell.whole && fits(cell.values, columns_))
                continue;
            const bool placed = fromTree ? bounds.holds(cell.rowid)
                                         : (lowest <= highest && cell.rowid >= lowest && cell.rowid <= highest);
            if (placed)
                unreadable_.push_back(cell.rowid);
        }
        if (lowest <= highest)
            spans_.push_back({lowest, highest});
        return true;
    }

    // The damaged parts of the tree less the spans of the leaves read.
    QList<IdRange> uncovered() const
    {
        std::vector<IdRange> spans = spans_;
        std::sort(spans.begin(), spans.end(), [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
        QList<IdRange> out;
        for (const Bounds& b : damaged_) {
            if (b.after && *b.after == kLastId)
                continue;
            long long from = std::max(b.after ? *b.after + 1 : kFirstId, kLowestId);
            const long long to = b.upTo ? *b.upTo : kLastId;
            bool rest = true;  // identities from `from` to `to` are still uncovered
            for (const IdRange& s : spans) {
                if (s.last < from || s.first > to)
                    continue;
                if (s.first > from)
                    out.append({from, s.first - 1});
                if (s.last >= to) {
                    rest = false;
                    break;
                }
                from = s.last + 1;
            }
            if (rest && from <= to)
                out.append({from, to});
        }
        std::sort(out.begin(), out.end(), [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
        return out;
    }

    const PageFile& file_;
    const std::vector<ColumnClass>& columns_;
    std::set<long long> others_, free_, tree_;
    const RecordSink& sink_;
    Status status_;
    std::unordered_map<long long, size_t> seen_;  // identities handed on as sound, with their records' fingerprints
    std::vector<long long> unreadable_;
    std::vector<Bounds> damaged_;
    std::vector<IdRange> spans_;
};

}  // namespace

Status salvagePages(const PageFile& file, long long root, const std::vector<long long>& otherRoots,
                    const std::vector<ColumnClass>& columns, const RecordSink& sink, PageSalvageResult* result)
{
    Walk walk(file, columns, sink);
    for (long long other : otherRoots)
        if (other != root)
            walk.markOther(other);
    walk.markFree(file.freePages());
    walk.walk(root, {});
    walk.scan();
    if (!walk.status().ok())
        return walk.status();
    *result = walk.finish();
    return Status::good();
}

}  // namespace corvell::datafix
