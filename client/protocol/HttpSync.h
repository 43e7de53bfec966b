#pragma once

// The synchronous URL fetcher of the service client.
//
// A request waits in a local QEventLoop (window events keep running) until the reply
// has arrived or the time-out has passed, so no wait is unbounded. Each request goes on the
// wire once, on a connection of its own (HttpOnce.h): a connection closed before the reply
// is that request's failure, never a reason to send it again. HTTPS requests trust
// the system's CAs plus our own certificate authority (see CerCheck.h); TLS errors are
// never ignored. The HTTP status is reported but callers of the service pages do not
// look at it: an error page is read like any reply.

#include "client/protocol/HttpOnce.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tavo {

// The transport seam: the service client talks through this interface, so tests can put
// a scripted fetcher in its place.
class IUrlFetcher {
public:
    virtual ~IUrlFetcher() = default;
    virtual HttpReply get(const QUrl& url) = 0;
    // A POST with a Content-Type header and a body (possibly empty).
    virtual HttpReply post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) = 0;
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
    // Whether the user's input waits until a request has ended (painting and timers go on).
    // For work that holds rows read from the store across its requests (the timers' sends):
    // a restore or a clear let in meanwhile would replace them under it. Off by default.
    void setHoldUserInput(bool hold) { m_holdUserInput = hold; }

    HttpReply get(const QUrl& url) override;
    HttpReply post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) override;
    HttpReply head(const QUrl& url);

private:
    HttpReply run(const QByteArray& method, const QUrl& url, const QByteArray& contentType, const QByteArray& body);

    int m_timeoutMs;
    bool m_holdUserInput = false;
};

// A URL fit for a log line: scheme, host, port and path; no user info, query or fragment
// (the sealed request travels in the query).
QString UrlForLog(const QUrl& url);

}  // namespace tavo
