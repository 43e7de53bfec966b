// The service transport on the wire: each request is written once on a connection of its
// own, and every way a reply can be framed (length, chunks, the end of the connection) is
// read whole or not at all.
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpOnce.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/xHttpKeyWord.h"
#include "tests/protocol/RawHttpServer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace tavo {
namespace {

using test::RawHttpServer;

// The server aborts each connection as soon as a whole request has arrived, so the reply is
// missing rather than late. One recorded request after the GET and two after the POST show that
// neither was written again on a fresh connection.
TEST(HttpOnceTest, AConnectionClosedBeforeTheReplyIsAFailureAndTheRequestIsNotSentAgain) {
    RawHttpServer server;
    server.mode = RawHttpServer::Mode::Close;
    HttpSync fetcher;
    fetcher.setTimeoutMs(5000);
    const HttpReply get = fetcher.get(QUrl(server.base() + QStringLiteral("/a.asp?D=00")));
    EXPECT_FALSE(get.ok);
    // A dropped connection is not reported as a time-out, so callers can tell it apart from a
    // silent server.
    EXPECT_FALSE(get.timedOut);
    EXPECT_EQ(server.requests.size(), 1);
    const HttpReply post = fetcher.post(QUrl(server.base() + QStringLiteral("/b.asp?")), "text/plain", "D=00");
    EXPECT_FALSE(post.ok);
    EXPECT_EQ(server.requests.size(), 2);
    // Nothing is kept alive, so no later request can land on a connection the server dropped.
    EXPECT_TRUE(server.requests[0].contains("\r\nConnection: close\r\n"));
}

// Each case scripts the exact bytes the server writes before it closes. The ok and body fields say
// what the reply reader must make of them, and every failing case expects an empty body, so a
// partly read body is never handed back.
TEST(HttpOnceTest, ReplyFraming) {
    struct Case {
        const char* name;
        QByteArray raw;
        bool ok;
        QByteArray body;
    };
    // "2;x=1" carries a chunk extension that must be skipped. The HTTP/1.0 case has neither a
    // length nor chunks, so the close ends it. The 100 Continue head is passed over. A 500 status
    // with a whole body is still ok, because ok means the reply was read whole, not that its
    // status was good.
    const Case cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, "hello"},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n", true,
         "abcde"},
        {"chunks with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\nT: 1\r\n\r\n",
         true, "z"},
        {"until the connection ends", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nErrorCode=0", true,
         "ErrorCode=0"},
        {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true,
         "ok"},
        {"error status with a body", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad", true, "bad"},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", false, ""},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Len", false, ""},
        {"not HTTP", "ErrorCode=0\r\n\r\n", false, ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", false, ""},
    };
    for (const Case& c : cases) {
        // A fresh server per case keeps the request count to this case's single request.
        RawHttpServer server;
        server.mode = RawHttpServer::Mode::Raw;
        server.raw = c.raw;
        HttpSync fetcher;
        fetcher.setTimeoutMs(5000);
        const HttpReply r = fetcher.get(QUrl(server.base() + QStringLiteral("/x.asp")));
        // The error text is printed beside the case name so a failure shows which framing broke
        // and why.
        EXPECT_EQ(r.ok, c.ok) << c.name << " " << r.error.toStdString();
        EXPECT_EQ(r.body, c.body) << c.name;
        EXPECT_FALSE(r.timedOut) << c.name;
        // A reply that cannot be read must not cause the request to be written a second time.
        EXPECT_EQ(server.requests.size(), 1) << c.name;
    }
}

