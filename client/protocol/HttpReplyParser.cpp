#include "client/protocol/HttpReplyParser.h"

#include <QList>

namespace tavo {

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

HttpReplyParser::State HttpReplyParser::feed(const QByteArray& bytes) {
    if (m_state != State::NeedMore) return m_state;
    if (m_haveHead && !m_chunked) {
        if (m_length >= 0) {
            // Whatever follows the body is not taken.
            const qint64 wanted = qMax<qint64>(0, m_length - m_buffer.size());
            m_buffer.append(bytes.constData(), qsizetype(qMin<qint64>(bytes.size(), wanted)));
            return parse();
        }
        // Read until the connection ends: failed before a byte past the largest body is held.
        if (m_buffer.size() + bytes.size() > m_maxBody) return fail(QStringLiteral("reply too large"));
    } else if (m_chunked && m_buffer.size() + bytes.size() > m_maxBody + kMaxHead) {
        // Not decoded yet: at most one chunk of a body within bounds and its size line.
        return fail(QStringLiteral("reply too large"));
    }
    m_buffer += bytes;
    if (!m_haveHead && m_buffer.size() > kMaxHead && m_buffer.indexOf("\r\n\r\n") < 0)
        return fail(QStringLiteral("malformed reply head"));
    return parse();
}

HttpReplyParser::State HttpReplyParser::finish() {
    if (m_state != State::NeedMore) return m_state;
    if (m_haveHead && !m_chunked && m_length < 0) {
        // A body delimited by the end of the connection.
        m_reply.body = m_buffer;
        return complete();
    }
    if (m_lastChunk) return complete();  // the closing empty line was left out
    return fail(m_haveHead ? QStringLiteral("the connection closed before the reply was complete")
                           : QStringLiteral("the connection closed without a reply"));
}

HttpReplyParser::State HttpReplyParser::parse() {
    if (!m_haveHead) {
        if (!parseHead()) return m_state;
    }
    if (m_headRequest || m_reply.status == 204 || m_reply.status == 304) return complete();
    if (m_chunked) return parseChunks() ? complete() : m_state;
    if (m_length >= 0) {
        if (m_buffer.size() < m_length) return m_state;
        m_reply.body = m_buffer.left(m_length);
        return complete();
    }
    if (m_buffer.size() > m_maxBody) return fail(QStringLiteral("reply too large"));
    return m_state;  // until the connection ends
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
            if (bodyFollows) m_buffer.reserve(m_length);
        }
        m_haveHead = true;
        return true;
    }
}

bool HttpReplyParser::parseChunks() {
    // The buffer holds what is not decoded yet; decoded data goes to the body.
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n");
        if (lineEnd < 0) {
            if (m_buffer.size() > kMaxHead) fail(QStringLiteral("malformed chunked reply"));
            return false;
        }
        if (m_lastChunk) {
            // Trailer lines, ended by an empty line.
            if (lineEnd == 0) return true;
            m_buffer.remove(0, lineEnd + 2);
            continue;
        }
        QByteArray sizeText = m_buffer.left(lineEnd);
        const qsizetype semi = sizeText.indexOf(';');
        if (semi >= 0) sizeText.truncate(semi);
        sizeText = sizeText.trimmed();
        bool okSize = false;
        const qint64 size = sizeText.size() <= 15 ? sizeText.toLongLong(&okSize, 16) : -1;
        if (!okSize || size < 0) {
            fail(QStringLiteral("malformed chunked reply"));
            return false;
        }
        if (m_reply.body.size() + size > m_maxBody) {
            fail(QStringLiteral("reply too large"));
            return false;
        }
        if (size == 0) {
            m_lastChunk = true;
            m_buffer.remove(0, lineEnd + 2);
            continue;
        }
        if (m_buffer.size() < lineEnd + 2 + size + 2) return false;
        if (m_buffer.mid(lineEnd + 2 + size, 2) != "\r\n") {
            fail(QStringLiteral("malformed chunked reply"));
            return false;
        }
        m_reply.body += m_buffer.mid(lineEnd + 2, size);
        m_buffer.remove(0, lineEnd + 2 + size + 2);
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
