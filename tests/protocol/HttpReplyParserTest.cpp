// The reply reader takes the bytes as they come: however the connection cuts them (here at
// every place, and a byte at a time), a reply reads as it does in one piece.
#include "client/protocol/HttpReplyParser.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct Outcome {
    HttpReplyParser::State state;
    QByteArray body;
    QString error;
    bool operator==(const Outcome&) const = default;
};

Outcome readIn(const QList<QByteArray>& pieces, bool closeAfter, qint64 maxBody = HttpReplyParser::kMaxBody) {
    HttpReplyParser parser(false, maxBody);
    for (const QByteArray& p : pieces) parser.feed(p);
    if (closeAfter) parser.finish();
    return {parser.state(), parser.reply().body, parser.reply().error};
}

TEST(HttpReplyParserTest, AReplyCutAnywhereReadsAsInOnePiece) {
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray raw;
        HttpReplyParser::State whole;  // after the connection ends
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloXX", HttpReplyParser::State::Complete},
        {"chunks", chunked + "3\r\nabc\r\n2;x=1\r\nde\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n",
         HttpReplyParser::State::Complete},
        {"trailer", chunked + "1\r\nz\r\n0\r\nT: 1\r\nU: 2\r\n\r\n", HttpReplyParser::State::Complete},
        {"no closing line", chunked + "1\r\nz\r\n0\r\n", HttpReplyParser::State::Complete},
        {"data runs past its size", chunked + "3\r\nabcd\r\n0\r\n\r\n", HttpReplyParser::State::Failed},
        {"a bad size", chunked + "3x\r\nabc\r\n0\r\n\r\n", HttpReplyParser::State::Failed},
        {"a bare line feed", chunked + "3\nabc\r\n0\r\n\r\n", HttpReplyParser::State::Failed},
        {"cut short", chunked + "5\r\nab", HttpReplyParser::State::Failed},
        {"until the end", "HTTP/1.0 200 OK\r\n\r\nErrorCode=0", HttpReplyParser::State::Complete},
        {"interim first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         HttpReplyParser::State::Complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = readIn({c.raw}, true);
        EXPECT_EQ(whole.state, c.whole) << whole.error.toStdString();
        for (qsizetype cut = 0; cut <= c.raw.size(); ++cut)
            EXPECT_EQ(readIn({c.raw.left(cut), c.raw.mid(cut)}, true), whole) << "cut at " << cut;
        QList<QByteArray> bytes;
        for (const char b : c.raw) bytes << QByteArray(1, b);
        EXPECT_EQ(readIn(bytes, true), whole);
    }
}

// The framing costs nothing but its bytes: a body of one-byte chunks is the body, bounded like
// any other, and a chunk's size line cannot grow without end.
TEST(HttpReplyParserTest, ChunksOfAnySizeGiveTheBodyWithinItsBound) {
    QByteArray body;
    QByteArray raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 200000; ++i) {
        const char c = char('a' + i % 26);
        body += c;
        raw += "1\r\n";
        raw += c;
        raw += "\r\n";
    }
    raw += "0\r\n\r\n";
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < raw.size(); at += 65536) pieces << raw.mid(at, 65536);
    const Outcome read = readIn(pieces, false);
    EXPECT_EQ(read.state, HttpReplyParser::State::Complete);
    EXPECT_EQ(read.body, body);

    const Outcome over = readIn(pieces, false, body.size() - 1);
    EXPECT_EQ(over.state, HttpReplyParser::State::Failed);
    EXPECT_EQ(over.error, QStringLiteral("reply too large"));
    EXPECT_TRUE(over.body.isEmpty());

    const QByteArray endless =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(HttpReplyParser::kMaxHead + 1, '0');
    EXPECT_EQ(readIn({endless}, false).state, HttpReplyParser::State::Failed);
}

// With a sink the body goes to it as it comes, whatever the framing; the reply keeps a short
// body as well, never a long one, and the bound holds as without.
TEST(HttpReplyParserTest, ASinkTakesTheBodyAndTheReplyKeepsAShortOne) {
    const QByteArray longBody(100000, 'x');
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray raw;
        QByteArray body;  // what the sink takes
        bool kept;
    } cases[] = {
        {"short, length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "abc", true},
        {"short, chunks", chunked + "2\r\nab\r\n1\r\nc\r\n0\r\n\r\n", "abc", true},
        {"long, length", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + longBody, longBody, false},
        {"long, chunks", chunked + "186a0\r\n" + longBody + "\r\n0\r\n\r\n", longBody, false},
        {"long, to the end", "HTTP/1.0 200 OK\r\n\r\n" + longBody, longBody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReplyParser parser;
        QByteArray taken;
        parser.setBodySink(
            [&](const char* data, qsizetype size) {
                taken.append(data, size);
                return true;
            },
            1000);
        for (qsizetype at = 0; at < c.raw.size(); at += 777) parser.feed(c.raw.mid(at, 777));
        parser.finish();
        EXPECT_EQ(parser.state(), HttpReplyParser::State::Complete);
        EXPECT_EQ(taken, c.body);
        EXPECT_EQ(parser.reply().body, c.kept ? c.body : QByteArray());
    }
    HttpReplyParser bounded(false, 50000);
    int calls = 0;
    bounded.setBodySink([&](const char*, qsizetype) { return ++calls < 2; }, 1000);
    bounded.feed("HTTP/1.0 200 OK\r\n\r\n" + longBody);
    EXPECT_EQ(bounded.state(), HttpReplyParser::State::Failed);
    EXPECT_EQ(bounded.reply().error, QStringLiteral("reply too large"));
}

}  // namespace
}  // namespace tavo
