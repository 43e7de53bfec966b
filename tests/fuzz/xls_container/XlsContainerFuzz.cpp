// The compound-file check that stands before FreeXL. Its answer must be stable: a container it
// passes still passes with unused sectors appended; a file that shrinks while it is checked
// (its reads past a cut come back short) fails or passes as the whole one does, never worse. What it passes goes on to
// FreeXL through the layer (from memory, in the reader child, as the program reads it), which must answer whatever
// FreeXL does there; a seed named "damaged-..." must read as damaged.
#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/Workbook.h"
#include "tests/fuzz/sheets/MemFile.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/XlsReaderChild.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavo::sheets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool reader = (tavo::fuzz::useXlsReaderChild(), true);
    (void)reader;
    std::string why;
    const bool sound = checkCompoundFile(data, size, &why);
    FUZZ_CHECK(sound == why.empty());
    // The same bytes, cut at a point the input picks once the size was taken.
    class CutSource final : public XlsSource {
    public:
        CutSource(const uint8_t* d, size_t n, size_t cut) : m_d(d), m_n(n), m_cut(cut) {}
        std::uint64_t size() const override { return m_n; }
        bool read(std::uint64_t at, std::size_t n, unsigned char* into) override {
            if (at > m_cut || n > m_cut - at) return false;
            std::memcpy(into, m_d + at, n);
            return true;
        }

    private:
        const uint8_t* m_d;
        size_t m_n, m_cut;
    };
    const size_t cut = size > 0 ? (size_t(data[size - 1]) * 4099 + size / 2) % size : 0;
    CutSource shrunk(data, size, cut);
    std::string cutWhy;
    const bool cutSound = checkXlsFile(shrunk, 1 << 20, &cutWhy);
    FUZZ_CHECK(cutSound == cutWhy.empty());
    if (cutSound) FUZZ_CHECK_MSG(checkXlsFile(data, size, 1 << 20, &why), why);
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
