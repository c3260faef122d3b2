// A narrow seam for tests and benchmarks of the embedded engine: the page
// queries of a key, a located key's seek and a sum, with the plan SQLite makes
// for each, read on a connection of its own, so that no caller needs the
// engine's raw handle. A plan that is not a SEARCH on the key's index, or that
// sorts in a temporary B-tree, means the query would scan the file.
#pragma once

#include "platform/record_layout.h"
#include "platform/status.h"

#include <vector>

namespace corvell {

struct QueryPlan {
    QString sql;   // one page query of the key, as the engine runs it
    QString plan;  // SQLite's EXPLAIN QUERY PLAN details, joined with " | "
};

// The plans of every page query of `key` (-1: file order) of the database in
// `dataDir`; with `analyze`, after ANALYZE has given the planner statistics.
Status explainPageQueries(const QString& dataDir, const RecordLayout& layout, int key, bool analyze,
                          std::vector<QueryPlan>* plans);
// The plan of a locator's seek on a located key (KeyDecl::located).
Status explainLocate(const QString& dataDir, const RecordLayout& layout, int key, bool analyze, QueryPlan* plan);
// The plan of StorageConnection::sum() of `fields` over the first `leading` components of `key`.
Status explainSum(const QString& dataDir, const RecordLayout& layout, int key, int leading,
                  const std::vector<int>& fields, bool analyze, QueryPlan* plan);

}  // namespace corvell
