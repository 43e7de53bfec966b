#pragma once

// An Excel 97-2003 workbook read with FreeXL in this process. Only the .xls reader program
// uses it (and the harness and benchmark that measure it alone): FreeXL trusts fields of the
// file that a crafted one can make lie, so the program itself reads .xls through that child
// (XlsBook) and lives whatever FreeXL does.

#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/Workbook.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavo::sheets {

class FreeXlReader {
public:
    FreeXlReader() = default;
    ~FreeXlReader();
    FreeXlReader(const FreeXlReader&) = delete;
    FreeXlReader& operator=(const FreeXlReader&) = delete;

    // Opens `path` (already past checkXlsFile) and reads its sheet names; false with *status.
    bool open(const QString& path, const SheetLimits& limits, SheetStatus* status);
    const QStringList& sheetNames() const { return m_names; }

    // Reads sheet `index`, calling cell(row, column, text) for each cell with text in
    // ascending rows, then columns, within SheetLimits' rows and columns; false with *status
    // when it cannot (a cell beyond maxCellChars, the hook asked to stop, a FreeXL error).
    using CellSink = std::function<void(int row, int column, const QString& text)>;
    bool readSheet(int index, const CellSink& cell, SheetStatus* status, const ReadProgress& progress = {});

    // The same into rows.
    bool readSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress = {}) {
        int open = -1;  // the row whose cells are being added; the rows before it are ended
        const bool ok = readSheet(
            index,
            [&](int row, int column, const QString& text) {
                if (row != open) {
                    if (open >= 0) rows->endRow();
                    rows->appendEmptyRows(row - open - 1);
                    open = row;
                }
                rows->addCell(column, text);
            },
            status, progress);
        if (ok && open >= 0) rows->endRow();
        return ok;
    }

private:
    const void* m_handle = nullptr;
    SheetLimits m_limits;
    QStringList m_names;
};

}  // namespace tavo::sheets
