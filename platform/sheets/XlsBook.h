#pragma once

// An Excel 97-2003 workbook: its container and records pass our own check first, then FreeXL
// reads it in a child process (XlsChild), so a file that makes FreeXL fault ends that process,
// never this one, and reads as damaged.

#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsChild.h"
#include "platform/sheets/XlsStreamReader.h"

#include <QFile>

#include <memory>

namespace tavo::sheets {

class XlsBook final : public Workbook {
public:
    static std::unique_ptr<XlsBook> open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                         SheetStatus* status);
    ~XlsBook() override;

protected:
    bool doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) override;
    // The sheet names, held for as long as the book.
    qint64 heldChars() const override { return m_namesHeld; }

private:
    explicit XlsBook(const SheetLimits& limits) : Workbook(limits), m_reader(limits) {}
    // Starts the reader on the file and hears its sheet names.
    bool startReader(const ReadProgress& progress, SheetStatus* status);
    // Lets the started reader open the checked file and hears its sheet names.
    bool hearNames(const ReadProgress& progress, SheetStatus* status);
    bool askForSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress);

    QFile m_file;      // the checked file, open for as long as the book
    int m_sheets = 0;  // the sheets the structural check counted
    XlsChild m_child;
    xlsstream::Reader m_reader;
    qint64 m_namesHeld = 0;
};

}  // namespace tavo::sheets
