// The synchronous fetcher and the service client's transports on a raw loopback socket.

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "tests/protocol/RawHttpServer.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::RawHttpServer;

// A port that was just open and is now closed: connections to it are refused.
quint16 closedPort() {
    // Port 0 lets the system choose a free port; once closed, nothing listens there.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Returns the trimmed value of the first header whose name matches without regard to case.
// Splitting on '\n' leaves a trailing '\r', which trimmed() removes.
QByteArray header(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':')) return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Three transports are checked: a GET with D= in its query, a POST with an empty body and a gb2312
// content type, and a form POST with D= in its body.
TEST(HttpSyncTest, TheThreeServiceTransportsOnTheWire) {
    RawHttpServer server;
    ResetSession();
    gServerUrl = server.base();
    HttpSync inet;
    clsAccess acc;

    // In Answer mode the server replies ErrorCode=0, so each call returns 0.
    EXPECT_EQ(acc.GetSMSStock(inet, QStringLiteral("S1")), 0);
    EXPECT_EQ(acc.SendSMS(inet, QStringLiteral("S1"), QStringLiteral("13800138000"), QStringLiteral("x")), 0);
    EXPECT_EQ(acc.SendMessSMS(inet, QStringLiteral("S1"), QStringLiteral("x"), QStringLiteral("13800138000")), 0);
    ASSERT_EQ(server.requests.size(), 3);

    EXPECT_TRUE(server.requestLine(0).startsWith("GET /TavoSMSJM/GetSMSStock.asp?D=")) << server.requestLine(0).data();
    EXPECT_TRUE(server.requestLine(1).startsWith("POST /TavoSMSJM/SendSMS.asp?D=")) << server.requestLine(1).data();
    EXPECT_EQ(header(server.requests[1], "Content-Type"), "text/html;charset=gb2312");
    EXPECT_EQ(header(server.requests[1], "Content-Length"), "0");
    // The form post keeps the "?" that ends its URL, and carries the request in its body.
    EXPECT_EQ(server.requestLine(2), "POST /TavoSMSJM/SendMessSMS.asp? HTTP/1.1");
    EXPECT_EQ(header(server.requests[2], "Content-Type"), "application/x-www-form-urlencoded");
    const QByteArray body = server.requests[2].mid(server.requests[2].indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(body.startsWith("D=")) << body.data();
    // The payload after "D=" has no lower-case letters.
    EXPECT_EQ(body.mid(2), body.mid(2).toUpper());
    ResetSession();
}

// The server records each request but never answers, so the 300 ms limit ends both the GET and the
// POST as time-outs.
TEST(HttpSyncTest, ASilentServerEndsAtTheTimeOut) {
    RawHttpServer server;
    server.mode = RawHttpServer::Mode::Silence;
    HttpSync fetcher;
    fetcher.setTimeoutMs(300);
    const HttpReply r = fetcher.get(QUrl(server.base() + QStringLiteral("/x.asp?D=00")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    const HttpReply p = fetcher.post(QUrl(server.base() + QStringLiteral("/x.asp?")), "text/plain", "D=00");
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.timedOut);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST(HttpSyncTest, RefusedConnectionsClosedConnectionsAndBadUrlsGiveNoReply) {
    HttpSync fetcher;
    fetcher.setTimeoutMs(5000);
    const quint16 port = closedPort();
    HttpReply r = fetcher.get(QUrl(QStringLiteral("http://127.0.0.1:%1/a.asp?D=SECRET").arg(port)));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.timedOut);
    // The error text must not repeat the URL's query.
    EXPECT_FALSE(r.error.contains(QStringLiteral("SECRET")));

    RawHttpServer server;
    server.mode = RawHttpServer::Mode::Close;
    r = fetcher.get(QUrl(server.base() + QStringLiteral("/a.asp")));
    EXPECT_FALSE(r.ok);

    // An empty URL, a non-HTTP scheme, a missing host and a file URL all fail.
    for (const char* url : {"", "ftp://127.0.0.1/x", "http:///nohost", "file:///etc/passwd"})
        EXPECT_FALSE(fetcher.get(QUrl(QString::fromLatin1(url))).ok) << url;
}

// ok reflects that the reply was read, not that the status was good.
TEST(HttpSyncTest, AnErrorStatusStillDeliversItsBody) {
    RawHttpServer server;
    server.status = "500 Internal Server Error";
    server.body = "<html><body>Server Error</body></html>";
    HttpSync fetcher;
    const HttpReply r = fetcher.get(QUrl(server.base() + QStringLiteral("/a.asp")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, server.body);
}

// Setting 0 restores the 60000 ms default rather than meaning no limit.
TEST(HttpSyncTest, TheDefaultTimeOutIsSixtySecondsAndCanBeSetPerFetcher) {
    EXPECT_EQ(HttpSync().timeoutMs(), 60000);
    HttpSync fetcher;
    fetcher.setTimeoutMs(1234);
    EXPECT_EQ(fetcher.timeoutMs(), 1234);
    fetcher.setTimeoutMs(0);
    EXPECT_EQ(fetcher.timeoutMs(), 60000);
}

}  // namespace
}  // namespace tavo
