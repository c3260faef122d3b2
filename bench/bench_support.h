// What every benchmark shares: medians of repeated timings, letting queued
// window work run, and the one line each ratio is printed as.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace corvell::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median time of `runs` runs of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(std::move(times));
}

// medianMs() of `work` alone, with `after` run untimed after each run (a
// window's close, so that only its opening is timed).
inline double medianMs(int runs, const std::function<void()>& work, const std::function<void()>& after)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        after();
    }
    return median(std::move(times));
}

// Lets queued calls and deferred deletes of windows run.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One result line: the engine's time, the raw baseline's, their ratio and the goal it is held to.
// `goal` is the bound the ratio is held to ("<= 3"); "-" or empty for a figure
// shown for information, whose line then names no goal.
inline void report(const char* what, double ms, double rawMs, const char* goal)
{
    const bool held = goal && *goal && std::strcmp(goal, "-") != 0;
    std::printf("%-48s %9.3f ms   raw %8.3f ms   ratio %6.2f", what, ms, rawMs, ms / rawMs);
    if (held)
        std::printf("   (goal %s)", goal);
    std::printf("\n");
}

}  // namespace corvell::bench
