#include "client/protocol/HttpReplyParser.h"

#include <QList>

#include <cstring>
#include <utility>

namespace tavo {

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

HttpReplyParser::State HttpReplyParser::feed(const QByteArray& bytes) {
    if (m_state != State::NeedMore) return m_state;
    if (m_haveHead) return takeBody(bytes.constData(), bytes.size());
    m_buffer += bytes;
    if (m_buffer.size() > kMaxHead && m_buffer.indexOf("\r\n\r\n") < 0)
        return fail(QStringLiteral("malformed reply head"));
    if (!parseHead()) return m_state;
    if (m_headRequest || m_reply.status == 204 || m_reply.status == 304) return complete();
    // What came after the head is the body's start.
    const QByteArray rest = std::exchange(m_buffer, QByteArray());
    return takeBody(rest.constData(), rest.size());
}

HttpReplyParser::State HttpReplyParser::finish() {
    if (m_state != State::NeedMore) return m_state;
    // A body delimited by the end of the connection.
    if (m_haveHead && !m_chunked && m_length < 0) return complete();
    if (m_lastChunk) return complete();  // the closing empty line was left out
    return fail(m_haveHead ? QStringLiteral("the connection closed before the reply was complete")
                           : QStringLiteral("the connection closed without a reply"));
}

HttpReplyParser::State HttpReplyParser::takeBody(const char* data, qsizetype size) {
    if (m_chunked) return decodeChunks(data, size);
    if (m_length >= 0) {
        // Whatever follows the body is not taken.
        const qint64 wanted = m_length - m_bodySize;
        deliver(data, qsizetype(qMin<qint64>(size, wanted)));
        return m_bodySize == m_length ? complete() : m_state;
    }
    // Read until the connection ends: failed before a byte past the largest body is held.
    if (m_bodySize + size > m_maxBody) return fail(QStringLiteral("reply too large"));
    deliver(data, size);
    return m_state;
}

void HttpReplyParser::deliver(const char* data, qsizetype size) {
    m_bodySize += size;
    if (!m_sink) {
        m_reply.body.append(data, size);
        return;
    }
    if (m_bodySize <= m_keep) {
        m_reply.body.append(data, size);
    } else if (!m_reply.body.isNull()) {
        m_reply.body = QByteArray();  // longer than a short page: the sink's alone
    }
    if (size > 0 && !m_sink(data, size)) m_sink = [](const char*, qsizetype) { return false; };
}

HttpReplyParser::State HttpReplyParser::decodeChunks(const char* data, qsizetype size) {
    // Decoded as the bytes come: a chunk's data goes straight to the body, only a size or
    // trailer line split between two reads is kept aside, so the work and the memory are those
    // of the body whatever the chunks' sizes.
    const char* const end = data + size;
    while (data < end) {
        if (m_chunkStep == ChunkStep::Data) {
            const qsizetype n = qsizetype(qMin<qint64>(m_chunkLeft, end - data));
            deliver(data, n);
            data += n;
            m_chunkLeft -= n;
            if (m_chunkLeft == 0) m_chunkStep = ChunkStep::DataEnd;
            continue;
        }
        // A line: a chunk's size, the line end after its data, or a trailer.
        const char* const lf = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        const char* const stop = lf ? lf + 1 : end;
        if (m_line.size() + (stop - data) > kMaxHead) return fail(QStringLiteral("malformed chunked reply"));
        m_line.append(data, stop - data);
        data = stop;
        if (!lf) break;
        if (!m_line.endsWith("\r\n")) return fail(QStringLiteral("malformed chunked reply"));
        const QByteArray line = std::exchange(m_line, QByteArray()).chopped(2);
        switch (m_chunkStep) {
            case ChunkStep::DataEnd:
                if (!line.isEmpty()) return fail(QStringLiteral("malformed chunked reply"));
                m_chunkStep = ChunkStep::Size;
                break;
            case ChunkStep::Trailer:
                // Trailer lines, ended by an empty line.
                if (line.isEmpty()) return complete();
                break;
            case ChunkStep::Size: {
                QByteArray sizeText = line;
                const qsizetype semi = sizeText.indexOf(';');
                if (semi >= 0) sizeText.truncate(semi);
                sizeText = sizeText.trimmed();
                bool okSize = false;
                const qint64 chunk = sizeText.size() <= 15 ? sizeText.toLongLong(&okSize, 16) : -1;
                if (!okSize || chunk < 0) return fail(QStringLiteral("malformed chunked reply"));
                if (m_bodySize + chunk > m_maxBody) return fail(QStringLiteral("reply too large"));
                if (chunk == 0) {
                    m_lastChunk = true;
                    m_chunkStep = ChunkStep::Trailer;
                } else {
                    m_chunkLeft = chunk;
                    m_chunkStep = ChunkStep::Data;
                }
                break;
            }
            case ChunkStep::Data:
                break;
        }
    }
    return m_state;
}

bool HttpReplyParser::parseHead() {
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        // "HTTP/1.1 200 OK"
        const QByteArray statusLine = lines.value(0).trimmed();
        const qsizetype firstBlank = statusLine.indexOf(' ');
        const qsizetype secondBlank = firstBlank < 0 ? -1 : statusLine.indexOf(' ', firstBlank + 1);
        const QByteArray code =
            firstBlank < 0 ? QByteArray()
                           : statusLine.mid(firstBlank + 1, secondBlank < 0 ? -1 : secondBlank - firstBlank - 1);
        bool numeric = false;
        const int status = code.size() == 3 ? code.toInt(&numeric) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !numeric || status < 100) {
            fail(QStringLiteral("malformed reply head"));
            return false;
        }
        if (status < 200) continue;  // an interim reply; the real one follows
        m_reply.status = status;
        m_reply.reason = secondBlank < 0 ? QByteArray() : statusLine.mid(secondBlank + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            m_reply.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        m_chunked = m_reply.header("Transfer-Encoding").toLower().contains("chunked");
        const QByteArray length = m_reply.header("Content-Length");
        if (!m_chunked && !length.isEmpty()) {
            bool okLength = false;
            m_length = length.toLongLong(&okLength);
            if (!okLength || m_length < 0 || m_length > kMaxBody) {
                fail(QStringLiteral("malformed reply length"));
                return false;
            }
            const bool bodyFollows = !m_headRequest && m_reply.status != 204 && m_reply.status != 304;
            if (bodyFollows && m_length > m_maxBody) {
                fail(QStringLiteral("reply too large"));
                return false;
            }
            // Held once, without the copies of a growing buffer.
            if (bodyFollows && (!m_sink || m_length <= m_keep)) m_reply.body.reserve(m_length);
        }
        m_haveHead = true;
        return true;
    }
}

HttpReplyParser::State HttpReplyParser::fail(const QString& error) {
    m_reply.ok = false;
    m_reply.body.clear();  // part of a reply is no reply
    m_reply.error = error;
    m_state = State::Failed;
    return m_state;
}

HttpReplyParser::State HttpReplyParser::complete() {
    m_reply.ok = true;
    m_state = State::Complete;
    return m_state;
}

}  // namespace tavo
