#include "client/protocol/xHttpDState.h"

#include "client/protocol/XmlRowset.h"
#include "client/protocol/xHttp.h"
#include "client/shell/common/Ansi.h"
#include "platform/store/Recordset.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tavo {

xHttpDState::xHttpDState(QObject* parent) : QObject(parent), m_net(new QNetworkAccessManager(this)) {}

xHttpDState::~xHttpDState() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool xHttpDState::DownHttpState(const QString& ServerURL, const QString& PostSql) {
    if (ServerURL.isEmpty() || PostSql.isEmpty()) return false;
    const QUrl url(ServerURL);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        WriteHelperLog(QStringLiteral("KWT-xHttpDState-DownHttpState:5\tInvalid URL"));
        return false;
    }
    if (m_reply) {  // one request at a time: an unfinished one is dropped without an event
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    QNetworkRequest request = HelperRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_reply = m_net->post(request, toAnsi(PostSql));
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply == m_reply) DealRevData();
    });
    return true;
}

void xHttpDState::DealRevData() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) return;
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        emit RevStateFinish(std::make_shared<Recordset>(), false);
        return;
    }
    QString error;
    std::optional<Recordset> rows = ReadXmlRowset(body, &error);
    if (!rows) {
        // Not a rowset (an error page, say): no event; the caller's own timer ends its wait.
        WriteHelperLog(QStringLiteral("XmlHttp-xHttpDState-DealRevData:13\t") + error);
        return;
    }
    emit RevStateFinish(std::make_shared<Recordset>(std::move(*rows)), true);
}

}  // namespace tavo