// A service page's reply is bounded: a body past the bound fails the request however it is
// framed, one at the bound is taken, and a file's transfer takes more.
TEST(HttpOnceTest, ABodyPastThePageBoundFailsTheRequest) {
    // The page bound is the limit HttpOnce starts with. The file case below shows that
    // HttpReplyParser::kMaxBody is larger, since the same oversize body passes under it.
    constexpr qint64 kBound = HttpReplyParser::kMaxPageBody;
    const auto byLength = [](qint64 n) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(n) + "\r\n\r\n" + QByteArray(n, 'x');
    };
    // The body is split into two chunks whose sizes are written in hex. For example, n = 1001
    // gives chunks of 500 (1f4) and 501 (1f5), so only the running total crosses a bound, never a
    // single chunk.
    const auto byChunks = [](qint64 n) {
        const qint64 half = n / 2;
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(half, 16) + "\r\n" +
               QByteArray(half, 'x') + "\r\n" + QByteArray::number(n - half, 16) + "\r\n" + QByteArray(n - half, 'x') +
               "\r\n0\r\n\r\n";
    };
    // HTTP/1.0 with no length header, so only the close marks where the body ends.
    const auto byClose = [](qint64 n) { return "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(n, 'x'); };
    struct Case {
        const char* name;
        QByteArray raw;
        qint64 maxBody;  // 0: the page bound HttpOnce starts with
        bool ok;
    };
    // One byte past the bound fails in each framing, and exactly the bound passes. Raising the
    // bound to kMaxBody lets the same over-page body through. A set bound of 1000 rejects 1001
    // bytes even though neither of its chunks is past 1000.
    const Case cases[] = {
        {"length past the bound", byLength(kBound + 1), 0, false},
        {"chunks past the bound", byChunks(kBound + 1), 0, false},
        {"until the end past the bound", byClose(kBound + 1), 0, false},
        {"length at the bound", byLength(kBound), 0, true},
        {"until the end at the bound", byClose(kBound), 0, true},
        {"a file past the page bound", byClose(kBound + 1), HttpReplyParser::kMaxBody, true},
        {"a set bound", byChunks(1001), 1000, false},
    };
    for (const Case& c : cases) {
        RawHttpServer server;
        server.mode = RawHttpServer::Mode::Raw;
        server.raw = c.raw;
        // HttpOnce is driven directly rather than through HttpSync because setMaxBody belongs to
        // it; completion is awaited through its finished signal.
        HttpOnce exchange;
        QEventLoop loop;
        QObject::connect(&exchange, &HttpOnce::finished, &loop, &QEventLoop::quit);
        // A maxBody of zero leaves the page bound in place.
        if (c.maxBody > 0) exchange.setMaxBody(c.maxBody);
        exchange.start("GET", QUrl(server.base() + QStringLiteral("/x.asp")), {}, {}, 20000);
        // finished may already have been emitted during start. A quit() that runs before exec()
        // does not stop the loop, so exec() is entered only while the exchange is still open.
        if (!exchange.isFinished()) loop.exec();
        const HttpReply& r = exchange.reply();
        EXPECT_EQ(r.ok, c.ok) << c.name << " " << r.error.toStdString();
        EXPECT_FALSE(r.timedOut) << c.name;
        if (c.ok) {
            // The expected size is the raw bytes minus the head and its four-byte blank line. For
            // byLength(kBound), that is exactly kBound.
            EXPECT_EQ(r.body.size(), c.raw.size() - c.raw.indexOf("\r\n\r\n") - 4) << c.name;
        } else {
            // An oversize body is dropped whole and reported with this exact error text, whatever
            // the framing.
            EXPECT_EQ(r.error, QStringLiteral("reply too large")) << c.name;
            EXPECT_TRUE(r.body.isEmpty()) << c.name;
        }
    }
}

