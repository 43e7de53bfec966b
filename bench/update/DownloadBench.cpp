// Fetches a 32 MB file over loopback with the chunked download (HEAD, then 20480-byte ranged
// GETs, each waited for in a local event loop) and, in the same run, with the floor: one
// plain GET of the whole file on a blocking socket, written to a file as it arrives. A small
// HTTP server in a process of its own serves both from memory, so the figures are the
// client's alone.
//
// Each side gets the best of three runs (alternating); printed: wall time, the downloading
// thread's CPU time and the peak memory each added, and the ratios. A wait that spun instead
// of sleeping would show as CPU time close to the wall time.
//
//   tavo_update_bench [runs]

#include "bench/support/ChildMeasure.h"
#include "client/protocol/ChunkDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace tavo;

namespace {

constexpr int kSize = 32 * 1024 * 1024;

// Serves one file: HEAD gives its length, GET the whole file or the asked range (206).
class FileServer : public QObject {
public:
    explicit FileServer(QByteArray data) : m_data(std::move(data)) {}
    void start() {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                // Header and body leave together, not held back for an acknowledgement.
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_port; }

private:
    void serve(QTcpSocket* s) {
        QByteArray& buf = m_pending[s];
        buf += s->readAll();
        for (qsizetype end = buf.indexOf("\r\n\r\n"); end >= 0; end = buf.indexOf("\r\n\r\n")) {
            const QByteArray head = buf.left(end);
            buf.remove(0, end + 4);
            const bool isHead = head.startsWith("HEAD ");
            static const QRegularExpression rx(QStringLiteral("\r\nRange: bytes=(\\d+)-(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
            const auto m = rx.match(QString::fromLatin1(head));
            QByteArray reply;
            QByteArray body;
            if (m.hasMatch() && !isHead) {
                const qint64 a = m.captured(1).toLongLong(),
                             b = qMin<qint64>(m.captured(2).toLongLong(), m_data.size() - 1);
                body = m_data.mid(a, b - a + 1);
                reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(a) + '-' +
                        QByteArray::number(b) + '/' + QByteArray::number(m_data.size()) + "\r\n";
            } else {
                if (!isHead) body = m_data;
                reply = "HTTP/1.1 200 OK\r\n";
            }
            reply += "Content-Type: application/octet-stream\r\nContent-Length: " +
                     QByteArray::number(isHead ? m_data.size() : body.size()) + "\r\n\r\n";
            s->write(reply);
            s->write(body);
        }
    }

    QByteArray m_data;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QByteArray fileData() {
    QByteArray data(kSize, '\0');
    for (int i = 0; i < kSize; ++i) data[i] = char((i * 31 + i / 4096) & 0xFF);
    return data;
}

// The server in a child process (forked before this process starts any thread); gives its
// port, 0 when it could not start.
quint16 startServer(pid_t& child) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    child = fork();
    if (child == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int argc = 1;
        char name[] = "file-server";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        FileServer server(fileData());
        server.start();
        const quint16 port = server.port();
        if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
        close(fds[1]);
        app.exec();
        _exit(0);
    }
    close(fds[1]);
    quint16 port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) port = 0;
    close(fds[0]);
    return port;
}

// The floor: GET on a blocking socket, the body written to the file as it arrives.
bool plainGet(quint16 port, const char* path, const std::string& file) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string request =
        std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ok = ok && send(sock, request.data(), request.size(), 0) == ssize_t(request.size());
    const int out = ok ? open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
    ok = ok && out >= 0;

    static char buf[1 << 16];
    std::string head;
    long long length = -1;
    long long body = 0;
    while (ok) {
        const ssize_t got = recv(sock, buf, sizeof buf, 0);
        if (got <= 0) break;
        const char* p = buf;
        std::size_t n = std::size_t(got);
        if (length < 0) {
            head.append(buf, n);
            const std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const std::size_t cl = head.find("Content-Length: ");
            if (head.compare(0, 12, "HTTP/1.1 200") != 0 || cl == std::string::npos || cl > end) {
                ok = false;
                break;
            }
            length = std::atoll(head.c_str() + cl + 16);
            const std::size_t already = head.size() - (end + 4);
            p = buf + (n - already);
            n = already;
        }
        ok = write(out, p, n) == ssize_t(n);
        body += (long long)n;
        if (body >= length) break;
    }
    if (out >= 0) close(out);
    close(sock);
    return ok && body == length;
}

struct Figure {
    double wallMs = 0, cpuMs = 0;
    long peakKiB = 0;
    bool ok = false;
};

template <typename Work>
Figure measureOnce(Work work) {
    Figure f;
    const double cpu0 = threadCpuMs();
    bench::beginMeasure();
    f.ok = work();
    const bench::Figures m = bench::endMeasure(0);
    f.cpuMs = threadCpuMs() - cpu0;
    f.wallMs = m.secs * 1e3;
    f.peakKiB = std::max(0L, m.peakKiB);
    return f;
}

// The fastest run's times, and the highest peak of all runs (a later run may reuse memory an
// earlier one freed).
void keepBest(Figure& best, const Figure& f, int run) {
    const long peak = run == 0 ? f.peakKiB : std::max(best.peakKiB, f.peakKiB);
    const bool ok = (run == 0 || best.ok) && f.ok;
    if (run == 0 || f.wallMs < best.wallMs) best = f;
    best.peakKiB = peak;
    best.ok = ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    pid_t serverPid = 0;
    const quint16 port = startServer(serverPid);
    if (port == 0) {
        std::fprintf(stderr, "the file server did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString url = QStringLiteral("http://127.0.0.1:%1/Live/big.bin").arg(port);
    QTemporaryDir dir;
    const QString chunkedFile = dir.filePath(QStringLiteral("c/big.bin"));
    const std::string plainFile = dir.filePath(QStringLiteral("plain.bin")).toStdString();

    Figure chunked, plain;
    for (int r = 0; r < runs; ++r) {
        QFile::remove(chunkedFile);
        keepBest(chunked, measureOnce([&] {
                     DownloadOptions o;
                     return DownFileByHTTP(url, dir.filePath(QStringLiteral("c")), QStringLiteral("big.bin"), 20480,
                                           true, o) &&
                            QFile(chunkedFile).size() == kSize;
                 }),
                 r);
        keepBest(plain, measureOnce([&] { return plainGet(port, "/Live/big.bin", plainFile); }), r);
    }

    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);

    std::printf("32 MB over loopback, best of %d\n", runs);
    std::printf("  chunked (20480-byte ranges, %d requests): %8.1f ms wall, %8.1f ms CPU, %6ld KiB peak  %s\n",
                (kSize + 20479) / 20480 + 1, chunked.wallMs, chunked.cpuMs, chunked.peakKiB,
                chunked.ok ? "ok" : "FAILED");
    std::printf("  one GET on a blocking socket (floor):     %8.1f ms wall, %8.1f ms CPU, %6ld KiB peak  %s\n",
                plain.wallMs, plain.cpuMs, plain.peakKiB, plain.ok ? "ok" : "FAILED");
    std::printf("  chunked / floor: %.2fx wall, %.2fx CPU; chunked CPU / wall: %.2f\n", chunked.wallMs / plain.wallMs,
                chunked.cpuMs / plain.cpuMs, chunked.cpuMs / chunked.wallMs);
    return chunked.ok && plain.ok ? 0 : 1;
}
