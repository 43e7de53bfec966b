#pragma once

// What a sheet read from any input must hold: no row or column beyond the limits; each row's
// cells in ascending columns, never empty and within the cell bound, the row as wide as its
// last cell; the held cells counted right; and all its texts within the workbook's bound.
// each(row, column, text) sees every cell, for a harness's own checks.

#include "platform/sheets/Workbook.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <string>

namespace tavo::fuzz {

template <typename Each>
void CheckHeldRows(const sheets::SheetRows& rows, const sheets::SheetLimits& limits, Each each) {
    FUZZ_CHECK_MSG(rows.rowCount() <= limits.maxRows, std::to_string(rows.rowCount()));
    FUZZ_CHECK_MSG(rows.columnCount() <= limits.maxColumns, std::to_string(rows.columnCount()));
    qsizetype held = 0;
    qint64 chars = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        int last = -1;
        rows.forEachCell(r, [&](int column, const QString& text) {
            FUZZ_CHECK(column > last && column < rows.columnCount());
            FUZZ_CHECK(!text.isEmpty() && text.size() <= limits.maxCellChars);
            each(r, column, text);
            last = column;
            ++held;
            chars += text.size() + sheets::kHeldPlaceChars;
        });
        FUZZ_CHECK(rows.rowWidth(r) == last + 1);
    }
    FUZZ_CHECK(held == rows.heldCells());
    FUZZ_CHECK_MSG(chars <= limits.maxBookChars, std::to_string(chars));
}

inline void CheckHeldRows(const sheets::SheetRows& rows, const sheets::SheetLimits& limits) {
    CheckHeldRows(rows, limits, [](int, int, const QString&) {});
}

}  // namespace tavo::fuzz
