// The bill page as the service sends it: a Content-Type line, a line end, then the page's
// bytes. Any input decodes to a text; a page declared GBK that is plain ASCII reads the same
// as its bytes.

#include "client/accounts/BillPageLoader.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QByteArray type = end < 0 ? input : input.left(end);
    const QByteArray body = end < 0 ? QByteArray() : input.mid(end + 1);
    const QString page = tavo::BillPageLoader::decodePage(body, type);
    bool ascii = true;
    for (const char c : body) ascii = ascii && uchar(c) < 0x80;
    if (ascii) FUZZ_CHECK_MSG(page == QString::fromLatin1(body), body.toHex().toStdString());
    return 0;
}
