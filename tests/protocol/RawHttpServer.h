#pragma once

// A minimal HTTP listener on loopback for wire-level checks: it records each request as
// received (request line, headers, body) and answers with fixed bytes, never, or by
// closing the connection. It runs on the test's thread; the client's local event loop
// drives it while a request waits.

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tavo::test {

class RawHttpServer : public QObject {
public:
    enum class Mode { Answer, Silence, Close, Raw };

    RawHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    Mode mode = Mode::Answer;
    QByteArray status = "200 OK";
    QByteArray contentType = "text/html; charset=gb2312";
    QByteArray body = "ErrorCode=0";
    QByteArray raw;              // Mode::Raw: these bytes exactly, then the connection closes
    QList<QByteArray> requests;  // whole requests, head and body

    // The request line of the n-th request ("POST /x.asp? HTTP/1.1").
    QByteArray requestLine(int n) const { return requests.value(n).left(requests.value(n).indexOf("\r\n")); }

private:
    void onData(QTcpSocket* s) {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        qsizetype length = 0;
        for (const QByteArray& line : buf.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        if (buf.size() < headEnd + 4 + length) return;
        requests << buf.left(headEnd + 4 + length);
        buf.remove(0, headEnd + 4 + length);
        switch (mode) {
            case Mode::Silence:
                break;
            case Mode::Close:
                s->abort();
                break;
            case Mode::Raw:
                s->write(raw);
                s->disconnectFromHost();
                break;
            case Mode::Answer:
                s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                break;
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace tavo::test
