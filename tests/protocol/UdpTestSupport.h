#pragma once

// Helpers of the UDP link tests: a scriptable stand-in for the service's UDP side that lives
// in the test process (so a test decides exactly when and what it answers), frame decoding,
// and waiting with the event loop running.

#include "client/common/Ansi.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <functional>

namespace tavo::test {

struct Frame {
    bool ok = false;
    quint8 head = 0;
    int total = 0;
    int number = 0;
    QByteArray data;
};

inline Frame decodeFrame(const QByteArray& f) {
    Frame r;
    if (f.size() < 9) return r;
    const auto u = [&](int i) { return int(quint8(f[i])); };
    r.head = quint8(f[0]);
    r.total = u(1) << 8 | u(2);
    r.number = u(3) << 8 | u(4);
    const int length = u(5) << 8 | u(6);
    if (f.size() != 9 + length) return r;
    r.data = f.mid(7, length);
    quint32 sum = 0;
    for (int i = 0; i < 7 + length; ++i) sum += quint8(f[i]);
    r.ok = quint8(f[7 + length]) == (sum & 0xFF) && quint8(f[8 + length]) == 0x16;
    return r;
}

// Runs the event loop until pred() holds or timeoutMs passed; returns pred().
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Runs the event loop for a while (to show that something does not happen).
inline void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The service's batch and poll ports on 127.0.0.1, plus a sender on 127.0.0.2 that plays
// someone else on the network and one on another port of 127.0.0.1 that plays someone on the
// service's own machine.
class FakeUdpService : public QObject {
public:
    struct In {
        QByteArray data;
        QHostAddress from;
        quint16 port = 0;
    };
    using Handler = std::function<void(const In&)>;

    FakeUdpService() {
        m_batch.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        m_poll.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        m_foreignReady = m_foreign.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        m_stray.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_batch, &QUdpSocket::readyRead, this, [this] { read(m_batch, batchIn, onBatch); });
        connect(&m_poll, &QUdpSocket::readyRead, this, [this] { read(m_poll, pollIn, onPoll); });
    }

    quint16 batchPort() const { return m_batch.localPort(); }
    quint16 pollPort() const { return m_poll.localPort(); }
    bool foreignReady() const { return m_foreignReady; }

    void replyBatch(const In& to, const QString& text) { m_batch.writeDatagram(toAnsi(text), to.from, to.port); }
    void replyPoll(const In& to, const QString& text) { m_poll.writeDatagram(toAnsi(text), to.from, to.port); }
    void fromForeign(const In& to, const QString& text) { m_foreign.writeDatagram(toAnsi(text), to.from, to.port); }
    // From the service's address, but a port the link does not send to.
    void fromStrayPort(const In& to, const QString& text) { m_stray.writeDatagram(toAnsi(text), to.from, to.port); }
    // From the service's other port: the poll port to the batch socket and back.
    void fromBatchPort(const In& to, const QString& text) { m_batch.writeDatagram(toAnsi(text), to.from, to.port); }
    void fromPollPort(const In& to, const QString& text) { m_poll.writeDatagram(toAnsi(text), to.from, to.port); }

    QList<Frame> frames() const {
        QList<Frame> r;
        for (const In& in : batchIn) r.append(decodeFrame(in.data));
        return r;
    }
    int headFrames() const {
        int n = 0;
        for (const Frame& f : frames()) n += f.number == 0 ? 1 : 0;
        return n;
    }
    QList<int> packetNumbers() const {
        QList<int> r;
        for (const Frame& f : frames())
            if (f.number > 0) r.append(f.number);
        return r;
    }

    QList<In> batchIn;
    QList<In> pollIn;
    Handler onBatch;
    Handler onPoll;

private:
    static void read(QUdpSocket& s, QList<In>& log, const Handler& handler) {
        while (s.hasPendingDatagrams()) {
            const QNetworkDatagram d = s.receiveDatagram();
            const In in{d.data(), d.senderAddress(), quint16(d.senderPort())};
            log.append(in);
            if (handler) handler(in);
        }
    }

    QUdpSocket m_batch;
    QUdpSocket m_poll;
    QUdpSocket m_foreign;
    QUdpSocket m_stray;
    bool m_foreignReady = false;
};

}  // namespace tavo::test
