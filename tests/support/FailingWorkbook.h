#pragma once

// A workbook for the import windows' tests that fails the way a file too big for the memory
// left does: its sheet list reads, and reading a sheet throws std::bad_alloc.

#include "client/widgets/SheetImport.h"

#include <new>

namespace tavo::test {

class BadAllocWorkbook final : public sheets::Workbook {
public:
    QStringList sheetNames() const override { return {QStringLiteral("Sheet1")}; }
    bool readSheet(int, sheets::SheetRows*, QString*) override { throw std::bad_alloc(); }
};

// An opener that gives BadAllocWorkbook for any path.
inline OpenWorkbook badAllocOpener() {
    return [](const QString&, sheets::BookKind, QString*) { return std::make_unique<BadAllocWorkbook>(); };
}

}  // namespace tavo::test
