#pragma once

// An Excel 97-2003 workbook read through FreeXL.

#include "platform/sheets/Workbook.h"

namespace tavo::sheets {

class XlsBook final : public Workbook {
public:
    static std::unique_ptr<XlsBook> open(const QString& path, const SheetLimits& limits, SheetStatus* status);
    ~XlsBook() override;

protected:
    bool doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) override;

private:
    explicit XlsBook(const SheetLimits& limits) : Workbook(limits) {}
    const void* m_handle = nullptr;
};

}  // namespace tavo::sheets
