#pragma once

// The longest stretch of the window's thread without a turn of its event loop, seen the way a
// user would: a 10 ms timer on that thread, and the longest gap between two of its firings
// (or between the start and the first, or the last and stop()), both in wall time and in the
// thread's own CPU time (on a loaded machine the wall gap also counts waits for a core).
// Also the machine's load, for the report line.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <time.h>

namespace tavo::bench {

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double loadNow() {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    return load[0];
}

class TimerStretches {
public:
    using Clock = std::chrono::steady_clock;
    TimerStretches() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        m_wallMs = m_cpuMs = 0;
        m_last = Clock::now();
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() {
        note();
        m_timer.stop();
    }
    double wallMs() const { return m_wallMs; }
    double cpuMs() const { return m_cpuMs; }

private:
    void note() {
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuMs();
        m_wallMs = std::max(m_wallMs, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_cpuMs = std::max(m_cpuMs, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    double m_lastCpu = 0;
    double m_wallMs = 0;
    double m_cpuMs = 0;
};

}  // namespace tavo::bench
