#pragma once

// Measuring a piece of work in a child process of its own, so its peak memory is its own:
// the child calls beginMeasure() right before the part that counts and returns
// endMeasure(...); the parent gets the figures back through a pipe. best() keeps the
// fastest of several runs (and that run's peak).

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tavo::bench {

struct Figures {
    double secs = 0;
    long peakKiB = 0;  // peak resident memory above the level at beginMeasure()
    long long rows = 0;
    double stageMs[8] = {};           // parts of the work, for benchmarks that show them
    long stageKiB[4] = {0, 0, 0, 0};  // peak memory of those parts, where shown
};

inline long statusKiB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
    return 0;
}

namespace detail {
inline std::chrono::steady_clock::time_point gStart;
inline long gBaseKiB = 0;
}  // namespace detail

// CPU time of this process: on a loaded machine a wall figure also counts the time spent
// waiting for a core, so benchmarks may show both.
inline double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void beginMeasure() {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current level
    detail::gBaseKiB = statusKiB("VmRSS:");
    detail::gStart = std::chrono::steady_clock::now();
}

inline Figures endMeasure(long long rows) {
    Figures f;
    f.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - detail::gStart).count();
    f.peakKiB = statusKiB("VmHWM:") - detail::gBaseKiB;
    f.rows = rows;
    return f;
}

// In this process: enough when the work's peak is what a test of one step needs.
inline Figures measure(const std::function<void()>& work) {
    beginMeasure();
    work();
    return endMeasure(0);
}

template <typename Work>
Figures inChild(Work work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Figures f = work();
        if (write(fds[1], &f, sizeof f) != sizeof f) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != sizeof f) f = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

template <typename Work>
Figures best(int repeat, Work work) {
    Figures b;
    for (int i = 0; i < repeat; ++i) {
        const Figures f = inChild(work);
        if (i == 0 || f.secs < b.secs) b = f;
    }
    return b;
}

// The best run of each piece of work, the pieces taken in turn (one run of each per round, for
// repeat rounds), so that a change in the machine's load meets every side of a comparison alike.
inline std::vector<Figures> bestAlternated(int repeat, const std::vector<std::function<Figures()>>& works) {
    std::vector<Figures> b(works.size());
    for (int i = 0; i < repeat; ++i) {
        for (size_t k = 0; k < works.size(); ++k) {
            const Figures f = inChild(works[k]);
            if (i == 0 || f.secs < b[k].secs) b[k] = f;
        }
    }
    return b;
}

// Every run of each piece of work, taken in turn as bestAlternated takes them: [round][piece].
inline std::vector<std::vector<Figures>> runsAlternated(int repeat,
                                                        const std::vector<std::function<Figures()>>& works) {
    std::vector<std::vector<Figures>> runs(size_t(std::max(repeat, 0)));
    for (auto& round : runs)
        for (const auto& work : works) round.push_back(inChild(work));
    return runs;
}

// The machine's load (1, 5 and 15 minutes) as /proc/loadavg gives it.
inline std::string machineLoad() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(f >> one >> five >> fifteen)) return "?";
    return one + " " + five + " " + fifteen;
}

}  // namespace tavo::bench
