#include "platform/sheets/TextLineReader.h"

#include "shared/crypto/AnsiCodec.h"

namespace tavo::sheets {

namespace {
constexpr qint64 kChunk = 256 * 1024;

QString fromAnsi(const QByteArray& bytes) {
    const std::u16string text = AnsiToUtf16(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
}  // namespace

bool TextLineReader::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    const QByteArray head = m_file.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8;
        m_file.read(3);
        m_decoder.emplace(QStringDecoder::Utf8);
    } else if (head.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16LE;
        m_file.read(2);
        m_decoder.emplace(QStringDecoder::Utf16LE);
    } else if (head.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16BE;
        m_file.read(2);
        m_decoder.emplace(QStringDecoder::Utf16BE);
    }
    return true;
}

bool TextLineReader::fill() {
    if (m_eof) return false;
    const QByteArray chunk = m_file.read(kChunk);
    if (chunk.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError) m_error = m_file.errorString();
        m_eof = true;
        if (m_decoder) {
            m_buffer += m_decoder->decode(QByteArrayView());  // a cut-off character
        } else if (!m_ansiTail.isEmpty()) {
            m_buffer += fromAnsi(m_ansiTail);
            m_ansiTail.clear();
        }
        return false;
    }
    if (m_decoder) {
        m_buffer += m_decoder->decode(chunk);
    } else {
        // Code page 936 never uses the bytes of CR and LF inside a character, so everything up
        // to the last line end is whole characters; the rest waits for the next chunk.
        m_ansiTail += chunk;
        qsizetype cut = m_ansiTail.size();
        while (cut > 0 && m_ansiTail.at(cut - 1) != '\n' && m_ansiTail.at(cut - 1) != '\r') --cut;
        if (cut > 0) {
            m_buffer += fromAnsi(m_ansiTail.left(cut));
            m_ansiTail.remove(0, cut);
        }
    }
    return true;
}

bool TextLineReader::next(QString* line) {
    if (m_done || !m_file.isOpen()) return false;
    for (;;) {
        qsizetype i = m_pos;
        const qsizetype n = m_buffer.size();
        while (i < n && m_buffer.at(i) != QLatin1Char('\n') && m_buffer.at(i) != QLatin1Char('\r')) ++i;
        if (i < n) {
            // A CR at the very end of what is decoded may be the first half of CR LF.
            if (m_buffer.at(i) == QLatin1Char('\r') && i + 1 == n && !m_eof) {
                if (fill()) continue;
            }
            *line = m_buffer.mid(m_pos, i - m_pos);
            qsizetype after = i + 1;
            if (m_buffer.at(i) == QLatin1Char('\r') && after < m_buffer.size() &&
                m_buffer.at(after) == QLatin1Char('\n')) {
                ++after;
            }
            m_pos = after;
            // Drop what has been given, now and then, so the buffer stays small.
            if (m_pos > kChunk) {
                m_buffer.remove(0, m_pos);
                m_pos = 0;
            }
            return true;
        }
        if (fill()) continue;
        if (!m_eof) continue;
        *line = m_buffer.mid(m_pos);
        m_buffer.clear();
        m_pos = 0;
        m_done = true;
        return true;
    }
}

}  // namespace tavo::sheets
