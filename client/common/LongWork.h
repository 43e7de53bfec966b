#pragma once

// Long work that turns the event loop with the user's input (a file read, an import, a save
// in chunks) holds a LongWork for its run. Quitting the program asks every running work to
// stop and lets the windows go only once the last one has ended, so nothing is closed or
// released under a read that is still on the stack. A work that was asked to stop ends
// quietly: it shows no box once the user has quit.
//
// Window thread only.

#include <QObject>

#include <functional>

namespace tavo {

class LongWork {
public:
    // stop: called when the work is asked to stop (besides the flag below); may be empty.
    explicit LongWork(std::function<void()> stop = {});
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Whether the work was asked to stop; it stops at its next turn. The flag's address fits
    // the readers' cancel hooks.
    bool stopRequested() const { return m_stop; }
    const bool* stopFlag() const { return &m_stop; }

    // How many works are running.
    static int running();
    // Asks every running work to stop, then calls then on context's thread once none runs:
    // always from the event loop, after the last work's stack has unwound.
    // A second call before that replaces the first one's then.
    static void stopAll(QObject* context, std::function<void()> then);

private:
    std::function<void()> m_onStop;
    bool m_stop = false;
};

}  // namespace tavo
