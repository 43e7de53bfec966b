/*
 * Reads the link ports from the environment, finds the service host in a base address, and screens
 * incoming datagrams so a socket takes only its service port's replies, logging the first stray.
 */
#include "client/protocol/UdpConfig.h"

#include "client/common/ErrLog.h"
#include "client/common/HandlerError.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUrl>

namespace tavo {

UdpConfig UdpConfig::fromEnvironment() {
    UdpConfig config;
    const QString ports = qEnvironmentVariable("TAVOSMS_UDP_PORTS");
    const QStringList parts = ports.split(QLatin1Char(','));
    // An unset or malformed variable, or anything but three comma-separated values, keeps all
    // three default ports.
    if (parts.size() != 3) return config;
    quint16 values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint v = parts[i].trimmed().toUInt(&ok);
        if (!ok || v == 0 || v > 65535) return config;  // a half-valid setting moves nothing
        values[i] = static_cast<quint16>(v);
    }
    config.batchPort = values[0];
    config.pollPort = values[1];
    config.sqlPort = values[2];
    return config;
}

QString UdpHostOf(const QString& serverUrl) {
    const QString base = serverUrl.trimmed();
    if (base.isEmpty()) return {};
    QUrl url(base);
    // A base such as "host:8080" parses with "host" as its scheme and no host, so it is read
    // again.
    if (url.host().isEmpty()) {
        // "host" or "host:port/path" without a scheme: read it as an http base.
        url = QUrl(QStringLiteral("http://") + base);
    }
    return url.host();
}

bool FromUdpService(const QNetworkDatagram& datagram, const QHostAddress& peer, quint16 port, bool& strayLogged,
                    const QString& object, const QString& procedure) {
    // A null peer, with no address resolved yet, matches nothing; TolerantConversion lets an IPv4
    // sender match the same address written as IPv4-mapped IPv6.
    if (!peer.isNull() && datagram.senderPort() == port &&
        peer.isEqual(datagram.senderAddress(), QHostAddress::TolerantConversion)) {
        return true;
    }
    if (!strayLogged) {
        // The flag is set before the line is written, so a flood of strays writes one line until
        // the caller clears it.
        strayLogged = true;
        WriteErrorLog(errorLogLine(object, procedure, kErrOther,
                                   QStringLiteral("a datagram from %1 port %2, not the service's %3 port %4, was "
                                                  "passed over")
                                       .arg(datagram.senderAddress().toString())
                                       .arg(datagram.senderPort())
                                       .arg(peer.toString())
                                       .arg(port)));
    }
    return false;
}

}  // namespace tavo
