#include "platform/sheets/XlsBook.h"

#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/RegularFile.h"

#include <sys/mman.h>

namespace tavo::sheets {

std::unique_ptr<XlsBook> XlsBook::open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                       SheetStatus* status) {
    std::unique_ptr<XlsBook> book(new XlsBook(limits));
    QFile& file = book->m_file;
    QString reason;
    if (!openRegularFile(path, &file, &reason)) {
        *status = {SheetError::Unreadable, reason};
        return nullptr;
    }
    // The reader starts while the file is checked, and waits: FreeXL trusts the container's
    // fields, so it opens only a file whose structure holds.
    SheetStatus started;
    const bool running = book->m_child.start(file.handle(), limits, &started);
    const qint64 size = file.size();
    // The check reads every byte: mapped all at once rather than a fault at a time.
    void* mapped = size > 0 ? mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                   file.handle(), 0)
                            : MAP_FAILED;
    const auto* bytes = mapped != MAP_FAILED ? static_cast<const unsigned char*>(mapped) : nullptr;
    QString why;
    BiffFacts facts;
    const bool sound =
        bytes && checkXlsFile(bytes, static_cast<std::size_t>(size), limits.maxXlsGridCells, &why, &facts);
    if (bytes) munmap(mapped, static_cast<std::size_t>(size));
    if (facts.encrypted) {
        *status = {SheetError::Encrypted, why};
        return nullptr;  // the reader, never told to go, is stopped with the book
    }
    if (!sound) {
        *status = xlsDamaged(why);
        return nullptr;
    }
    if (!running) {
        *status = started;
        return nullptr;
    }
    book->m_sheets = facts.sheets;
    if (!book->hearNames(progress, status)) return nullptr;
    book->m_names = book->m_reader.names();
    book->m_namesHeld = book->m_reader.namesHeldChars();
    return book;
}

XlsBook::~XlsBook() = default;

bool XlsBook::startReader(const ReadProgress& progress, SheetStatus* status) {
    // The reader gets the descriptor already open: it reads the very file that was checked,
    // even if the path is replaced meanwhile.
    return m_child.start(m_file.handle(), m_limits, status) && hearNames(progress, status);
}

bool XlsBook::hearNames(const ReadProgress& progress, SheetStatus* status) {
    if (!m_child.go()) {
        *status = xlsDamaged(QStringLiteral("its reader is gone"));
        return false;
    }
    m_reader.expectNames(m_sheets);
    return m_child.await(m_reader, progress, status);
}

bool XlsBook::doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) {
    try {
        return askForSheet(index, rows, status, progress);
    } catch (...) {
        // Out of memory here, mid-answer: the rest of that answer must not be taken for the
        // next one.
        m_child.stop();
        throw;
    }
}

bool XlsBook::askForSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) {
    if (!m_child.running()) {
        // A reader stopped by an earlier failure is started again, and must tell the same sheets.
        if (!startReader(progress, status)) return false;
        if (m_reader.names() != m_names) {
            m_child.stop();
            *status = xlsDamaged(QStringLiteral("its reader changed its sheets"));
            return false;
        }
    }
    if (!m_child.send(xlsstream::sheetRequest(index))) {
        *status = xlsDamaged(QStringLiteral("its reader is gone"));
        return false;
    }
    m_reader.expectSheet(rows);
    return m_child.await(m_reader, progress, status);
}

}  // namespace tavo::sheets
