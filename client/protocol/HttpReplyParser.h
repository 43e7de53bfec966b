#pragma once

// Reads one HTTP/1.x reply from the bytes a connection delivers: the status line, the
// headers, and a body framed by Content-Length, by chunks, or by the end of the connection.
// Interim 1xx replies are passed over. A reply is either whole or a failure: part of a body
// is never handed on. Sizes are bounded so a hostile server cannot make it hold unbounded
// memory.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace tavo {

// What one request gave.
struct HttpReply {
    bool ok = false;                               // a complete reply arrived (any HTTP status); false: no
                                                   // connection, refused, closed before the reply was complete,
                                                   // TLS failure, time-out, malformed reply
    bool timedOut = false;                         // ended by the time-out
    int status = 0;                                // HTTP status when a status line arrived
    QByteArray reason;                             // its reason phrase
    QList<QPair<QByteArray, QByteArray>> headers;  // as received, names as sent
    QByteArray body;                               // the body as received (CP936 for the service's pages)
    QString error;                                 // a description for diagnostics; never holds the URL query

    // The value of the first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const;
};

class HttpReplyParser {
public:
    enum class State { NeedMore, Complete, Failed };

    // The largest head taken, and the largest body of a file (an update download).
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qint64 kMaxBody = 256LL * 1024 * 1024;
    // The largest body of a service page. The largest page is a rowset of delivery reports or
    // received messages: a row holds a number (at most 20 characters), a message (at most 300)
    // and a few short fields, at most about 3 KB as XML even when every character is written
    // as a character reference. 16 MiB holds 5,000 such rows, as many as a record list shows
    // at once, and about three times as many rows of plain Chinese text; the service pages its
    // reports far smaller. Every other page is a line of keyed fields.
    static constexpr qint64 kMaxPageBody = 16LL * 1024 * 1024;

    // headRequest: the reply to a HEAD request has no body, whatever its headers say.
    // maxBody: a longer body fails the reply as soon as it shows, before it is held.
    explicit HttpReplyParser(bool headRequest = false, qint64 maxBody = kMaxBody)
        : m_headRequest(headRequest), m_maxBody(maxBody) {}

    // The body's bytes go to sink as they are decoded, not into the reply's body, but for the
    // body of a reply no longer than keep, which is also kept (a short page that says why it
    // is not what was asked for). Once sink says false it is given no more. Set before feed().
    using BodySink = std::function<bool(const char* data, qsizetype size)>;
    void setBodySink(BodySink sink, qsizetype keep) {
        m_sink = std::move(sink);
        m_keep = keep;
    }

    // More bytes arrived.
    State feed(const QByteArray& bytes);
    // The connection ended: a body framed by the end of the connection is complete now,
    // anything else unfinished is a failure.
    State finish();

    State state() const { return m_state; }
    // ok and the parts read; on failure, error says what went wrong and body is empty.
    const HttpReply& reply() const { return m_reply; }

private:
    bool parseHead();
    State takeBody(const char* data, qsizetype size);
    State decodeChunks(const char* data, qsizetype size);
    void deliver(const char* data, qsizetype size);
    State fail(const QString& error);
    State complete();

    // Where the decoding of a chunked body is: a size line, a chunk's data, the line end after
    // it, the trailer after the last chunk.
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool m_headRequest;
    qint64 m_maxBody;
    State m_state = State::NeedMore;
    QByteArray m_buffer;  // the head until it is whole
    HttpReply m_reply;
    QByteArray m_line;  // a line of the chunked framing not yet whole
    ChunkStep m_chunkStep = ChunkStep::Size;
    qint64 m_chunkLeft = 0;  // bytes of the chunk's data still to come
    qint64 m_bodySize = 0;   // bytes of the body so far
    BodySink m_sink;
    qsizetype m_keep = 0;
    bool m_haveHead = false;
    bool m_chunked = false;
    bool m_lastChunk = false;  // the chunk of size 0 has arrived
    qint64 m_length = -1;      // Content-Length, or -1: read until the connection ends
};

}  // namespace tavo
