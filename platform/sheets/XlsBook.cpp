#include "platform/sheets/XlsBook.h"

#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/RegularFile.h"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace tavo::sheets {

namespace {

std::function<void(int)>& beforeReaderHook() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void XlsBook::setBeforeReaderHook(std::function<void(int fd)> hook) {
    beforeReaderHook() = std::move(hook);
}

std::unique_ptr<XlsBook> XlsBook::open(const QString& path, const SheetLimits& limits, const ReadProgress& progress,
                                       SheetStatus* status) {
    std::unique_ptr<XlsBook> book(new XlsBook(limits));
    QFile& file = book->m_file;
    QString reason;
    if (!openRegularFile(path, &file, &reason)) {
        *status = {SheetError::Unreadable, reason};
        return nullptr;
    }
    // The reader starts while the first sector is looked at, and waits for its go.
    SheetStatus started;
    const bool running = book->m_child.start(file.handle(), limits, &started);
    // A file that is no compound file is refused here, whatever its size: one read of its
    // header. The rest of the check is the reader's, in pieces, where a file that changes
    // meanwhile can harm nothing but that process.
    unsigned char header[kCompoundHeaderBytes];
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::pread(file.handle(), header + got, sizeof header - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string why;
    if (!checkCompoundHeader(header, got, &why)) {
        *status = xlsDamaged(QString::fromStdString(why));
        return nullptr;  // the reader, never told to go, is stopped with the book
    }
    if (!running) {
        *status = started;
        return nullptr;
    }
    if (beforeReaderHook()) beforeReaderHook()(file.handle());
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
    // As many names as a workbook can number; what they hold counts in the book's budget.
    m_reader.expectNames(65535);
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
