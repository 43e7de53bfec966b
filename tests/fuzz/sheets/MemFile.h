#pragma once

// An input held in memory but reachable by path (/proc/self/fd/N), for readers that take a
// file name: no file is written per input, and one descriptor serves the whole run.

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace tavo::fuzz {

class MemFile {
public:
    MemFile() : m_fd(memfd_create("fuzz-input", MFD_CLOEXEC)) {}
    ~MemFile() {
        if (m_fd >= 0) close(m_fd);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the contents; false when the memory file could not be made or written.
    bool set(const std::uint8_t* data, std::size_t size) {
        if (m_fd < 0 || ftruncate(m_fd, 0) != 0) return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd;
};

}  // namespace tavo::fuzz
