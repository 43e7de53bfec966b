/*
 * Converts between QString and code page 936 bytes and wraps the byte-level sealing calls in Qt
 * types. Text goes to bytes in one Utf16ToAnsi call, while fromAnsi decodes a buffer in pieces cut
 * by AnsiPieceEnd and joins the results. CollectUnsendable gathers the names of characters the
 * code page cannot carry, and the two name-text functions format them for the box. The seal, open
 * and RC4 functions only turn QString or QByteArray into the byte form or a string view and back
 * around the calls they wrap.
 */
#include "client/common/Ansi.h"

#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/cQuilEt.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
    // Each piece ends at a single-byte character, so decoding piece by piece gives the same text
    // as decoding the whole buffer, with only one piece's decoded form alive at a time.
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = AnsiPieceEnd(bytes, from);
        const std::u16string piece = AnsiToUtf16(view(bytes).substr(size_t(from), size_t(to - from)));
        out.append(QStringView(piece.data(), qsizetype(piece.size())));
        from = to;
    }
    return out;
}

bool CollectUnsendable(const QString& text, QStringList& names) {
    const std::vector<TextSpan> spans = Utf16Unencodable(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    // The place is counted in characters as the user sees them: a surrogate pair is one.
    qsizetype counted = 0;  // code units already counted
    qsizetype place = 0;    // characters before `counted`
    for (const TextSpan& span : spans) {
        // Stops once names holds nine, one past kUnsendableNamed, which is enough for the list to
        // add "等"; names already in the list before the call count too.
        if (names.size() > kUnsendableNamed) break;
        // counted and place carry over between spans, so the text is walked once. A surrogate pair
        // before the span counts as one place: for "𠮷™" with ™ at unit 2, counted goes from 0 to 2
        // while place goes from 0 to 1, giving 第2个字.
        for (; counted < qsizetype(span.at); ++counted, ++place)
            if (text[counted].isHighSurrogate() && counted + 1 < qsizetype(span.at) &&
                text[counted + 1].isLowSurrogate())
                ++counted;
        const QString character = text.mid(qsizetype(span.at), qsizetype(span.size));
        const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                                    : char32_t(character[0].unicode());
        const bool shows = !QChar::isSurrogate(code) && QChar::isPrint(code) && !QChar::isSpace(code);
        const QString codeText = QStringLiteral("U+%1").arg(quint32(code), 4, 16, QLatin1Char('0')).toUpper();
        // A character may look like another one or not be drawn at all, so its code is always
        // given; one that shows nothing is named by its code alone.
        const QString key =
            shows ? QStringLiteral("“") + character + QStringLiteral("”（") : codeText + QStringLiteral("（");
        const QString where = QStringLiteral("第%1个字）").arg(place + 1);
        // The key ends in "（", so a prefix match finds the same character named earlier, and each
        // character is listed once, at its first place.
        const bool named =
            std::any_of(names.cbegin(), names.cend(), [&key](const QString& name) { return name.startsWith(key); });
        if (!named) names.append(shows ? key + codeText + QStringLiteral("，") + where : key + where);
    }
    return !spans.empty();
}

QString UnsendableNamesList(const QStringList& names) {
    QString text = names.first(qMin(names.size(), kUnsendableNamed)).join(QStringLiteral("、"));
    if (names.size() > kUnsendableNamed) text += QStringLiteral("等");
    return text;
}

QString UnsendableNamesText(const QStringList& names, const QString& where) {
    QString text = QStringLiteral("短信内容中有以下字符无法发送：") + UnsendableNamesList(names);
    if (!where.isEmpty()) text += QStringLiteral("（") + where + QStringLiteral("）");
    return text + QStringLiteral("，请修改后再发送");
}

QString UnsendableText(const QString& text) {
    QStringList names;
    return CollectUnsendable(text, names) ? UnsendableNamesText(names) : QString();
}

qsizetype AnsiPieceEnd(QByteArrayView bytes, qsizetype from) {
    constexpr qsizetype kPieceBytes = 64 * 1024;
    // Scanning starts at the last byte of the 64 KiB window, or at the last byte of the buffer
    // when less remains; a byte below 0x40 there ends the piece right after it.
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
