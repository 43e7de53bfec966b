#pragma once

// An Excel 97-2003 workbook, read in a child process (XlsChild): there its container and
// records pass our own check, read in pieces, then FreeXL reads it, so a file that makes
// FreeXL fault, or that shrinks while it is read, ends that process, never this one, and
// reads as damaged. This process reads only the file's first sector, to refuse at once a file
// that is no compound file, however large; it never maps the file.

#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsChild.h"
#include "platform/sheets/XlsStreamReader.h"

#include <QFile>

#include <functional>
#include <memory>

namespace tavo::sheets {

class XlsBook final : public Workbook {
public:
    static std::unique_ptr<XlsBook> open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                         SheetStatus* status);
    ~XlsBook() override;

    // Tests: called with the open file once this process has looked at its first sector and
    // before the reader is let at it (a test shrinks or rewrites the file there). Empty: none.
    static void setBeforeReaderHook(std::function<void(int fd)> hook);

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

    QFile m_file;  // the file, open for as long as the book
    XlsChild m_child;
    xlsstream::Reader m_reader;
    qint64 m_namesHeld = 0;
};

}  // namespace tavo::sheets
