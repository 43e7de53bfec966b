#pragma once

// The best of n runs and the peak memory of the work, both sides of a comparison measured the
// same way: one untimed warm-up (setup + work), then n timed runs, each after its untimed setup.
// The peak is the most resident memory the work added above the level at its start, over every
// run, the warm-up included (later runs may reuse memory an earlier one freed).

#include "bench/support/ChildMeasure.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace tavo::bench {

struct Run {
    double ms = 0;
    long peakKiB = 0;
};

inline Run bestRun(int n, const std::function<void()>& setup, const std::function<void()>& work) {
    setup();
    beginMeasure();
    work();
    Run best{0, std::max(0L, endMeasure(0).peakKiB)};
    for (int r = 0; r < n; ++r) {
        setup();
        beginMeasure();
        work();
        const Figures f = endMeasure(0);
        if (r == 0 || f.secs * 1e3 < best.ms) best.ms = f.secs * 1e3;
        best.peakKiB = std::max(best.peakKiB, f.peakKiB);
    }
    return best;
}

inline void reportRuns(const char* what, const Run& ours, const char* reference, const Run& ref) {
    std::printf("%s\n  ours %9.2f ms, %7ld KiB peak   %s %9.2f ms, %7ld KiB peak   ratio %.2f\n", what, ours.ms,
                ours.peakKiB, reference, ref.ms, ref.peakKiB, ours.ms / ref.ms);
}

}  // namespace tavo::bench
