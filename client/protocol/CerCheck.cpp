/*
 * Builds the two certificate-check URLs, gathers the extra CA certificates that the service's TLS
 * requests trust, and runs the check itself. CerCheck fetches the plain page first and the secure
 * page only after that, both through the same fetcher, and each page must contain both marker
 * texts. OwnCaCertificates reads the installed copy and an optional file named by TAVOSMS_CAFILE.
 * ServiceSslConfiguration adds those certificates to the default configuration.
 */
#include "client/protocol/CerCheck.h"

#include "client/common/Ansi.h"
#include "client/protocol/HttpSync.h"
#include "platform/core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tavo {
namespace {

// The check host pair: TAVOSMS_CERTHOST="<host:httpport>,<host:httpsport>" or the built-in.
QPair<QString, QString> certHosts() {
    // The whole value is trimmed here and each half is trimmed again below, so "a:80 , b:443"
    // gives "a:80" and "b:443".
    const QString env = qEnvironmentVariable("TAVOSMS_CERTHOST").trimmed();
    if (!env.isEmpty()) {
        const QStringList parts = env.split(QLatin1Char(','));
        // Both halves must be present and non-empty. One part, three parts or a blank half all
        // fall back to the built-in pair, so the override is never half-applied.
        if (parts.size() == 2 && !parts[0].trimmed().isEmpty() && !parts[1].trimmed().isEmpty())
            return {parts[0].trimmed(), parts[1].trimmed()};
    }
    return {QString::fromLatin1(kCertCheckHttpHost), QString::fromLatin1(kCertCheckHttpsHost)};
}

// An empty path (the variable is unset) or a file that cannot be opened gives an empty list, so a
// missing file adds nothing instead of failing.
QList<QSslCertificate> readCertificates(const QString& path) {
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    // PEM is tried first. The same bytes are read as DER only when PEM yields no certificate.
    QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
    if (certs.isEmpty()) certs = QSslCertificate::fromData(data, QSsl::Der);
    return certs;
}

// A check page read as text: it is GBK like everything the service writes.
std::optional<QString> fetchPage(IUrlFetcher& fetcher, const QString& url) {
    // Only reply.ok is checked. The body of an ok reply is then decoded with fromAnsi.
    const HttpReply reply = fetcher.get(QUrl(url));
    if (!reply.ok) return std::nullopt;
    return fromAnsi(reply.body);
}

}  // namespace

QString CertCheckHttpUrl() {
    return QStringLiteral("http://") + certHosts().first + QLatin1String(kCertCheckPath) +
           QLatin1String(kCertCheckHttpPage);
}

QString CertCheckHttpsUrl() {
    return QStringLiteral("https://") + certHosts().second + QLatin1String(kCertCheckPath) +
           QLatin1String(kCertCheckHttpsPage);
}

QString InstalledCaPath() {
    return QDir(AppPaths::configFolder()).filePath(QLatin1String(kCaCertFileName));
}

QList<QSslCertificate> OwnCaCertificates() {
    QList<QSslCertificate> certs = readCertificates(InstalledCaPath());
    // The installed copy comes first and the TAVOSMS_CAFILE certificates are appended after it.
    // Duplicates are kept.
    certs += readCertificates(qEnvironmentVariable("TAVOSMS_CAFILE"));
    return certs;
}

QSslConfiguration ServiceSslConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> own = OwnCaCertificates();
    // With no own certificate, the default configuration is returned unchanged.
    if (!own.isEmpty()) config.addCaCertificates(own);
    return config;
}

bool HasCertMarkers(const QString& text) {
    // Both markers must appear, in any order and position, with exact case.
    return text.contains(kCertMarkerSystem, Qt::CaseSensitive) && text.contains(kCertMarkerPage, Qt::CaseSensitive);
}

bool CerCheck(IUrlFetcher& fetcher) {
    // The try turns anything thrown by the fetcher or the decoding into false.
    try {
        const auto plain = fetchPage(fetcher, CertCheckHttpUrl());
        // Returning here means no HTTPS request is made once the plain page has failed.
        if (!plain || !HasCertMarkers(*plain)) return false;
        const auto secure = fetchPage(fetcher, CertCheckHttpsUrl());
        return secure && HasCertMarkers(*secure);
    } catch (...) {
        return false;
    }
}

}  // namespace tavo
