// The compound-file check that stands before FreeXL. Its answer must be stable: a container it
// passes still passes with unused sectors appended. What it passes goes on to FreeXL through
// the layer (from memory, in the reader child, as the program reads it), which must answer
// whatever FreeXL does there; a seed named "damaged-..." must read as damaged.
#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/Workbook.h"
#include "tests/fuzz/sheets/MemFile.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/support/BuiltXlsReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavo::sheets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool reader = (tavo::test::useBuiltXlsReader(), true);
    (void)reader;
    std::string why;
    const bool sound = checkCompoundFile(data, size, &why);
    FUZZ_CHECK(sound == why.empty());
    if (!sound) return 0;

    std::vector<uint8_t> longer(data, data + size);
    longer.resize(size + 4096, 0);
    FUZZ_CHECK_MSG(checkCompoundFile(longer.data(), longer.size(), &why), why);

    static tavo::fuzz::MemFile file;
    if (!file.set(data, size)) return 0;
    SheetLimits limits;
    limits.maxRows = 2000;
    limits.maxColumns = 64;
    limits.maxXlsGridCells = 1 << 20;
    const bool damagedSeed =
        std::filesystem::path(tavo::fuzz::currentInputName()).filename().string().rfind("damaged-", 0) == 0;
    SheetStatus status;
    auto book = Workbook::open(file.path(), BookKind::Xls, &status, limits);
    FUZZ_CHECK(static_cast<bool>(book) == (status.error == SheetError::None));
    bool damaged = status.error == SheetError::NotAWorkbook;
    for (int i = 0; book && i < book->sheetNames().size() && i < 4; ++i) {
        SheetRows rows;
        if (!book->readSheet(i, &rows, &status)) {
            damaged = damaged || status.error == SheetError::NotAWorkbook;
            continue;
        }
        FUZZ_CHECK(rows.rowCount() <= limits.maxRows);
        FUZZ_CHECK(rows.columnCount() <= limits.maxColumns);
    }
    FUZZ_CHECK_MSG(!damagedSeed || damaged, "a seed named damaged-... read as a sound .xls");
    return 0;
}
