#include "platform/sheets/TextLineReader.h"

#include "platform/core/Utf8Text.h"
#include "platform/sheets/RegularFile.h"
#include "shared/crypto/AnsiCodec.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tavo::sheets {

namespace {
constexpr qint64 kChunk = 256 * 1024;

// ASCII bytes into `out` (its storage is reused when it is not shared); false, with `out`
// untouched, when a byte is not ASCII.
bool widenAscii(const char* p, qsizetype n, QString* out) {
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    }
    *out = QLatin1StringView(p, n);
    return true;
}

// What is looked at to tell UTF-16 written without a byte-order mark.
constexpr qint64 kSniffBytes = 4096;

// Text in code page 936 or UTF-8 never holds a zero byte, while UTF-16 holds one in every
// ASCII character (a digit, a comma, a line end): a start with zeros, most of them on one side
// of the byte pairs, is UTF-16 of that order (zeros second: little-endian).
std::optional<TextLineReader::Encoding> utf16ByItsZeros(const QByteArray& head) {
    qint64 second = 0;
    qint64 first = 0;
    const qsizetype pairs = head.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        first += head[2 * i] == 0;
        second += head[2 * i + 1] == 0;
    }
    if (second * 8 >= pairs && second > 2 * first) return TextLineReader::Encoding::Utf16LE;
    if (first * 8 >= pairs && first > 2 * second) return TextLineReader::Encoding::Utf16BE;
    return std::nullopt;
}

}  // namespace

qsizetype TextLineReader::NextByte::find(const QByteArray& buffer, qsizetype start, char ch) {
    const qsizetype n = buffer.size();
    if (start < from || start > at) {
        from = start;
        to = start;
        at = start;
    }
    if (at == to && to < n) {  // none up to `to`: search what has come since
        const void* hit = std::memchr(buffer.constData() + to, ch, static_cast<size_t>(n - to));
        at = hit ? static_cast<const char*>(hit) - buffer.constData() : n;
        to = n;
    }
    return at;
}

void TextLineReader::NextByte::shift(qsizetype by) {
    from = std::max<qsizetype>(0, from - by);
    at -= by;
    to -= by;
    if (at < 0 || to < 0) from = at = to = 0;
}

TextLineReader::TextLineReader(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes < 4 ? 4 : maxLineBytes) {}

bool TextLineReader::open(const QString& path) {
    if (!openRegularFile(path, &m_file, &m_error)) return false;
    m_size = m_file.size();
    m_lastTick = std::chrono::steady_clock::now();
    const QByteArray head = m_file.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8;
        m_file.read(3);
    } else if (head.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16LE;
        m_unit = 2;
        m_file.read(2);
    } else if (head.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16BE;
        m_unit = 2;
        m_file.read(2);
    } else if (const auto utf16 = utf16ByItsZeros(m_file.peek(kSniffBytes))) {
        m_encoding = *utf16;
        m_unit = 2;
    }
    return true;
}

bool TextLineReader::tick() {
    if (!m_progress.callback) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastTick < std::chrono::milliseconds(m_progress.intervalMs)) return true;
    m_lastTick = now;
    if (m_progress.callback(m_size > 0 ? double(m_read) / double(m_size) : 1.0)) return true;
    m_cancelled = true;
    return false;
}

