/*
 * Probes whether a service answers its reachability page, and supplies the two service hosts to
 * probe. The time-out overload builds its own HttpSync and delegates to the fetcher overload. That
 * overload POSTs an empty form to "<base>/index.asp" and accepts only a body that is exactly the
 * marker.
 */
#include "client/protocol/CheckServer.h"

#include "client/common/Ansi.h"
#include "client/protocol/HttpSync.h"

#include <QUrl>

namespace tavo {

bool CheckServer(const QString& baseAddress, int timeoutMs) {
    try {
        HttpSync fetcher;
        fetcher.setTimeoutMs(timeoutMs);
        return CheckServer(baseAddress, fetcher);
    } catch (...) {
        return false;
    }
}

bool CheckServer(const QString& baseAddress, IUrlFetcher& fetcher) {
    try {
        // baseAddress is joined as given, so a trailing "/" would produce "//index.asp".
        const QUrl url(baseAddress + QStringLiteral("/index.asp"));
        if (!url.isValid()) return false;
        const HttpReply reply = fetcher.post(url, QByteArrayLiteral("application/x-www-form-urlencoded"), {});
        return reply.ok && fromAnsi(reply.body) == QLatin1String(kProbeMarker);
    } catch (...) {
        return false;
    }
}

QStringList DefaultServiceHosts() {
    QStringList hosts;
    const QString env = qEnvironmentVariable("TAVOSMS_HOSTS");
    // Empty and blank items are dropped, so "a, ,b" gives a and b.
    for (const QString& part : env.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString host = part.trimmed();
        if (!host.isEmpty()) hosts << host;
    }
    if (hosts.isEmpty()) return {QString::fromLatin1(kDefaultServiceHost1), QString::fromLatin1(kDefaultServiceHost2)};
    // One host given: it serves as both, so a test never falls back to a real host.
    if (hosts.size() == 1) hosts << hosts.front();
    // Hosts beyond the second are ignored.
    return hosts.mid(0, 2);
}

}  // namespace tavo
