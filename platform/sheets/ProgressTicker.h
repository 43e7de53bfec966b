#pragma once

// Inside the readers: calls a ReadProgress hook when its interval has passed.

#include "platform/sheets/ReadProgress.h"

#include <chrono>

namespace tavo::sheets {

class ProgressTicker {
public:
    explicit ProgressTicker(const ReadProgress& progress)
        : m_progress(progress),
          m_interval(std::chrono::milliseconds(progress.intervalMs)),
          m_last(std::chrono::steady_clock::now()) {}
    // False once the hook has asked to stop. Cheap when no hook is set or the interval has not
    // passed; call it at every natural step (a chunk, a row).
    bool tick(double done) {
        if (!m_progress.callback) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < m_interval) return true;
        m_last = now;
        return m_progress.callback(done < 0 ? 0 : done > 1 ? 1 : done);
    }

private:
    const ReadProgress& m_progress;
    std::chrono::steady_clock::duration m_interval;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace tavo::sheets
