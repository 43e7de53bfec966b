// The service's version reply and the choice of files: any text gives either no list or rows
// whose component and file names are plain names inside the program folder; both choices
// fetch only rows of the reply, never one file twice, and the client only its updater's files.

#include "client/protocol/UpdateNames.h"
#include "client/protocol/VersionReply.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rows = ReadVersionReply(text);
    if (!rows) return 0;
    for (const ServerFileRow& r : *rows) {
        FUZZ_CHECK(IsPlainFileName(r.tlName));
        FUZZ_CHECK(IsPlainFileName(r.tfName));
    }
    const QHash<QString, QString> map{{kUpdaterComponent, QStringLiteral("1")},
                                      {QStringLiteral("A"), QStringLiteral("2")}};
    for (const bool updater : {false, true}) {
        const FetchChoice c = updater ? ChooseUpdaterFetch(*rows, map) : ChooseClientFetch(*rows, map);
        if (!c.ok) continue;
        QSet<QString> names;
        for (const FetchEntry& e : c.fetch) {
            FUZZ_CHECK(!names.contains(e.tfName));
            names.insert(e.tfName);
            FUZZ_CHECK(IsPlainFileName(e.tfName) && IsPlainFileName(e.tlName));
            if (!updater) FUZZ_CHECK(e.tlName == kUpdaterComponent);
        }
        FUZZ_CHECK(c.fetch.isEmpty() || c.newer);
    }
    return 0;
}
