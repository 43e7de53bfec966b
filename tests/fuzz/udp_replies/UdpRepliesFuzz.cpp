// The short replies of the batch link, as datagrams arrive (GBK bytes).
// Property: a reply is taken exactly when it has four ":"-separated fields with the first "B"
// or the last "E", and its fields joined again give the text back.

#include "client/common/Ansi.h"
#include "client/protocol/SmsUdpEngine.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <cstdint>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fromAnsi(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<QStringList> fields = UdpReplyFields(text);
    const QStringList pieces = text.split(QLatin1Char(':'));
    const bool wellFormed =
        text.size() > 3 && pieces.size() == 4 && (pieces[0] == QLatin1String("B") || pieces[3] == QLatin1String("E"));
    FUZZ_CHECK_MSG(fields.has_value() == wellFormed, text.toStdString());
    if (!fields) return 0;
    FUZZ_CHECK(fields->size() == 4);
    FUZZ_CHECK(fields->join(QLatin1Char(':')) == text);
    return 0;
}
