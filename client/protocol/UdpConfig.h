#pragma once

// Ports and timings of the two UDP links in one place, so tests can shorten every wait.

#include <QString>
#include <QtGlobal>

class QHostAddress;
class QNetworkDatagram;

namespace tavo {

struct UdpConfig {
    // Service ports: batch frames and replies, state polls, SQL statements.
    quint16 batchPort = 6008;
    quint16 pollPort = 6006;
    quint16 sqlPort = 6007;

    // Batch announce: a head frame at once and on every tick until a batch id arrives;
    // the batch is given up on the tick after announceCount head frames.
    int announceIntervalMs = 3000;
    int announceCount = 4;

    // State polls after the batch was accepted: one per tick for pollCount ticks; the tick
    // after that gives up.
    int pollIntervalMs = 5000;
    int pollCount = 41;

    // The pause before every packet (the service is not to be flooded).
    int packetGapMs = 20;

    // Defaults with the ports of TAVOSMS_UDP_PORTS=<batch>,<poll>,<sql> when it is set and
    // well formed.
    static UdpConfig fromEnvironment();
};

// The UDP host of the service: the host part of the base address (any scheme, with or
// without a port or a path); a bare "host" or "host:port" is taken as a host too.
QString UdpHostOf(const QString& serverUrl);

// Whether a datagram comes from the service: from peer, the address a link's socket sends to,
// and from port, the one it sends to there (anyone on the network can reach the socket, the
// service's other ports too). The first one that does not is written to the error log as
// object's procedure; strayLogged remembers it (cleared for each batch or statement).
bool FromUdpService(const QNetworkDatagram& datagram, const QHostAddress& peer, quint16 port, bool& strayLogged,
                    const QString& object, const QString& procedure);

}  // namespace tavo
