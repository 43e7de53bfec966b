#pragma once

// The longest stretch of work between two turns of the event loop, and how many turns came:
// restart() as the work begins, turn() at every turn, and note() once more when it is over (a
// stretch ends there too, but no turn). Each stretch is taken in wall time and in the CPU time
// of the thread that turns (on a loaded machine the wall time also counts the waits for a core).

#include <time.h>

#include <algorithm>
#include <chrono>

namespace tavo::bench {

// CPU time of the calling thread.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Stretches {
    using Clock = std::chrono::steady_clock;
    Clock::time_point begun = Clock::now();
    Clock::time_point last = begun;
    double lastCpuMs = threadCpuMs();
    double longestMs = 0;
    double longestEndsMs = 0;  // where the longest stretch (in wall time) ended, from the start
    double longestCpuMs = 0;   // the longest stretch in the thread's CPU time
    int turns = 0;

    void restart() {
        begun = last = Clock::now();
        lastCpuMs = threadCpuMs();
    }
    void note() {
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuMs();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        if (ms > longestMs) {
            longestMs = ms;
            longestEndsMs = std::chrono::duration<double, std::milli>(now - begun).count();
        }
        longestCpuMs = std::max(longestCpuMs, cpu - lastCpuMs);
        last = now;
        lastCpuMs = cpu;
    }
    void turn() {
        note();
        ++turns;
    }
};

}  // namespace tavo::bench
