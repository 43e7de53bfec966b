#include "platform/sheets/XlsBook.h"

#include "platform/sheets/CellText.h"
#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/ProgressTicker.h"

#include <QFile>

#include <freexl.h>

#include <algorithm>

namespace tavo::sheets {

namespace {

SheetError freexlKind(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return SheetError::Unreadable;
        case FREEXL_INSUFFICIENT_MEMORY:
            return SheetError::OutOfMemory;
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return SheetError::NoSuchSheet;
        default:
            return SheetError::NotAWorkbook;
    }
}

QString freexlError(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("file not found");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("not enough memory");
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("not an Excel 97-2003 workbook, or a damaged one");
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return QStringLiteral("no such worksheet");
        default:
            return QStringLiteral("cannot read the workbook (error %1)").arg(code);
    }
}

}  // namespace

std::unique_ptr<XlsBook> XlsBook::open(const QString& path, const SheetLimits& limits, SheetStatus* status) {
    const auto fail = [status](int rc) {
        *status = {freexlKind(rc), freexlError(rc)};
        return nullptr;
    };
    // FreeXL trusts the container's fields; it sees only a file whose structure holds.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *status = {SheetError::Unreadable, file.errorString()};
        return nullptr;
    }
    const qint64 size = file.size();
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    QString why;
    if (!bytes || !checkXlsFile(bytes, static_cast<std::size_t>(size), limits.maxXlsGridCells, &why)) {
        *status = {SheetError::NotAWorkbook, QStringLiteral("not an Excel 97-2003 workbook, or a damaged one") +
                                                 (why.isEmpty() ? QString() : QStringLiteral(": ") + why)};
        return nullptr;
    }
    file.unmap(const_cast<uchar*>(bytes));
    // FreeXL opens the file it was given by name; through the descriptor already open it reads
    // the very file that was checked, even if the path is replaced meanwhile.
    const QString opened = QStringLiteral("/proc/self/fd/%1").arg(file.handle());
    const QByteArray local = QFile::exists(opened) ? QFile::encodeName(opened) : QFile::encodeName(path);
    std::unique_ptr<XlsBook> book(new XlsBook(limits));
    int rc = freexl_open(local.constData(), &book->m_handle);
    if (rc != FREEXL_OK) return fail(rc);  // the destructor closes the half-open handle
    unsigned int count = 0;
    rc = freexl_get_info(book->m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return fail(rc);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(book->m_handle, static_cast<unsigned short>(i), &name);
        if (rc != FREEXL_OK) return fail(rc);
        book->m_names.append(QString::fromUtf8(name ? name : ""));
    }
    return book;
}

XlsBook::~XlsBook() {
    if (m_handle) freexl_close(m_handle);
}

bool XlsBook::doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) {
    const auto fail = [status](int rc) {
        *status = {freexlKind(rc), freexlError(rc)};
        return false;
    };
    int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount);
    if (rc != FREEXL_OK) return fail(rc);
    rowCount = std::min<unsigned int>(rowCount, static_cast<unsigned int>(std::max(0, m_limits.maxRows)));
    columnCount = static_cast<unsigned short>(std::min<int>(columnCount, std::max(0, m_limits.maxColumns)));
    // FreeXL applies the workbook's date system itself and hands dates over as text.
    ProgressTicker ticker(progress);
    int pendingEmpty = 0;  // empty rows held until a later row shows they are inside the range
    QString text;
    for (unsigned int r = 0; r < rowCount; ++r) {
        if (!ticker.tick(rowCount ? double(r) / rowCount : 0)) {
            *status = {SheetError::Cancelled, sheetErrorName(SheetError::Cancelled)};
            return false;
        }
        bool any = false;
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(m_handle, r, c, &value);
            if (rc != FREEXL_OK) return fail(rc);
            text.clear();
            switch (value.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = numberText(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
                    break;
                case FREEXL_CELL_DATETIME: {
                    text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
                    if (text.endsWith(QLatin1String(" 00:00:00"))) text.chop(9);
                    break;
                }
                default:
                    break;
            }
            if (text.isEmpty()) continue;
            if (text.size() > m_limits.maxCellChars) {
                *status = {SheetError::TooLarge,
                           QStringLiteral("a cell holds more than %1 characters").arg(m_limits.maxCellChars)};
                return false;
            }
            if (!any) {
                rows->appendEmptyRows(pendingEmpty);
                pendingEmpty = 0;
                any = true;
            }
            rows->addCell(c, text);
        }
        if (any)
            rows->endRow();
        else
            ++pendingEmpty;
    }
    return true;
}

}  // namespace tavo::sheets
