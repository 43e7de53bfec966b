// The version list file Tavo.ver: any bytes read as a list give rows numbered 1..n whose names
// hold no TAB or line end. Rows whose names code page 936 holds are written and read back as
// the same rows; any other rows settle after one round (a name GBK cannot hold is written with
// "?"), and a second round changes nothing more.

#include "client/common/Ansi.h"
#include "client/protocol/VersionList.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace tavo;

namespace {

bool sameRows(const VersionRows& a, const VersionRows& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].ID != b[i].ID || a[i].tlName != b[i].tlName || a[i].tlVer != b[i].tlVer) return false;
    return true;
}

bool namesFitCodePage936(const VersionRows& rows) {
    for (const VersionRow& row : rows)
        if (fromAnsi(toAnsi(row.tlName)) != row.tlName) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VersionRows rows = ParseVersionList(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(rows[i].ID == i + 1);
        FUZZ_CHECK(!rows[i].tlName.contains(QLatin1Char('\t')));
        FUZZ_CHECK(!rows[i].tlName.contains(QLatin1Char('\n')) && !rows[i].tlName.contains(QLatin1Char('\r')));
    }
    const QByteArray once = FormatVersionList(rows);
    const VersionRows again = ParseVersionList(once);
    if (namesFitCodePage936(rows)) FUZZ_CHECK_MSG(sameRows(again, rows), once.toHex().toStdString());
    FUZZ_CHECK(again.size() <= rows.size());
    const QByteArray twice = FormatVersionList(again);
    FUZZ_CHECK_MSG(sameRows(ParseVersionList(twice), again) && twice == FormatVersionList(ParseVersionList(twice)),
                   once.toHex().toStdString());
    return 0;
}
