#pragma once

// An Office Open workbook (.xlsx) read with minizip and QXmlStreamReader: the workbook part
// for sheet names and the date system, the shared strings, the cell styles for dates, and
// the sheet parts, each streamed out of the archive rather than unpacked whole.

#include "platform/sheets/SerialDate.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxPartIndex.h"

#include <QHash>
#include <QList>

namespace tavo::sheets {

class XlsxBook final : public Workbook {
public:
    static std::unique_ptr<XlsxBook> open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                          SheetStatus* status);
    ~XlsxBook() override;

protected:
    bool doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) override;
    qint64 heldChars() const override { return m_shared->heldChars() + m_namesHeld + m_stylesHeld; }

private:
    explicit XlsxBook(const SheetLimits& limits) : Workbook(limits) {}
    bool load(const ReadProgress& progress, SheetStatus* status);
    bool loadSharedStrings(const QString& part, const ReadProgress& progress, SheetStatus* status);
    bool loadStyles(const QString& part, SheetStatus* status);

    bool indexParts(const ReadProgress& progress, SheetStatus* status);

    void* m_zip = nullptr;  // unzFile
    PartIndex m_places;
    int m_fd = -1;             // the checked descriptor until minizip's stream owns it
    QStringList m_sheetParts;  // archive paths of the worksheets, beside m_names
    std::shared_ptr<SharedStrings> m_shared = std::make_shared<SharedStrings>();
    QList<DateShown> m_styleShown;  // per cell style (cellXfs index): what its format shows of a date
    bool m_base1904 = false;
    qint64 m_namesHeld = 0;   // what the sheet names hold, as the budget counts
    qint64 m_stylesHeld = 0;  // what the cell styles hold
};

}  // namespace tavo::sheets
