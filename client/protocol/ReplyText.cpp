#include "client/protocol/ReplyText.h"

#include "client/common/Ansi.h"

#include "shared/crypto/AnsiCodec.h"

#include <string>
#include <string_view>

namespace tavo {
namespace {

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

}  // namespace tavo
