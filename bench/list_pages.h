// A page of a list read from a random record through the list's own source
// (its narrow rows) against the same range reads by hand: the shared timing
// loop of the browse benchmarks.
#pragma once

#include "bench/bench_support.h"
#include "bench/raw_sqlite.h"
#include "framework/browse/keyed_source.h"
#include "platform/storage_connection.h"

#include <QRandomGenerator>

#include <chrono>

namespace corvell::bench {

struct PageTimes {
    double engine = 0;  // median ms
    double raw = 0;     // median ms
};

// Reads `rounds` pages of `size` rows after records picked at random among
// ids 1..records-1, each side reading the page once untimed first on its own
// connection (both then read warm pages) and the two taking turns going first.
inline PageTimes timeListPages(KeyedSource& source, StorageConnection* connection, const LayoutPtr& layout, int key,
                               RawPage& rawPage, int records, quint32 seed, int rounds = 300, int size = 30)
{
    using Clock = std::chrono::steady_clock;
    QRandomGenerator rng(seed);
    std::vector<double> engine, raw;
    for (int i = 0; i < rounds && connection; ++i) {
        ListRow from{Row{RecordBuffer(layout), {}}, -1};
        if (!connection->fetchRow(*layout, rng.bounded(1, records), &from.row.record, &from.row.ref).ok())
            break;
        const KeyPosition p = keyPosition(from.row.record, key, from.id());
        std::vector<ListRow> rows;
        (void)source.read(Direction::Forward, &from, size, &rows);
        (void)rawPage.run(p, size);
        for (int order = 0; order < 2; ++order) {
            const auto start = Clock::now();
            if ((order + i) % 2 == 0) {
                (void)source.read(Direction::Forward, &from, size, &rows);
                engine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            } else {
                (void)rawPage.run(p, size);
                raw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
    }
    return {median(engine), median(raw)};
}

}  // namespace corvell::bench
