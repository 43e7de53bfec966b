#pragma once

// Put into a program started by the start-up benchmark: when the first window whose object
// name is `target` (any window when empty) has been painted, the process writes the
// monotonic clock and its peak memory to the pipe the benchmark handed it
// (TAVO_START_PROBE_FD) and ends at once. Nothing of it runs without that variable.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace tavo::bench {

class StartProbe final : public QObject {
public:
    StartProbe(int fd, QString target) : m_fd(fd), m_target(std::move(target)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow() && (m_target.isEmpty() || w->objectName() == m_target)) {
                m_seen = true;
                // Reported once the paint in hand is done and its picture handed over.
                QTimer::singleShot(0, this, [this] { report(); });
            }
        }
        return false;
    }

private:
    void report() const {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long peakKiB = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
        char text[96];
        const int n = std::snprintf(text, sizeof text, "%lld %ld %ld\n", static_cast<long long>(now.tv_sec),
                                    now.tv_nsec, peakKiB);
        if (write(m_fd, text, static_cast<size_t>(n)) != n) _exit(3);
        _exit(0);
    }

    int m_fd;
    QString m_target;
    bool m_seen = false;
};

// Called as the application object is made (see Q_COREAPP_STARTUP_FUNCTION).
inline void installStartProbe(const QString& target) {
    const QByteArray fd = qgetenv("TAVO_START_PROBE_FD");
    if (fd.isEmpty()) return;
    qApp->installEventFilter(new StartProbe(fd.toInt(), target));
}

}  // namespace tavo::bench
