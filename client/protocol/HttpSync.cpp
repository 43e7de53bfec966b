#include "client/protocol/HttpSync.h"

#include "client/protocol/CerCheck.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tavo {
namespace {

enum Op { OpGet, OpPost, OpHead };

// A network-layer failure (refused, reset, host not found, time-out, TLS): no complete
// reply. Errors that come with an HTTP status (404, 500, ...) still deliver a reply.
bool isTransportError(QNetworkReply::NetworkError e) {
    const int code = static_cast<int>(e);
    return code >= 1 && code < 200;
}

}  // namespace

HttpSync::HttpSync(QNetworkAccessManager* nam) : m_nam(nam), m_timeoutMs(kDefaultTimeoutMs) {
    if (!m_nam) {
        m_ownNam = std::make_unique<QNetworkAccessManager>();
        m_nam = m_ownNam.get();
    }
}

HttpSync::~HttpSync() = default;

void HttpSync::setTimeoutMs(int ms) {
    m_timeoutMs = ms > 0 ? ms : kDefaultTimeoutMs;
}

HttpReply HttpSync::get(const QUrl& url) {
    return run(OpGet, url, {}, {});
}

HttpReply HttpSync::post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) {
    return run(OpPost, url, contentType, body);
}

HttpReply HttpSync::head(const QUrl& url) {
    return run(OpHead, url, {}, {});
}

HttpReply HttpSync::run(int op, const QUrl& url, const QByteArray& contentType, const QByteArray& body) {
    HttpReply result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        result.error = QStringLiteral("invalid URL");
        return result;
    }

    QNetworkRequest request(url);
    if (scheme == u"https") request.setSslConfiguration(ServiceSslConfiguration());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!contentType.isEmpty()) request.setRawHeader("Content-Type", contentType);

    QNetworkReply* reply = nullptr;
    switch (op) {
        case OpPost:
            reply = m_nam->post(request, body);
            break;
        case OpHead:
            reply = m_nam->head(request);
            break;
        default:
            reply = m_nam->get(request);
            break;
    }
    if (!reply) {
        result.error = QStringLiteral("request not started");
        return result;
    }

    // Wait in a local loop so the window keeps painting and its timers keep running; the
    // deadline bounds the whole request, not just a silent stretch of it.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (!reply->isFinished()) {
        deadline.start(m_timeoutMs);
        loop.exec();
    }
    deadline.stop();

    if (timedOut && !reply->isFinished()) {
        reply->abort();
        result.timedOut = true;
        result.error = QStringLiteral("no reply within %1 ms").arg(m_timeoutMs);
        delete reply;  // finished or aborted, and no longer emitting: safe to delete now
        return result;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) result.status = status.toInt();
    if (status.isValid() && !isTransportError(reply->error())) {
        result.ok = true;
        result.body = reply->readAll();
    } else {
        result.error = reply->errorString();
        // The error text may name the URL; keep its query (the sealed request) out of it.
        if (url.hasQuery()) {
            for (const QString& q : {url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded)}) {
                if (!q.isEmpty()) result.error.replace(q, QStringLiteral("..."));
            }
        }
    }
    delete reply;  // finished or aborted, and no longer emitting: safe to delete now
    return result;
}

QString UrlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace tavo
