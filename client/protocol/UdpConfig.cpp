#include "client/protocol/UdpConfig.h"

#include <QUrl>

namespace tavo {

UdpConfig UdpConfig::fromEnvironment() {
    UdpConfig config;
    const QString ports = qEnvironmentVariable("TAVOSMS_UDP_PORTS");
    const QStringList parts = ports.split(QLatin1Char(','));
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
    if (url.host().isEmpty()) {
        // "host" or "host:port/path" without a scheme: read it as an http base.
        url = QUrl(QStringLiteral("http://") + base);
    }
    return url.host();
}

}  // namespace tavo
