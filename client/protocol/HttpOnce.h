#pragma once

// One HTTP/1.1 request on a connection of its own, sent exactly once.
//
// Requests to the service act: they send messages and move quota. A general-purpose HTTP
// stack sends a request again by itself when the server closes the connection before
// answering, so a send could go out twice. This transport never does: it opens a new
// connection for every request, asks the server to close it afterwards ("Connection:
// close"), writes the request once, and a connection that ends without a complete reply is
// that request's failure. Nothing is reused, so a stale kept-alive connection can never
// swallow a request either.
//
// TLS uses the service's configuration (our own CA besides the system's); certificate
// errors are never ignored. Redirects are not followed: a 3xx reply is the reply.

#include "client/protocol/HttpReplyParser.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace tavo {

class HttpOnce : public QObject {
    Q_OBJECT
public:
    explicit HttpOnce(QObject* parent = nullptr);
    ~HttpOnce() override;

    // Starts the request; finished() follows once, later, from the event loop (also for a
    // URL that cannot be used). A method of "HEAD" expects no body. A POST always carries a
    // Content-Length, also for an empty body. timeoutMs bounds the whole exchange. headers,
    // when given, are sent in their order after Host and Connection in place of the usual
    // Accept, User-Agent and Content-Type lines (a download names its own).
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;
    void start(const QByteArray& method, const QUrl& url, const QByteArray& contentType, const QByteArray& body,
               int timeoutMs, const HeaderList& headers = {});

    // The longest body taken (a service page's unless set): a reply whose body passes it is
    // failed as soon as that shows, and no more of it is read. Set before start().
    void setMaxBody(qint64 bytes) { m_maxBody = bytes; }
    // The body goes to sink as it comes, read by it a small piece at a time from the event
    // loop (HttpReplyParser::setBodySink); a body no longer than keep is kept as well. Set
    // before start().
    void setBodySink(HttpReplyParser::BodySink sink, qsizetype keep) {
        m_sink = std::move(sink);
        m_keep = keep;
    }

    // Ends the exchange at once without finished().
    void abort();

    bool isFinished() const { return m_done; }
    const HttpReply& reply() const { return m_reply; }

    // The bytes of the request as they go on the wire (for tests of the wire form).
    static QByteArray requestBytes(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                   const QByteArray& body, const HeaderList& headers = {});

signals:
    void finished();

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void take();
    void fail(const QString& error);
    void complete();
    void finish();

    QPointer<QTcpSocket> m_socket;
    QTimer m_deadline;
    QByteArray m_request;
    std::unique_ptr<HttpReplyParser> m_parser;
    HttpReply m_reply;
    qint64 m_maxBody = HttpReplyParser::kMaxPageBody;
    HttpReplyParser::BodySink m_sink;
    qsizetype m_keep = 0;
    bool m_done = false;
};

}  // namespace tavo
