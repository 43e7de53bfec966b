#pragma once

// Measuring a piece of work in a child process of its own, so its peak memory is its own:
// the child calls beginMeasure() right before the part that counts and returns
// endMeasure(...); the parent gets the figures back through a pipe. best() keeps the
// fastest of several runs (and that run's peak).

#include <sched.h>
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

// Runs this process, and every process it starts from here on, on the processor it runs on
// now: on a shared machine a process moved between processors, or beside a busy one, took up
// to twice its CPU time from one run to the next; on one processor both sides of a comparison
// meet the same machine. The processor, or -1 where it could not be pinned.
inline int pinToThisProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

// Runs of several pieces of work in turn where each run is `alternations` rounds of them (one
// process of each per round), each piece's figure in a run the process of least CPU time
// (stageMs[1]) among its rounds. On this shared machine one side's CPU alone varied up to 1.8x
// between neighbouring processes: a stall of the host lands on one process, not on a side, and
// a run of one process per side let it decide the run's ratio. A round before the first run
// warms the page cache and the loader and is not counted. Every process's CPU is kept, so a
// benchmark prints what each run was made of.
struct AlternatedRuns {
    std::vector<Figures> warmUp;                        // [piece]
    std::vector<std::vector<Figures>> least;            // [run][piece]
    std::vector<std::vector<std::vector<double>>> cpu;  // [run][piece][round]: every process's CPU, ms

    // Every round's CPU of piece k in run r, as printed: "12.0 13.1 12.4".
    std::string each(size_t r, size_t k) const {
        std::string out;
        for (const double ms : cpu[r][k]) {
            char one[32];
            std::snprintf(one, sizeof one, "%s%.1f", out.empty() ? "" : " ", ms);
            out += one;
        }
        return out;
    }

    // Of the pieces from `first` on (ways to the same result), the one of least median CPU in
    // run r: a floor taken as the least process of all its ways would have many more draws
    // than the side beside it.
    size_t steadiest(size_t r, size_t first) const {
        size_t best = first;
        double bestMedian = 0;
        for (size_t k = first; k < cpu[r].size(); ++k) {
            std::vector<double> v = cpu[r][k];
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            const double median = v[v.size() / 2];
            if (k == first || median < bestMedian) {
                best = k;
                bestMedian = median;
            }
        }
        return best;
    }
};

template <typename RunOne>
AlternatedRuns leastOfAlternations(int repeat, int alternations, size_t pieces, RunOne runOne) {
    AlternatedRuns r;
    for (size_t k = 0; k < pieces; ++k) r.warmUp.push_back(runOne(k));
    for (int i = 0; i < repeat; ++i) {
        std::vector<Figures> least(pieces);
        std::vector<std::vector<double>> cpu(pieces);
        for (int a = 0; a < alternations; ++a) {
            for (size_t k = 0; k < pieces; ++k) {
                const Figures f = runOne(k);
                if (a == 0 || f.stageMs[1] < least[k].stageMs[1]) least[k] = f;
                cpu[k].push_back(f.stageMs[1]);
            }
        }
        r.least.push_back(std::move(least));
        r.cpu.push_back(std::move(cpu));
    }
    return r;
}

// The machine's load (1, 5 and 15 minutes) as /proc/loadavg gives it.
inline std::string machineLoad() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(f >> one >> five >> fifteen)) return "?";
    return one + " " + five + " " + fifteen;
}

}  // namespace tavo::bench
