// The reply of the keyword check, as the compose page reads it ("OK:<mode>:<length>:<long
// length>:<stock>", "NO:<word>:<word>...", anything else).
// First byte: the form of the input.
//   even: the rest is a reply as it arrives (GBK bytes). An "OK" reply gives its numbers or
//         is refused with a HandlerError, nothing else; a "NO" reply's message names every word.
//         Decoded as its pieces come (the bytes over again, past a run of the reader, in pieces
//         of sizes the bytes give), it is the text decoded whole.
//   odd:  the rest gives four numbers; the "OK" reply written from them reads back to them.

#include "client/common/Ansi.h"
#include "client/common/HandlerError.h"
#include "client/protocol/ReplyText.h"
#include "client/send/ComposeController.h"
#include "client/send/KeywordClient.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

// The bytes over and over past the reader's run, fed in pieces of the sizes the bytes give.
void inPieces(std::string_view bytes) {
    if (bytes.empty()) return;
    QByteArray all;
    while (all.size() < 70 * 1024) all.append(bytes.data(), qsizetype(bytes.size()));
    const QString whole = fromAnsi(all);
    for (const qsizetype fixed : {0, 7, 11, 13, 65535, 65536, 65537}) {
        AnsiReplyText text(all.size());
        for (qsizetype at = 0, k = 0; at < all.size(); ++k) {
            const qsizetype size = fixed ? fixed : 1 + quint8(bytes[size_t(k) % bytes.size()]) * 97;
            const qsizetype piece = std::min(all.size() - at, size);
            text.feed(all.constData() + at, piece);
            at += piece;
        }
        FUZZ_CHECK(text.take() == whole);
    }
}

void anyReply(std::string_view bytes) {
    inPieces(bytes);
    const QString reply = fromAnsi(QByteArray(bytes.data(), qsizetype(bytes.size())));
    const QStringList fields = reply.split(QLatin1Char(':'));
    if (fields.first() == QLatin1String("OK")) {
        try {
            (void)parseOkReply(fields);
        } catch (const HandlerError&) {
            // refused: the page shows its message
        }
    } else if (fields.first() == QLatin1String("NO")) {
        const QString message = forbiddenWordMessage(fields);
        for (qsizetype i = 1; i < fields.size(); ++i)
            FUZZ_CHECK(message.contains(QLatin1Char('[') + fields[i] + QLatin1Char(']')));
    }
}

template <typename T>
T takeNumber(FuzzInput& in) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u = (u << 8) | in.takeByte();
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void wellFormed(FuzzInput& in) {
    const qint16 mode = takeNumber<qint16>(in), word = takeNumber<qint16>(in), longWord = takeNumber<qint16>(in);
    const qint32 stock = takeNumber<qint32>(in);
    const QString reply = QStringLiteral("OK:%1:%2:%3:%4").arg(mode).arg(word).arg(longWord).arg(stock);
    const KeywordReply r = parseOkReply(fromAnsi(toAnsi(reply)).split(QLatin1Char(':')));
    FUZZ_CHECK(r.sendMode == mode && r.wordNum == word && r.longWordNum == longWord && r.stock == stock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.takeByte() % 2 == 0)
        anyReply(in.rest());
    else
        wellFormed(in);
    return 0;
}
