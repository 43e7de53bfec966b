#include "client/protocol/HttpSync.h"

#include <QEventLoop>

namespace tavo {
namespace {}  // namespace

HttpSync::HttpSync() : m_timeoutMs(kDefaultTimeoutMs) {}

HttpSync::~HttpSync() = default;

void HttpSync::setTimeoutMs(int ms) {
    m_timeoutMs = ms > 0 ? ms : kDefaultTimeoutMs;
}

HttpReply HttpSync::get(const QUrl& url) {
    return run("GET", url, {}, {});
}

HttpReply HttpSync::post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) {
    return run("POST", url, contentType, body);
}

HttpReply HttpSync::head(const QUrl& url) {
    return run("HEAD", url, {}, {});
}

HttpReply HttpSync::run(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body) {
    // Wait in a local loop so the window keeps painting and its timers keep running; the
    // exchange's own deadline bounds the whole request, not just a silent stretch of it.
    HttpOnce exchange;
    QEventLoop loop;
    QObject::connect(&exchange, &HttpOnce::finished, &loop, &QEventLoop::quit);
    exchange.start(method, url, contentType, body, m_timeoutMs);
    if (!exchange.isFinished()) loop.exec(m_holdUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return exchange.reply();
}

QString UrlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace tavo
