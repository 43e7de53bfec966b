#include "platform/sheets/XlsChild.h"

#include "platform/sheets/ProgressTicker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavo::sheets {

namespace {

const QString kReaderName = QStringLiteral("TavoXlsReader");
constexpr int kSocketRoom = 2 * 1024 * 1024;
constexpr std::size_t kReadBytes = 256 * 1024;

// Named by a program that runs outside the program folder.
QString& namedReader() {
    static QString named;
    return named;
}

bool isProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::function<void(int)>& endedHook() {
    static std::function<void(int)> hook;
    return hook;
}

// How a reaped child ended, for the detail of a damaged workbook.
QString endingOf(int status) {
    if (WIFSIGNALED(status)) return QStringLiteral("was ended by signal %1").arg(WTERMSIG(status));
    if (WIFEXITED(status)) return QStringLiteral("exited with %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

}  // namespace

QString xlsReaderProgram() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) {
        const QString beside = QFileInfo(self).dir().filePath(kReaderName);
        if (isProgram(beside)) return beside;
    }
    const QByteArray home = qgetenv("TAVOSMS_HOME");
    if (!home.isEmpty()) {
        const QString inHome = QDir(QFile::decodeName(home)).filePath(kReaderName);
        if (isProgram(inHome)) return inHome;
    }
    if (isProgram(namedReader())) return namedReader();
    return {};
}

void setXlsReaderProgram(const QString& path) {
    namedReader() = path;
}

void XlsChild::setEndedHook(std::function<void(int status)> hook) {
    endedHook() = std::move(hook);
}

bool XlsChild::start(int fd, const SheetLimits& limits, SheetStatus* status) {
    stop();
    const QString program = xlsReaderProgram();
    if (program.isEmpty()) {
        *status = {SheetError::NotInstalled,
                   QStringLiteral("the .xls reader program %1 is not beside the program").arg(kReaderName)};
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *status = {SheetError::Unreadable, QStringLiteral("cannot start the .xls reader: %1").arg(errno)};
        return false;
    }
    // Room for a good part of a sheet in the socket, so the reader rarely waits for this
    // process to be scheduled (on a busy machine each wait is a wait for a core).
    const int room = kSocketRoom;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    // Out of the way of the descriptors the child gets (0, 1 and 3), whatever numbers these had.
    const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    const int book = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(pair[1]);

    const QByteArray path = QFile::encodeName(program);
    std::vector<std::string> args = {path.toStdString(),
                                     "--read-xls",
                                     std::to_string(limits.maxRows),
                                     std::to_string(limits.maxColumns),
                                     std::to_string(limits.maxCellChars),
                                     std::to_string(limits.xlsReaderMemoryBytes),
                                     std::to_string(limits.xlsReaderCpuSeconds),
                                     std::to_string(limits.maxXlsGridCells)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 1);
    posix_spawn_file_actions_adddup2(&actions, book, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    // The child starts with the default handling of the signals its limits and a lost reader
    // socket raise, whatever this process does with them, and with none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXCPU);
    sigaddset(&defaults, SIGSEGV);
    sigaddset(&defaults, SIGABRT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc =
        childEnd >= 0 && book >= 0 ? posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ) : errno;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (childEnd >= 0) close(childEnd);
    if (book >= 0) close(book);
    if (rc != 0) {
        close(pair[0]);
        // A reader that is there but cannot be run is a broken installation as well.
        const bool broken = rc == ENOENT || rc == EACCES || rc == ENOEXEC || rc == ENOTDIR;
        *status = {broken ? SheetError::NotInstalled : SheetError::Unreadable,
                   QStringLiteral("cannot start the .xls reader %1: %2").arg(program).arg(rc)};
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    m_waitMs = limits.xlsReaderWaitMs;
    return true;
}

bool XlsChild::go() {
    return send(std::string(1, xlsstream::kGo));
}

bool XlsChild::send(const std::string& bytes) {
    std::size_t done = 0;
    while (m_pid > 0 && done < bytes.size()) {
        const ssize_t n = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stop();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return m_pid > 0;
}

bool XlsChild::damaged(const QString& why, SheetStatus* status) {
    *status = xlsDamaged(why);
    stop();
    return false;
}

bool XlsChild::await(xlsstream::Reader& reader, const ReadProgress& progress, SheetStatus* status) {
    using Clock = std::chrono::steady_clock;
    if (m_pid <= 0) return damaged(QStringLiteral("its reader is not running"), status);
    const auto wait = std::chrono::milliseconds(m_waitMs);
    // How long the child has been silent while listened to: only the time in poll() counts, so
    // a hook that takes long (a box, a second pick's file dialog) never ends a sound read.
    Clock::duration silent{};
    ProgressTicker ticker(progress);
    m_buffer.resize(kReadBytes);
    std::vector<char>& buffer = m_buffer;
    for (;;) {
        if (silent >= wait)
            return damaged(QStringLiteral("its reader gave no answer within %1 ms").arg(m_waitMs), status);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait - silent).count();
        int timeout = static_cast<int>(std::min<long long>(left, 1 << 30));
        if (progress.callback) timeout = std::min(timeout, std::max(1, progress.intervalMs));
        pollfd p{m_socket, POLLIN, 0};
        const auto before = Clock::now();
        const int ready = poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR) return damaged(QStringLiteral("its reader cannot be heard"), status);
        ssize_t n = -1;
        if (ready > 0) {
            n = read(m_socket, buffer.data(), buffer.size());
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return damaged(QStringLiteral("its reader cannot be heard"), status);
            if (n == 0) {
                // The reader closed its end: it ended (or is ending) before its answer was whole.
                reader.endOfStream();
                int how = 0;
                kill(m_pid, SIGKILL);
                while (waitpid(m_pid, &how, 0) < 0 && errno == EINTR) {
                }
                m_pid = -1;
                close(m_socket);
                m_socket = -1;
                *status = xlsDamaged(QStringLiteral("its reader ") + endingOf(how));
                if (endedHook()) endedHook()(how);
                return false;
            }
        }
        if (n > 0) {
            silent = Clock::duration::zero();
            const auto state = reader.feed(buffer.data(), static_cast<std::size_t>(n));
            if (state == xlsstream::Reader::State::Done) return true;
            if (state == xlsstream::Reader::State::Failed) {
                *status = reader.status();
                if (!reader.reportedFailure()) stop();  // damage: the stream is out of step
                return false;
            }
        } else {
            silent += Clock::now() - before;
        }
        if (!ticker.tick(reader.progress())) {
            stop();
            *status = {SheetError::Cancelled, sheetErrorName(SheetError::Cancelled)};
            return false;
        }
    }
}

void XlsChild::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int how = 0;
        while (waitpid(m_pid, &how, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        if (endedHook()) endedHook()(how);
    }
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
}

}  // namespace tavo::sheets
