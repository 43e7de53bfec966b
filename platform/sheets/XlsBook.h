#pragma once

// An Excel 97-2003 workbook read through FreeXL.

#include "platform/sheets/Workbook.h"

namespace tavo::sheets {

class XlsBook final : public Workbook {
public:
    static std::unique_ptr<XlsBook> open(const QString& path, QString* error);
    ~XlsBook() override;

    QStringList sheetNames() const override { return m_names; }
    bool readSheet(int index, SheetRows* rows, QString* error) override;

private:
    XlsBook() = default;
    const void* m_handle = nullptr;
    QStringList m_names;
};

}  // namespace tavo::sheets
