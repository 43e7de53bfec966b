/*
 * Carries out each request through one HttpOnce exchange. get, post, head, postRows and fetchInto
 * wait for it in run. start and startInto leave it running under a context object and pass the
 * reply to a handler from the event loop. The IUrlFetcher defaults build the streaming and
 * non-waiting forms from a subclass's waiting get and post, feeding a held body to a sink in 128
 * KiB pieces.
 */
#include "client/protocol/HttpSync.h"

#include "client/common/WorkScope.h"

#include <QPointer>
#include <QTimer>

namespace tavo {

HttpSync::HttpSync() : m_timeoutMs(kDefaultTimeoutMs) {}

HttpSync::~HttpSync() = default;

void HttpSync::setTimeoutMs(int ms) {
    // A zero or negative value falls back to the 60 s default rather than switching the deadline
    // off.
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
                        const QByteArray& body, BodySink sink, qsizetype keep) {
    // Wait in a local loop so the window keeps painting and its timers keep running; the
    // exchange's own deadline bounds the whole request, not just a silent stretch of it.
    HttpOnce exchange;
    exchange.setBodySink(std::move(sink), keep);
    exchange.start(method, url, contentType, body, m_timeoutMs);
    WorkScope wait(nullptr);
    // The wait itself has no limit (-1): it ends on finished() or when isFinished() already holds,
    // relying on the exchange's timeoutMs deadline to end it.
    wait.waitFor(
        &exchange, &HttpOnce::finished, [&] { return exchange.isFinished(); }, -1);
    return exchange.reply();
}

HttpReply HttpSync::postRows(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                             XmlRowsetReader& rows) {
    // Rowset pages over 64 KiB reach rows only; a shorter body, such as a page saying why there is
    // no rowset, is also kept in the reply.
    constexpr qsizetype kShortReply = 64 * 1024;
    const HttpReply reply = run(
        "POST", url, contentType, body, [&rows](const char* data, qsizetype size) { return rows.feed(data, size); },
        kShortReply);
    // rows is finished only after a complete reply; after a failure it is left part-fed and the
    // caller sees ok false.
    if (reply.ok) rows.finish();
    return reply;
}

HttpReply HttpSync::fetchInto(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                              const QByteArray& body, const BodySink& sink) {
    return run(method, url, contentType, body, sink);
}

void HttpSync::startInto(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                         const QByteArray& body, BodySink sink, ReplyHandler done) {
    // Parented to context, and context is the connection's receiver, so done never runs once
    // context is destroyed.
    auto* exchange = new HttpOnce(context);
    // With a sink and keep 0 the reply's body stays empty; the empty sink passed by start keeps it
    // whole instead.
    exchange->setBodySink(std::move(sink), 0);
    QObject::connect(exchange, &HttpOnce::finished, context, [exchange, done = std::move(done)] {
        // The reply is copied before deleteLater, which removes the exchange on a later loop turn
        // rather than inside its own signal.
        const HttpReply reply = exchange->reply();
        exchange->deleteLater();
        done(reply);
    });
    exchange->start(method, url, contentType, body, m_timeoutMs);
}

void HttpSync::start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                     const QByteArray& body, ReplyHandler done) {
    // No sink: the body is kept whole in the reply.
    startInto(context, method, url, contentType, body, {}, std::move(done));
}

void IUrlFetcher::start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body, ReplyHandler done) {
    HttpReply reply = method == "GET" ? get(url) : post(url, contentType, body);
    // The reply is fetched while waiting; done is then deferred by a zero-time single shot on
    // context, so it still runs later and is dropped if context is gone.
    QTimer::singleShot(0, context, [reply = std::move(reply), done = std::move(done)] { done(reply); });
}

namespace {

// A whole body handed to a sink in pieces, as a socket would give it.
void feedWhole(const QByteArray& bytes, const IUrlFetcher::BodySink& sink) {
    constexpr qsizetype kPiece = 128 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece)
        if (!sink(bytes.constData() + at, qMin(kPiece, bytes.size() - at))) return;
}

}  // namespace

HttpReply IUrlFetcher::fetchInto(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                 const QByteArray& body, const BodySink& sink) {
    HttpReply reply = method == "GET" ? get(url) : post(url, contentType, body);
    if (reply.ok) feedWhole(reply.body, sink);
    return reply;
}

void IUrlFetcher::startInto(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                            const QByteArray& body, BodySink sink, ReplyHandler done) {
    start(context, method, url, contentType, body,
          [sink = std::move(sink), done = std::move(done)](const HttpReply& reply) {
              if (reply.ok) feedWhole(reply.body, sink);
              done(reply);
          });
}

QString UrlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace tavo
