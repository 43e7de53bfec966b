/*
 * Loads one page at a time through its own network manager: load aborts and detaches any running
 * reply before starting the next, and finished ignores replies that are no longer current. The
 * body is decoded by the charset in the Content-Type header or, failing that, a GB charset named
 * in its first 1024 bytes, and is emitted with the final address.
 */
#include "client/accounts/BillPageLoader.h"

#include "client/common/Ansi.h"
#include "client/protocol/CerCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tavo {

BillPageLoader::BillPageLoader(QObject* parent) : QObject(parent), m_nam(new QNetworkAccessManager(this)) {
    // NoLessSafeRedirectPolicy follows redirects except from https to http, so reply->url() in
    // finished is the address reached after redirects.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

BillPageLoader::~BillPageLoader() = default;

QString BillPageLoader::decodePage(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    // The text after 'charset=' up to any ';' is the name: 'text/html; charset=GB2312; x' gives
    // 'gb2312'.
    QByteArray charset = at >= 0 ? type.mid(at + 8).trimmed() : QByteArray();
    if (const qsizetype end = charset.indexOf(';'); end >= 0) charset.truncate(end);
    charset = charset.trimmed();
    if (charset.isEmpty()) {
        // Pages that name no character set in the header may name it in a meta tag.
        const QByteArray head = body.left(1024).toLower();
        // Only a GB name in a meta tag is recognised, and it is taken as gbk; any other meta
        // charset leaves the name empty.
        if (head.contains("charset=gb") || head.contains("charset=\"gb")) charset = "gbk";
    }
    // Any name starting with gb, such as gb2312, gbk or gb18030, goes through fromAnsi; every
    // other name, or none, is read as UTF-8.
    if (charset.startsWith("gb")) return fromAnsi(body);
    return QString::fromUtf8(body);
}

void BillPageLoader::load(const QUrl& url) {
    if (m_current) {
        QNetworkReply* old = m_current;
        m_current = nullptr;
        // m_current is cleared and the reply disconnected before the abort, so the finished signal
        // the abort raises never reaches finished.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkRequest request(url);
    // Only https requests get the service's SSL configuration.
    if (url.scheme() == QLatin1String("https")) request.setSslConfiguration(ServiceSslConfiguration());
    QNetworkReply* reply = m_nam->get(request);
    m_current = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void BillPageLoader::finished(QNetworkReply* reply) {
    reply->deleteLater();
    // Every reply is scheduled for deletion, but only the current one is reported.
    if (reply != m_current) return;
    m_current = nullptr;
    const QByteArray body = reply->readAll();
    QString html;
    // The error page is used only when nothing arrived; an error reply that has a body is shown as
    // that body.
    if (reply->error() != QNetworkReply::NoError && body.isEmpty())
        html = QStringLiteral("<html><body><p>%1</p></body></html>").arg(reply->errorString().toHtmlEscaped());
    else
        html = decodePage(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    emit loaded(reply->url(), html);
}

}  // namespace tavo
