#include "client/protocol/HttpSync.h"

#include "client/common/WorkScope.h"

#include <QPointer>
#include <QTimer>

namespace tavo {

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
    exchange.start(method, url, contentType, body, m_timeoutMs);
    WorkScope wait(nullptr);
    wait.waitFor(
        &exchange, &HttpOnce::finished, [&] { return exchange.isFinished(); }, -1);
    return exchange.reply();
}

HttpReply HttpSync::postRows(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                            XmlRowsetReader& rows) {
    constexpr qsizetype kShortReply = 64 * 1024;
    HttpOnce exchange;
    exchange.setBodySink([&rows](const char* data, qsizetype size) { return rows.feed(data, size); }, kShortReply);
    exchange.start("POST", url, contentType, body, m_timeoutMs);
    WorkScope wait(nullptr);
    wait.waitFor(
        &exchange, &HttpOnce::finished, [&] { return exchange.isFinished(); }, -1);
    if (exchange.reply().ok) rows.finish();
    return exchange.reply();
}

void HttpSync::start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                     const QByteArray& body, ReplyHandler done) {
    auto* exchange = new HttpOnce(context);
    QObject::connect(exchange, &HttpOnce::finished, context, [exchange, done = std::move(done)] {
        const HttpReply reply = exchange->reply();
        exchange->deleteLater();
        done(reply);
    });
    exchange->start(method, url, contentType, body, m_timeoutMs);
}

void IUrlFetcher::start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body, ReplyHandler done) {
    HttpReply reply = method == "GET" ? get(url) : post(url, contentType, body);
    QTimer::singleShot(0, context, [reply = std::move(reply), done = std::move(done)] { done(reply); });
}

QString UrlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace tavo
