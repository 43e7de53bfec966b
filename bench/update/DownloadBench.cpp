// Fetches a 32 MB file over loopback with the chunked download (HEAD, then 20480-byte ranged
// GETs, each waited for in a local event loop) and, in the same run, with one plain GET of
// the whole file through the same network stack. A small HTTP server on its own thread
// serves both from memory, so the figures are the client's.
//
// Printed: wall time and the downloading thread's CPU time of each, and their ratios. A wait
// that spun instead of sleeping would show as CPU time close to the wall time.

#include "client/protocol/ChunkDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>

using namespace tavo;

namespace {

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

struct Figure {
    double wallMs = 0, cpuMs = 0;
    bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kSize = 32 * 1024 * 1024;
    QByteArray data(kSize, '\0');
    for (int i = 0; i < kSize; ++i) data[i] = char((i * 31 + i / 4096) & 0xFF);

    QThread serverThread;
    auto* server = new FileServer(data);
    server->moveToThread(&serverThread);
    serverThread.start();
    QMetaObject::invokeMethod(
        server, [server] { server->start(); }, Qt::BlockingQueuedConnection);
    const QString url = QStringLiteral("http://127.0.0.1:%1/Live/big.bin").arg(server->port());

    QTemporaryDir dir;
    QNetworkAccessManager net;

    Figure chunked;
    {
        DownloadOptions o;
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        chunked.ok = DownFileByHTTP(url, dir.filePath(QStringLiteral("c")), QStringLiteral("big.bin"), 20480, true, o);
        chunked.wallMs = double(t.nsecsElapsed()) / 1e6;
        chunked.cpuMs = threadCpuMs() - cpu0;
        chunked.ok = chunked.ok && QFile(dir.filePath(QStringLiteral("c/big.bin"))).size() == kSize;
    }

    Figure plain;
    {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        QNetworkReply* r = net.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QFile f(dir.filePath(QStringLiteral("plain.bin")));
        plain.ok = f.open(QIODevice::WriteOnly) && f.write(r->readAll()) == kSize;
        r->deleteLater();
        plain.wallMs = double(t.nsecsElapsed()) / 1e6;
        plain.cpuMs = threadCpuMs() - cpu0;
    }

    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    std::printf("32 MB over loopback\n");
    std::printf("  chunked (20480-byte ranges, %d requests): %8.1f ms wall, %8.1f ms CPU  %s\n",
                (kSize + 20479) / 20480 + 1, chunked.wallMs, chunked.cpuMs, chunked.ok ? "ok" : "FAILED");
    std::printf("  one plain GET (reference):                 %8.1f ms wall, %8.1f ms CPU  %s\n", plain.wallMs,
                plain.cpuMs, plain.ok ? "ok" : "FAILED");
    std::printf("  chunked / plain: %.2fx wall, %.2fx CPU; chunked CPU / wall: %.2f\n", chunked.wallMs / plain.wallMs,
                chunked.cpuMs / plain.cpuMs, chunked.cpuMs / chunked.wallMs);
    return chunked.ok && plain.ok ? 0 : 1;
}
