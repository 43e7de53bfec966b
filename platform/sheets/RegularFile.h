#pragma once

// Opening a file a user picked, for reading, only when it is a regular file. A FIFO with no
// writer would make an open wait for ever, a device such as /dev/zero never ends, a folder
// reads as nothing: each is refused at once. The check is made on the very descriptor that is
// then read, and that descriptor is opened without waiting, so the path cannot be swapped for
// one of them between the check and the read.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo::sheets {

// A read-only descriptor of `path` (close it), or -1 with *error (English, for logs) when it
// cannot be opened or is not a regular file.
inline int openRegularFd(const QString& path, QString* error) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    // A path that is plainly no regular file is not opened at all (opening a device may do
    // something); the descriptor's own check below is the one that counts.
    if (::stat(local.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    // A regular file never makes a read wait; the flag goes all the same, as readers expect.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The same into *file, which then owns the descriptor.
inline bool openRegularFile(const QString& path, QFile* file, QString* error) {
    const int fd = openRegularFd(path, error);
    if (fd < 0) return false;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = file->errorString();
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace tavo::sheets
