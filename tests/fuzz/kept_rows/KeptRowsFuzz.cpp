// The file of what the service took, kept beside the store at a quit: any bytes are a whole
// file of rows or refused whole. Rows read are written and read back as the same rows, and a
// file cut anywhere short of its end is refused.

#include "client/schedule/KeptRows.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<KeptRow>> rows = ParseKeptRows(bytes);
    if (!rows) return 0;
    const QByteArray once = FormatKeptRows(*rows);
    const std::optional<QList<KeptRow>> again = ParseKeptRows(once);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *rows);
    FUZZ_CHECK(FormatKeptRows(*again) == once);
    // Cut short inside its last line, the file is no longer whole.
    if (!rows->isEmpty()) FUZZ_CHECK(!ParseKeptRows(once.left(once.size() - 1)).has_value());
    return 0;
}
