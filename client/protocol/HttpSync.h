#pragma once

// The synchronous URL fetcher of the service client.
//
// A request waits in a turn of the event loop (WorkScope: window events keep running, the
// input of windows held by work stays dropped) until the reply has arrived or the time-out
// has passed, so no wait is unbounded; start() waits for nothing. Each request goes on the
// wire once, on a connection of its own (HttpOnce.h): a connection closed before the reply
// is that request's failure, never a reason to send it again. HTTPS requests trust
// the system's CAs plus our own certificate authority (see CerCheck.h); TLS errors are
// never ignored. The HTTP status is reported but callers of the service pages do not
// look at it: an error page is read like any reply.

#include "client/protocol/HttpOnce.h"
#include "client/protocol/XmlRowset.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace tavo {

// The transport seam: the service client talks through this interface, so tests can put
// a scripted fetcher in its place.
class IUrlFetcher {
public:
    using ReplyHandler = std::function<void(const HttpReply&)>;
    // Takes a reply's body a piece at a time as it comes; false: it wants no more.
    using BodySink = HttpReplyParser::BodySink;

    virtual ~IUrlFetcher() = default;
    virtual HttpReply get(const QUrl& url) = 0;
    // A POST with a Content-Type header and a body (possibly empty).
    virtual HttpReply post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) = 0;
    // Starts a GET (empty contentType and body) or a POST without waiting: done runs once,
    // later, from the event loop, with the reply or the failure; never once context is gone.
    // For work that must not turn the event loop while it waits (the timers' requests). This
    // default answers through the waiting calls above and hands the reply on from the loop.
    virtual void start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                       const QByteArray& body, ReplyHandler done);

    // As get (empty contentType and body) or post, the reply's body going to sink as it comes
    // instead of being held whole: the reply's own body is not to be read. For a long page
    // read as it arrives. This default takes the whole reply and hands its body on in pieces.
    virtual HttpReply fetchInto(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                const QByteArray& body, const BodySink& sink);
    // As start, the body going to sink as it comes (from the event loop, before done). This
    // default hands the body of start's reply on in pieces just before done.
    virtual void startInto(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                           const QByteArray& body, BodySink sink, ReplyHandler done);
};

class HttpSync final : public IUrlFetcher {
public:
    // The time-out of a request when none is set: 60 s.
    static constexpr int kDefaultTimeoutMs = 60000;

    HttpSync();
    ~HttpSync() override;
    HttpSync(const HttpSync&) = delete;
    HttpSync& operator=(const HttpSync&) = delete;

    // Time-out of every request of this fetcher, in milliseconds (> 0).
    void setTimeoutMs(int ms);
    int timeoutMs() const { return m_timeoutMs; }

    HttpReply get(const QUrl& url) override;
    HttpReply post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) override;
    HttpReply head(const QUrl& url);
    // A POST whose reply is a rowset: the body goes to rows as it comes, so the page is never
    // held whole beside its rows; rows is finished when the reply is complete. The reply's
    // body holds a short reply only (one that says why it is no rowset).
    HttpReply postRows(const QUrl& url, const QByteArray& contentType, const QByteArray& body, XmlRowsetReader& rows);
    // Nothing waits: the exchange runs from the event loop and done follows its end.
    void start(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
               const QByteArray& body, ReplyHandler done) override;
    // The body never held whole: each piece goes to sink as the socket gives it.
    HttpReply fetchInto(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body, const BodySink& sink) override;
    void startInto(QObject* context, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                   const QByteArray& body, BodySink sink, ReplyHandler done) override;

private:
    // One exchange waited for; with a sink, the body goes to it as it comes (a body no longer
    // than keep is kept as well), without one it is kept whole.
    HttpReply run(const QByteArray& method, const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                  BodySink sink = {}, qsizetype keep = 0);

    int m_timeoutMs;
};

// A URL fit for a log line: scheme, host, port and path; no user info, query or fragment
// (the sealed request travels in the query).
QString UrlForLog(const QUrl& url);

}  // namespace tavo
