#pragma once

// A workbook for the import windows' tests that fails the way a file too big for the memory
// left does: its sheet list reads, and reading a sheet throws std::bad_alloc (which the layer
// turns into SheetError::OutOfMemory).

#include "client/widgets/SheetImport.h"

#include <new>

namespace tavo::test {

class BadAllocWorkbook final : public sheets::Workbook {
public:
    BadAllocWorkbook() : Workbook(sheets::SheetLimits{}) { m_names = {QStringLiteral("Sheet1")}; }

protected:
    bool doReadSheet(int, sheets::SheetRows*, sheets::SheetStatus*, const sheets::ReadProgress&) override {
        throw std::bad_alloc();
    }
};

// An opener that gives BadAllocWorkbook for any path.
inline OpenWorkbook badAllocOpener() {
    return [](const QString&, sheets::BookKind, sheets::SheetStatus*, const sheets::ReadProgress&) {
        return std::make_unique<BadAllocWorkbook>();
    };
}

// An opener through the layer with these limits (small ones make small crafted files enough).
inline OpenWorkbook limitedOpener(sheets::SheetLimits limits) {
    return [limits](const QString& path, sheets::BookKind kind, sheets::SheetStatus* status,
                    const sheets::ReadProgress& progress) {
        return sheets::Workbook::open(path, kind, status, limits, progress);
    };
}

}  // namespace tavo::test
