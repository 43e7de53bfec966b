#include "client/common/Ansi.h"

#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/cQuilEt.h"

#include <string>
#include <string_view>

namespace tavo {
namespace {

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

QByteArray toQByteArray(const std::string& bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

QByteArray toAnsi(const QString& text) {
    return toQByteArray(
        Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()))));
}

QString fromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());  // never more characters than bytes
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = AnsiPieceEnd(bytes, from);
        const std::u16string piece = AnsiToUtf16(view(bytes).substr(size_t(from), size_t(to - from)));
        out.append(QStringView(piece.data(), qsizetype(piece.size())));
        from = to;
    }
    return out;
}

qsizetype AnsiPieceEnd(QByteArrayView bytes, qsizetype from) {
    constexpr qsizetype kPieceBytes = 64 * 1024;
    for (qsizetype i = qMin(bytes.size(), from + kPieceBytes) - 1; i < bytes.size(); ++i)
        if (quint8(bytes[i]) < 0x40) return i + 1;
    return bytes.size();
}

QByteArray SealRequest(const QString& text) {
    return SealRequest(toAnsi(text));
}

QByteArray SealRequest(const QByteArray& ansi) {
    return toQByteArray(SealRequest(view(ansi)));
}

std::optional<QString> OpenRequest(const QByteArray& sealed) {
    const std::optional<std::string> bytes = OpenRequest(view(sealed));
    if (!bytes) return std::nullopt;
    return fromAnsi(toQByteArray(*bytes));
}

QByteArray sealRc4(const QString& text) {
    return rc4Bytes(toAnsi(text));
}

QString openRc4(const QByteArray& datagram) {
    return fromAnsi(rc4Bytes(datagram));
}

QByteArray rc4Bytes(const QByteArray& bytes) {
    return toQByteArray(Rc4Request(view(bytes)));
}

}  // namespace tavo