bool TextLineReader::fill() {
    if (m_eof) return false;
    // What has been given goes first, so the buffer holds at most one chunk and one capped line.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scan -= m_pos;
        m_nextCr.shift(m_pos);
        m_nextLf.shift(m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    const qint64 n = m_file.read(m_buffer.data() + had, kChunk);
    m_buffer.resize(had + (n > 0 ? n : 0));
    if (n <= 0) {
        if (n < 0 || m_file.error() != QFileDevice::NoError) m_error = m_file.errorString();
        m_eof = true;
        return false;
    }
    m_read += n;
    return true;
}

qsizetype TextLineReader::findEnd(qsizetype from) const {
    const qsizetype n = m_buffer.size();
    if (m_unit == 1) {
        // Code page 936 and UTF-8 never use the bytes of CR and LF inside a character.
        const qsizetype end = std::min(m_nextCr.find(m_buffer, from, '\r'), m_nextLf.find(m_buffer, from, '\n'));
        return end < n ? end : -1;
    }
    for (qsizetype i = from; i + 1 < n; i += 2) {
        if (isCr(i) || isLf(i)) return i;
    }
    return -1;
}

qsizetype TextLineReader::cutPoint(qsizetype from, qsizetype bytes) const {
    const auto* b = reinterpret_cast<const unsigned char*>(m_buffer.constData()) + from;
    switch (m_encoding) {
        case Encoding::Ansi: {
            // A lead byte takes the next byte with it.
            qsizetype i = 0;
            while (i < bytes) {
                const qsizetype step = b[i] >= 0x81 && b[i] <= 0xFE ? 2 : 1;
                if (i + step > bytes) break;
                i += step;
            }
            return i;
        }
        case Encoding::Utf8: {
            qsizetype i = bytes;
            while (i > 0 && (b[i] & 0xC0) == 0x80) --i;  // not inside a sequence
            return i;
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            qsizetype i = bytes & ~qsizetype(1);
            if (i >= 2) {
                const unsigned unit =
                    m_encoding == Encoding::Utf16LE ? (b[i - 2] | b[i - 1] << 8) : (b[i - 2] << 8 | b[i - 1]);
                if (unit >= 0xD800 && unit < 0xDC00) i -= 2;  // a pair is not split
            }
            return i;
        }
    }
    return bytes;
}

void TextLineReader::decode(qsizetype from, qsizetype bytes, QString* out) const {
    const char* p = m_buffer.constData() + from;
    switch (m_encoding) {
        case Encoding::Ansi:
            if (!widenAscii(p, bytes, out)) {
                const std::u16string text = AnsiToUtf16(std::string_view(p, static_cast<size_t>(bytes)));
                *out = QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
            }
            return;
        case Encoding::Utf8:
            // The file's own mark was taken off when it was opened; one that begins a line
            // is a character of that line.
            if (!widenAscii(p, bytes, out)) *out = TextFromUtf8(QByteArrayView(p, bytes));
            return;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            const qsizetype units = bytes / 2;
            out->resize(units + (bytes & 1));  // a cut-off last byte reads as a replacement character
            char16_t* d = reinterpret_cast<char16_t*>(out->data());
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            for (qsizetype i = 0; i < units; ++i) {
                d[i] = m_encoding == Encoding::Utf16LE ? char16_t(b[2 * i] | b[2 * i + 1] << 8)
                                                       : char16_t(b[2 * i] << 8 | b[2 * i + 1]);
            }
            if (bytes & 1) d[units] = 0xFFFD;
            return;
        }
    }
}

bool TextLineReader::next(QString* line) {
    if (m_done || m_cancelled || !m_file.isOpen()) return false;
    m_lastTooLong = false;
    for (;;) {
        const qsizetype end = findEnd(m_scan);
        if (end >= 0) {
            // A CR at the very end of what is read may be the first half of CR LF.
            if (isCr(end) && end + m_unit >= m_buffer.size() && !m_eof) {
                m_scan = end;
                if (!fill() && !ok()) return false;
                if (!tick()) return false;
                continue;
            }
            if (m_overlong) {
                *line = m_cut;
                m_cut.clear();
                m_overlong = false;
                m_lastTooLong = true;
                ++m_tooLongLines;
            } else if (end - m_pos > m_maxLineBytes) {
                decode(m_pos, cutPoint(m_pos, m_maxLineBytes), line);
                m_lastTooLong = true;
                ++m_tooLongLines;
            } else {
                decode(m_pos, end - m_pos, line);
            }
            qsizetype after = end + m_unit;
            if (isCr(end) && after + m_unit <= m_buffer.size() && isLf(after)) after += m_unit;
            m_pos = m_scan = after;
            return true;
        }
        m_scan = m_pos + ((m_buffer.size() - m_pos) / m_unit) * m_unit;
        // A line past the cap keeps only its start; the rest is dropped as it is read.
        if (m_scan - m_pos > m_maxLineBytes) {
            if (!m_overlong) {
                decode(m_pos, cutPoint(m_pos, m_maxLineBytes), &m_cut);
                m_overlong = true;
            }
            m_pos = m_scan;
        }
        if (m_eof || !fill()) {
            if (!ok()) return false;
            break;
        }
        if (!tick()) return false;
    }
    // The last piece: what follows the last line end.
    if (m_overlong) {
        *line = m_cut;
        m_lastTooLong = true;
        ++m_tooLongLines;
    } else {
        const qsizetype bytes = m_buffer.size() - m_pos;
        if (bytes > m_maxLineBytes) {
            decode(m_pos, cutPoint(m_pos, m_maxLineBytes), line);
            m_lastTooLong = true;
            ++m_tooLongLines;
        } else {
            decode(m_pos, bytes, line);
        }
    }
    m_buffer = QByteArray();
    m_pos = m_scan = 0;
    m_done = true;
    return true;
}

}  // namespace tavo::sheets