// The service client reads a reply past the bound as no reply at all (9099), the keyword
// check as an empty text, whatever the body would have said.
TEST(HttpOnceTest, APageReplyPastTheBoundIsAFailedRequest) {
    RawHttpServer server;
    server.mode = RawHttpServer::Mode::Raw;
    ResetSession();
    // Pointing gServerUrl at the test server sends the service client there. ResetSession before
    // and after keeps session state from reaching other tests.
    gServerUrl = server.base();
    // A real reply text is padded with spaces to kMaxPageBody + 1 bytes. For example, the 14 bytes
    // of "ErrorCode=4601" are followed by kMaxPageBody − 13 spaces, so only the size is wrong
    // while the start reads as a real answer.
    const auto codeThenBlanks = [](const char* code) {
        const QByteArray head = code;
        return head + QByteArray(HttpReplyParser::kMaxPageBody + 1 - head.size(), ' ');
    };
    // The body is framed by Content-Length.
    const auto reply = [](const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    HttpSync fetcher;
    fetcher.setTimeoutMs(20000);
    clsAccess access(&fetcher);

    server.raw = reply(codeThenBlanks("ErrorCode=4601"));
    // The body opens with an error code, yet the oversize reply reads as a failed request, and no
    // record is set.
    EXPECT_EQ(access.GetAccounts(fetcher, QStringLiteral("A1")), clsAccess::kFailed);
    EXPECT_EQ(access.mrecRev, nullptr);
    server.raw = reply(codeThenBlanks("ErrorCode=0|Stock=12"));
    EXPECT_EQ(access.GetSMSStock(fetcher, QStringLiteral("A1")), clsAccess::kFailed);
    // Stock stays 0 instead of taking the 12 written at the start of the oversize body.
    EXPECT_EQ(access.Stock, 0);
    // Within the bound the same replies read as they say.
    server.raw = reply("ErrorCode=0|Stock=12");
    // The same text within the bound reads as written, which shows the earlier failure came from
    // the size alone.
    EXPECT_EQ(access.GetSMSStock(fetcher, QStringLiteral("A1")), clsAccess::kOk);
    EXPECT_EQ(access.Stock, 12);

    server.raw = reply(codeThenBlanks("OK:0:70:67:10000"));
    // The keyword check answers asynchronously, through RevStateFinish.
    xHttpKeyWord keyword;
    QStringList texts;
    QObject::connect(&keyword, &xHttpKeyWord::RevStateFinish, [&](const QString& t) { texts << t; });
    // The return value only says the request was started; the text arrives later through the
    // signal.
    ASSERT_TRUE(
        keyword.chkHttpKeyWord(server.base() + QStringLiteral("/TavoSMSJM/CheckKeyWord.asp?"), QStringLiteral("D=00")));
    // Events are pumped in 5 ms slices for up to 20 s, until the signal delivers a text.
    QElapsedTimer waited;
    waited.start();
    while (texts.isEmpty() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Exactly one signal arrives, and it carries an empty text.
    EXPECT_EQ(texts, QStringList{QString()});
    ResetSession();
}

// The keyword check's reply is decoded as its pieces come: a refusal or an acceptance arrives
// whole whatever its chunks cut (through its two-byte characters too); a reply of another form
// arrives as its beginning only, which tells it apart as the whole would (its first field), so
// a long page is not kept; part of a reply is no reply.
TEST(HttpOnceTest, TheKeywordReplyIsReadAsItsPiecesCome) {
    RawHttpServer server;
    server.mode = RawHttpServer::Mode::Raw;
    // The body is cut into chunks of the given size, with a shorter last chunk. For example, 10
    // bytes in chunks of 3 give sizes 3, 3, 3 and 1.
    const auto chunked = [](const QByteArray& body, qsizetype chunk) {
        QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            const QByteArray part = body.mid(at, chunk);
            out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    // Runs one keyword request against the scripted bytes and expects exactly one signal. It
    // returns the reported text, or an empty string if nothing arrives within 20 s.
    const auto check = [&server](const QByteArray& raw) {
        server.raw = raw;
        xHttpKeyWord keyword;
        QStringList texts;
        QObject::connect(&keyword, &xHttpKeyWord::RevStateFinish, [&](const QString& t) { texts << t; });
        EXPECT_TRUE(keyword.chkHttpKeyWord(server.base() + QStringLiteral("/TavoSMSJM/CheckKeyWord.asp?"),
                                           QStringLiteral("D=00")));
        QElapsedTimer waited;
        waited.start();
        while (texts.isEmpty() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(texts.size(), 1);
        return texts.value(0);
    };

    // 20000 fields of non-ASCII text make the encoded refusal larger than three 64 KiB blocks, as
    // the assertion checks. A reader that kept only its first block would be caught.
    QString refusal = QStringLiteral("NO");
    for (int i = 0; i < 20000; ++i) refusal += QStringLiteral(":违禁词%1").arg(i);
    const QByteArray refusalBytes = toAnsi(refusal);
    ASSERT_GT(refusalBytes.size(), 3 * 64 * 1024);
    // Chunks of 7, 4096 and 100000 bytes cut the encoded text at different offsets, so some cuts
    // fall inside a multi-byte character.
    for (const qsizetype chunk : {qsizetype(7), qsizetype(4096), qsizetype(100000)}) {
        SCOPED_TRACE(chunk);
        EXPECT_TRUE(check(chunked(refusalBytes, chunk)) == refusal);
    }
    // An acceptance cut into 3-byte chunks must also arrive whole.
    EXPECT_EQ(check(chunked("OK:0:70:67:10000", 3)), QStringLiteral("OK:0:70:67:10000"));

    // The body is a reply of another form; firstField is the first colon-separated field of the
    // whole decoded body.
    struct Other {
        const char* what;
        QByteArray body;
        QString firstField;
    };
    // A page with a non-ASCII title, padded with 400000 bytes so it is far past 64 KiB.
    const QByteArray page = "<html><head><title>" + toAnsi(QStringLiteral("服务器错误")) + "</title></head>" +
                            QByteArray(400000, 'x') + "</html>";
    // The page has no colon, so its first field is the whole page. The second case opens with an
    // empty field. "OKAY" starts like an acceptance but is not followed by a colon.
    const QList<Other> others = {
        {"an error page", page, fromAnsi(page).section(QLatin1Char(':'), 0, 0)},
        {"an empty first field", ":" + page, QString()},
        {"OK without its colon", "OKAY" + page, fromAnsi("OKAY" + page).section(QLatin1Char(':'), 0, 0)},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.what);
        const QString text = check(chunked(o.body, 1000));
        // The reported text is a beginning of the decoded body, not an altered one.
        EXPECT_TRUE(fromAnsi(o.body).startsWith(text));
        EXPECT_GE(text.size(), 3);
        // It is at least 3 characters and under 64 K, so the long page itself is never kept.
        EXPECT_LT(text.size(), 64 * 1024);
        // The first field is empty exactly when the whole body's first field is empty, so the
        // beginning tells the reply apart as the whole would.
        EXPECT_EQ(text.section(QLatin1Char(':'), 0, 0).isEmpty(), o.firstField.isEmpty());
        // No other form can read as an acceptance.
        EXPECT_NE(text.section(QLatin1Char(':'), 0, 0), QStringLiteral("OK"));
    }
    EXPECT_EQ(check("HTTP/1.1 200 OK\r\n\r\nNO"), QStringLiteral("NO"));  // ended by the connection, whole

    // Cut off before its end: nothing.
    EXPECT_EQ(check("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n" + refusalBytes.left(200000)), QString());
}

// A 404 whose reply is read whole is ok, and the header is found by its lower-case name although
// it is sent as "Content-Type".
TEST(HttpOnceTest, StatusReasonAndHeadersAreKept) {
    RawHttpServer server;
    server.status = "404 Not Found";
    server.contentType = "text/html";
    server.body = "<html></html>";
    HttpSync fetcher;
    const HttpReply r = fetcher.get(QUrl(server.base() + QStringLiteral("/Live/none")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_EQ(r.header("content-type"), "text/html");
}

// Request bytes are built without any connection.
TEST(HttpOnceTest, RequestBytes) {
    struct Case {
        const char* method;
        const char* url;
        QByteArray contentType;
        QByteArray body;
        QByteArray firstLines;  // request line and Host
        // Whether a Content-Length header is expected.
        bool length;
    };
    // The GET keeps its port in Host and its query in the path. The https URL on 443 leaves the
    // default port out of Host. The HEAD with no path requests "/".
    const Case cases[] = {
        {"GET",
         "http://h.example:8080/T/Login.asp?D=0A1B",
         {},
         {},
         "GET /T/Login.asp?D=0A1B HTTP/1.1\r\nHost: h.example:8080\r\n",
         false},
        {"POST", "http://h.example/T/SendSMS.asp?", "application/x-www-form-urlencoded", "D=00",
         "POST /T/SendSMS.asp? HTTP/1.1\r\nHost: h.example\r\n", true},
        {"POST",
         "https://h.example:443/x",
         "text/html;charset=gb2312",
         {},
         "POST /x HTTP/1.1\r\nHost: h.example\r\n",
         true},
        {"HEAD", "http://h.example", {}, {}, "HEAD / HTTP/1.1\r\nHost: h.example\r\n", false},
    };
    for (const Case& c : cases) {
        const QByteArray bytes =
            HttpOnce::requestBytes(c.method, QUrl(QString::fromLatin1(c.url)), c.contentType, c.body);
        EXPECT_TRUE(bytes.startsWith(c.firstLines)) << bytes.constData();
        // GET and HEAD carry no Content-Length, and POST always does, even with an empty body
        // (Content-Length: 0).
        EXPECT_EQ(bytes.contains("\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n"), c.length)
            << bytes.constData();
        if (!c.contentType.isEmpty()) {
            EXPECT_TRUE(bytes.contains("\r\nContent-Type: " + c.contentType + "\r\n"));
        }
        // The head ends with a blank line and the body follows it unchanged.
        EXPECT_TRUE(bytes.endsWith("\r\n\r\n" + c.body));
    }

    // A caller's own headers replace the usual ones, in its order; one with a line end in it
    // is left out rather than let it start another header.
    const QByteArray own = HttpOnce::requestBytes("GET", QUrl(QStringLiteral("http://h.example/Live/f")), {}, {},
                                                  {{"Referer", "http://h.example"},
                                                   {"Range", "bytes=0-9"},
                                                   {"X-Bad", "a\r\nInjected: 1"},
                                                   {"Pragma", "no-cache"}});
    // Host and Connection: close still come first. The caller's headers follow in the order given,
    // X-Bad is absent, and a GET gets no length header.
    EXPECT_EQ(own, QByteArray("GET /Live/f HTTP/1.1\r\nHost: h.example\r\nConnection: close\r\n"
                              "Referer: http://h.example\r\nRange: bytes=0-9\r\nPragma: no-cache\r\n\r\n"));
}

}  // namespace
}  // namespace tavo
