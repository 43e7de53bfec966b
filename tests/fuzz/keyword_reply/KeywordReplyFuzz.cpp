// The reply of the keyword check, as the compose page reads it ("OK:<mode>:<length>:<long
// length>:<stock>", "NO:<word>:<word>...", anything else).
// First byte: the form of the input.
//   even: the rest is a reply as it arrives (GBK bytes). An "OK" reply gives its numbers or
//         is refused with a HandlerError, nothing else; a "NO" reply's message names every word.
//   odd:  the rest gives four numbers; the "OK" reply written from them reads back to them.

#include "client/common/Ansi.h"
#include "client/common/HandlerError.h"
#include "client/send/ComposeController.h"
#include "client/send/KeywordClient.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cstdint>
#include <cstring>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

void anyReply(std::string_view bytes) {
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
