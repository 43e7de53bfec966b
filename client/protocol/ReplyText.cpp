#include "client/protocol/ReplyText.h"

#include "client/common/Ansi.h"

#include "shared/crypto/AnsiCodec.h"

#include <string>
#include <string_view>
#include <utility>

namespace tavo {
namespace {

// Room left unused in a text that is handed on.
constexpr qsizetype kSpareUnits = 4096;

std::u16string pieceText(QByteArrayView bytes, qsizetype from, qsizetype to) {
    return AnsiToUtf16(std::string_view(bytes.data() + from, size_t(to - from)));
}

}  // namespace

bool AnsiReplyContains(const QByteArray& bytes, QLatin1StringView word) {
    if (!bytes.contains(QByteArrayView(word.data(), word.size()))) return false;
    // A word of such bytes never straddles two pieces.
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = AnsiPieceEnd(bytes, from);
        const std::u16string piece = pieceText(bytes, from, to);
        if (QStringView(piece.data(), qsizetype(piece.size())).contains(word)) return true;
        from = to;
    }
    return false;
}

void AnsiReplyText::feed(const char* data, qsizetype size) {
    // A byte below 0x40 is never part of a two-byte character: the bytes up to the last such
    // byte decode as they do within the whole. They are decoded in runs of some size, so small
    // pieces (a chunk of a hundred bytes) cost no call each; only the new bytes are looked at.
    constexpr qsizetype kRunBytes = 64 * 1024;
    const qsizetype before = m_run.size();
    m_fed += size;
    m_run.append(data, size);
    if (m_run.size() < kRunBytes) return;
    if (m_text.capacity() < m_maxBytes) m_text.reserve(m_maxBytes);
    for (qsizetype i = m_run.size() - 1; i >= before; --i)
        if (quint8(m_run[i]) < 0x40) {
            decodeRun(i + 1);
            return;
        }
}

void AnsiReplyText::decodeRun(qsizetype end) {
    if (end <= 0) return;
    const std::u16string piece = AnsiToUtf16(std::string_view(m_run.constData(), size_t(end)));
    m_text.append(QStringView(piece.data(), qsizetype(piece.size())));
    m_run.remove(0, end);
}

QString AnsiReplyText::take() {
    decodeRun(m_run.size());
    m_run = QByteArray();
    m_fed = 0;
    if (m_text.capacity() > m_text.size() + kSpareUnits) m_text.squeeze();
    return std::exchange(m_text, QString());
}

}  // namespace tavo
