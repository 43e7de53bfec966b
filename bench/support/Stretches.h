#pragma once

// The longest stretch of work between two turns of the event loop, and how many turns came:
// restart() as the work begins, turn() at every turn, and note() once more when it is over (a
// stretch ends there too, but no turn).

#include <algorithm>
#include <chrono>

namespace tavo::bench {

struct Stretches {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double longestMs = 0;
    int turns = 0;

    void restart() { last = Clock::now(); }
    void note() {
        const Clock::time_point now = Clock::now();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    void turn() {
        note();
        ++turns;
    }
};

}  // namespace tavo::bench
