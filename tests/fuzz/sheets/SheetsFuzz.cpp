// One input, read the three ways a user's file is read: as an .xls workbook (through the
// reader child, as the program reads it), as an .xlsx workbook and as a text file, with small
// limits injected. Nothing may crash, hang or grow without bound: no row, column or cell
// beyond the limits; the two table views of a sheet keep its rows; a text file gives no more
// pieces than it has line ends and no piece longer than the line cap; the texts of a sheet's
// cells, all together, stay within the bound on what a workbook holds; a seed named
// "damaged-..." reads as a damaged .xls. The input stays in memory (no file is written per
// input).
#include "platform/sheets/TextLineReader.h"
#include "platform/sheets/Workbook.h"
#include "tests/fuzz/sheets/HeldRowsCheck.h"
#include "tests/fuzz/sheets/MemFile.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/XlsReaderChild.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

using namespace tavo::sheets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool reader = (tavo::fuzz::useXlsReaderChild(), true);
    (void)reader;
    static tavo::fuzz::MemFile file;
    if (!file.set(data, size)) return 0;
    const QString path = file.path();

    SheetLimits limits;
    limits.maxPartBytes = 4 * 1024 * 1024;
    limits.maxCellChars = 2000;
    limits.maxRows = 5000;
    limits.maxColumns = 300;
    limits.maxXlsGridCells = 1 << 20;
    limits.maxBookChars = 200000;
    const bool damagedSeed =
        std::filesystem::path(tavo::fuzz::currentInputName()).filename().string().rfind("damaged-", 0) == 0;
    bool xlsDamaged = false;
    for (BookKind kind : {BookKind::Xls, BookKind::Xlsx}) {
        SheetStatus status;
        auto book = Workbook::open(path, kind, &status, limits);
        FUZZ_CHECK(static_cast<bool>(book) == (status.error == SheetError::None));
        if (kind == BookKind::Xls && status.error == SheetError::NotAWorkbook) xlsDamaged = true;
        if (!book) continue;
        for (int i = 0; i < book->sheetNames().size() && i < 8; ++i) {
            SheetRows rows;
            if (!book->readSheet(i, &rows, &status)) {
                FUZZ_CHECK(status.error != SheetError::None && rows.rowCount() == 0);
                if (kind == BookKind::Xls && status.error == SheetError::NotAWorkbook) xlsDamaged = true;
                continue;
            }
            // What every cell shows, taken out of the sheet, stays within the workbook's bound.
            tavo::fuzz::CheckHeldRows(rows, limits);
            if (qint64(rows.rowCount()) * rows.columnCount() > 20000) continue;  // the padded views stay small
            const SheetTable data = toTable(rows, HeaderRow::IsData);
            const SheetTable named = toTable(rows, HeaderRow::NamesColumns, 3);
            FUZZ_CHECK(data.rows.size() == rows.rowCount());
            FUZZ_CHECK(named.rows.size() == qMax(0, rows.rowCount() - 1));
            FUZZ_CHECK(data.columns.size() == rows.columnCount());
            FUZZ_CHECK(named.columns.size() == qMin(3, rows.columnCount()));
            for (const QStringList& row : data.rows) FUZZ_CHECK(row.size() == data.columns.size());
        }
    }
    FUZZ_CHECK_MSG(!damagedSeed || xlsDamaged, "a seed named damaged-... read as a sound .xls");
    TextLineReader text(64);
    if (text.open(path)) {
        QString line;
        qint64 pieces = 0;
        while (text.next(&line)) {
            ++pieces;
            FUZZ_CHECK_MSG(line.size() <= text.maxLineBytes(), std::to_string(line.size()));
        }
        FUZZ_CHECK_MSG(pieces <= static_cast<qint64>(size) + 1, std::to_string(pieces));
    }
    return 0;
}
