#include "client/protocol/ReplyText.h"

#include "shared/crypto/AnsiCodec.h"

#include <string>
#include <string_view>

namespace tavo {
namespace {

constexpr qsizetype kPieceBytes = 64 * 1024;

std::u16string pieceText(QByteArrayView bytes, qsizetype from, qsizetype to) {
    return AnsiToUtf16(std::string_view(bytes.data() + from, size_t(to - from)));
}

}  // namespace

qsizetype AnsiPieceEnd(QByteArrayView bytes, qsizetype from) {
    for (qsizetype i = qMin(bytes.size(), from + kPieceBytes) - 1; i < bytes.size(); ++i)
        if (quint8(bytes[i]) < 0x40) return i + 1;
    return bytes.size();
}

QString AnsiReplyText(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());  // never more characters than bytes
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = AnsiPieceEnd(bytes, from);
        const std::u16string piece = pieceText(bytes, from, to);
        out.append(QStringView(piece.data(), qsizetype(piece.size())));
        from = to;
    }
    return out;
}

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

}  // namespace tavo
