#pragma once

// An Office Open workbook (.xlsx) read with minizip and QXmlStreamReader: the workbook part
// for sheet names and the date system, the shared strings, the cell styles for dates, and
// the sheet parts, each streamed out of the archive rather than unpacked whole.

#include "platform/sheets/Workbook.h"

#include <QHash>
#include <QList>

namespace tavo::sheets {

class XlsxBook final : public Workbook {
public:
    static std::unique_ptr<XlsxBook> open(const QString& path, QString* error);
    ~XlsxBook() override;

    QStringList sheetNames() const override { return m_names; }
    bool readSheet(int index, SheetRows* rows, QString* error) override;

private:
    XlsxBook() = default;
    bool load(QString* error);
    bool loadSharedStrings(const QString& part, QString* error);
    bool loadStyles(const QString& part, QString* error);

    void* m_zip = nullptr;  // unzFile
    QStringList m_names;
    QStringList m_sheetParts;   // archive paths of the worksheets, beside m_names
    QStringList m_shared;       // shared strings
    QList<bool> m_styleIsDate;  // per cell style (cellXfs index)
    bool m_base1904 = false;
};

}  // namespace tavo::sheets
