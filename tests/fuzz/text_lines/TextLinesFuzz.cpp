// A text file a user picks, read line by line with a small line cap. No piece longer than the
// cap, no more pieces than the file has line ends and one; the encoding is what the file's
// start says. A seed named "utf16le-..." or "utf16be-..." must be read as UTF-16 of that order
// (it has no byte-order mark: its zero bytes tell it), and its pieces must be what decoding
// the whole file that way and cutting it at its line ends gives. A file that begins with the
// UTF-8 mark reads the same way: the rest decoded whole, a U+FEFF in it a character.
#include "platform/core/Utf8Text.h"
#include "platform/sheets/TextLineReader.h"
#include "tests/fuzz/sheets/MemFile.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

using namespace tavo::sheets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tavo::fuzz::MemFile file;
    if (!file.set(data, size)) return 0;
    const std::string seed = std::filesystem::path(tavo::fuzz::currentInputName()).filename().string();
    const bool le = seed.rfind("utf16le-", 0) == 0;
    const bool be = seed.rfind("utf16be-", 0) == 0;

    TextLineReader reader(256);
    FUZZ_CHECK(reader.open(file.path()));
    if (le) FUZZ_CHECK(reader.encoding() == TextLineReader::Encoding::Utf16LE);
    if (be) FUZZ_CHECK(reader.encoding() == TextLineReader::Encoding::Utf16BE);
    QStringList pieces;
    QString line;
    bool cut = false;
    while (reader.next(&line)) {
        FUZZ_CHECK_MSG(line.size() <= reader.maxLineBytes(), std::to_string(line.size()));
        cut = cut || reader.lastLineTooLong();
        pieces.append(line);
        FUZZ_CHECK(pieces.size() <= static_cast<qsizetype>(size) + 1);
    }
    FUZZ_CHECK(reader.ok());
    // A file that begins with the UTF-8 mark: the mark is taken off once, and the pieces are
    // what decoding the rest whole (a U+FEFF in it a character) and cutting it at its line
    // ends gives.
    const QByteArrayView afterMark = QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))
                                         .sliced(std::min<qsizetype>(3, qsizetype(size)));
    if (!cut && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 && afterMark.isValidUtf8()) {
        FUZZ_CHECK(reader.encoding() == TextLineReader::Encoding::Utf8);
        QString whole = tavo::TextFromUtf8(afterMark);
        whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FUZZ_CHECK(pieces == whole.split(QLatin1Char('\n')));
    }
    if ((le || be) && !cut) {
        QString whole(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
        for (size_t i = 0; i < size / 2; ++i)
            whole[qsizetype(i)] =
                QChar(le ? char16_t(data[2 * i] | data[2 * i + 1] << 8) : char16_t(data[2 * i] << 8 | data[2 * i + 1]));
        whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FUZZ_CHECK(pieces == whole.split(QLatin1Char('\n')));
    }
    return 0;
}
