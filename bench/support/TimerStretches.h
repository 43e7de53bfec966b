#pragma once

// The longest stretch of the window's thread without a turn of its event loop, seen the way a
// user would: a 10 ms timer on that thread, and the longest gap between two of its firings
// (or between the start and the first, or the last and stop()), both in wall time and in the
// thread's own CPU time (on a loaded machine the wall gap also counts waits for a core).

#include "bench/support/Stretches.h"

#include <QObject>
#include <QTimer>

namespace tavo::bench {

class TimerStretches {
public:
    TimerStretches() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_stretches.note(); });
    }
    void start() {
        m_stretches = Stretches{};
        m_timer.start();
    }
    void stop() {
        m_stretches.note();
        m_timer.stop();
    }
    double wallMs() const { return m_stretches.longestMs; }
    double cpuMs() const { return m_stretches.longestCpuMs; }
    // Where the longest stretch ended, in ms from start(): at the start, along the way or at
    // the end of the work.
    double longestEndsMs() const { return m_stretches.longestEndsMs; }

private:
    QTimer m_timer;
    Stretches m_stretches;
};

}  // namespace tavo::bench
