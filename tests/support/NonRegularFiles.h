#pragma once

// Files that are no regular file, made at test time: a FIFO that no one writes to (a reader
// that opens it waits for a writer for ever) and a link, named as the windows expect, to a
// device that never ends. A guard keeps a faulty reader from hanging the test: after a while
// it opens the FIFO's writing end (which succeeds only while a reader has it open), so the
// reader goes on and the test can tell that it waited.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tavo::test {

class FifoWithoutWriter {
public:
    explicit FifoWithoutWriter(const QString& path) : m_path(QFile::encodeName(path)) {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made) m_guard = std::thread([this] { guard(); });
    }
    ~FifoWithoutWriter() {
        m_stop = true;
        if (m_guard.joinable()) m_guard.join();
        ::unlink(m_path.constData());
    }
    FifoWithoutWriter(const FifoWithoutWriter&) = delete;
    FifoWithoutWriter& operator=(const FifoWithoutWriter&) = delete;

    bool made() const { return m_made; }
    // Whether a reader held the FIFO open long enough for the guard to release it.
    bool readerWaited() const { return m_released; }

private:
    void guard() {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(50));
            if (steady_clock::now() - start < seconds(3)) continue;
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::thread m_guard;
};

// A symbolic link at `path` to /dev/zero: a name like a user's file, a device behind it.
inline bool linkToDevZero(const QString& path) {
    return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
}

}  // namespace tavo::test
