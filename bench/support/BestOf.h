#pragma once

// In-process timing for benchmarks that print a figure beside a reference measured in the
// same run: the best of n runs, and one report line with the ratio.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace tavo::bench {

// The best of n runs, in milliseconds; setup is not timed.
inline double best(int n, const std::function<void()>& setup, const std::function<void()>& work) {
    double bestMs = std::numeric_limits<double>::max();
    for (int r = 0; r < n; ++r) {
        setup();
        QElapsedTimer t;
        t.start();
        work();
        bestMs = std::min(bestMs, t.nsecsElapsed() / 1e6);
    }
    return bestMs;
}

inline double best(int n, const std::function<void()>& work) {
    return best(
        n, [] {}, work);
}

inline void report(const char* what, double ms, double refMs) {
    std::printf("%-62s %9.2f ms   reference %8.2f ms   ratio %6.1f\n", what, ms, refMs, ms / refMs);
}

inline void report(const char* what, double ms, const char* reference, double refMs) {
    std::printf("%-52s %9.2f ms   %-26s %9.2f ms   ratio %6.2f\n", what, ms, reference, refMs, ms / refMs);
}

}  // namespace tavo::bench
