#include "client/protocol/HttpOnce.h"

#include "client/protocol/CerCheck.h"
#include "client/protocol/HttpReplyParser.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

namespace tavo {
namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;
// With a sink, each piece is read by it before the loop turns again: a smaller piece.
constexpr qint64 kSinkReadBufferBytes = 128 * 1024;

bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

}  // namespace

HttpOnce::HttpOnce(QObject* parent) : QObject(parent) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_reply.timedOut = true;
        fail(QStringLiteral("no reply within %1 ms").arg(m_deadline.interval()));
    });
}

HttpOnce::~HttpOnce() {
    abort();
}

QByteArray HttpOnce::requestBytes(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                  const QByteArray& body, const HeaderList& headers) {
    // Path and query exactly as given: a URL that ends in "?" keeps it.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.at(0) != '/') target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int port = url.port(-1);
    if (port != -1 && port != (tls ? 443 : 80)) host += ':' + QByteArray::number(port);

    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    if (headers.isEmpty()) {
        out += "Accept: */*\r\nUser-Agent: Mozilla/5.0\r\n";
        if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
    }
    for (const auto& [name, value] : headers) {
        // A line end inside a header would start another header or the body: such a header is left out.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) continue;
        out += name + ": " + value + "\r\n";
    }
    if (method == "POST" || method == "PUT" || !body.isEmpty()) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

void HttpOnce::start(const QByteArray& method, const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                     int timeoutMs, const HeaderList& headers) {
    abort();
    m_reply = HttpReply();
    m_parser = std::make_unique<HttpReplyParser>(method == "HEAD", m_maxBody);
    if (m_sink) m_parser->setBodySink(m_sink, m_keep);
    m_done = false;

    if (!isHttpUrl(url)) {
        // Reported from the event loop like every other outcome.
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("invalid URL")); });
        return;
    }
    m_request = requestBytes(method, url, contentType, body, headers);
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url.port(tls ? 443 : 80));

    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(ServiceSslConfiguration());
        ssl->setPeerVerifyName(url.host());
        // Certificate errors end the handshake: nothing here ignores them.
        connect(ssl, &QSslSocket::encrypted, this, &HttpOnce::onConnected);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &HttpOnce::onConnected);
    }
    m_socket = socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    // The socket holds no more than this much unread: the parser sees the body as it comes
    // and stops a reply past its bound before the rest is taken off the network.
    socket->setReadBufferSize(m_sink ? kSinkReadBufferBytes : kReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &HttpOnce::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &HttpOnce::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpOnce::onSocketError);

    m_deadline.start(timeoutMs > 0 ? timeoutMs : 60000);
    if (tls) {
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
    } else {
        socket->connectToHost(url.host(), port);
    }
}

void HttpOnce::abort() {
    m_deadline.stop();
    if (m_socket) {
        QTcpSocket* s = m_socket;
        m_socket = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void HttpOnce::onConnected() {
    if (!m_socket) return;
    // Written once. Whatever happens to the connection from here on, it is not written again.
    m_socket->write(m_request);
}

void HttpOnce::onReadyRead() {
    if (!m_socket || m_done) return;
    m_parser->feed(m_socket->readAll());
    take();
}

void HttpOnce::onDisconnected() {
    if (m_done) return;
    if (m_socket) m_parser->feed(m_socket->readAll());
    m_parser->finish();
    take();
}

void HttpOnce::onSocketError() {
    if (m_done || !m_socket) return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    fail(m_socket->errorString());
}

void HttpOnce::take() {
    const HttpReplyParser::State state = m_parser->state();
    if (state == HttpReplyParser::State::NeedMore) return;
    const bool timedOut = m_reply.timedOut;
    m_reply = m_parser->reply();
    m_reply.timedOut = timedOut;
    if (state == HttpReplyParser::State::Complete)
        complete();
    else
        fail(m_reply.error);
}

void HttpOnce::fail(const QString& error) {
    if (m_done) return;
    m_reply.ok = false;
    m_reply.body.clear();  // part of a reply is no reply
    m_reply.error = error;
    finish();
}

void HttpOnce::complete() {
    if (m_done) return;
    m_reply.ok = true;
    finish();
}

void HttpOnce::finish() {
    m_done = true;
    abort();
    emit finished();
}

}  // namespace tavo
