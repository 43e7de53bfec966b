#include "platform/sheets/FreeXlReader.h"

#include "platform/sheets/CellText.h"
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

FreeXlReader::~FreeXlReader() {
    if (m_handle) freexl_close(m_handle);
}

bool FreeXlReader::open(const QString& path, const SheetLimits& limits, SheetStatus* status) {
    const auto fail = [status](int rc) {
        *status = {freexlKind(rc), freexlError(rc)};
        return false;
    };
    m_limits = limits;
    m_names.clear();
    const QByteArray local = QFile::encodeName(path);
    int rc = freexl_open(local.constData(), &m_handle);
    if (rc != FREEXL_OK) return fail(rc);  // the destructor closes the half-open handle
    unsigned int count = 0;
    rc = freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return fail(rc);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
        if (rc != FREEXL_OK) return fail(rc);
        m_names.append(QString::fromUtf8(name ? name : ""));
    }
    return true;
}

bool FreeXlReader::readSheet(int index, const CellSink& cell, SheetStatus* status, const ReadProgress& progress) {
    const auto fail = [status](int rc) {
        *status = {freexlKind(rc), freexlError(rc)};
        return false;
    };
    if (!m_handle || index < 0 || index >= m_names.size()) return fail(FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
    int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount);
    if (rc != FREEXL_OK) return fail(rc);
    rowCount = std::min<unsigned int>(rowCount, static_cast<unsigned int>(std::max(0, m_limits.maxRows)));
    columnCount = static_cast<unsigned short>(std::min<int>(columnCount, std::max(0, m_limits.maxColumns)));
    // FreeXL applies the workbook's date system itself and hands dates over as text.
    ProgressTicker ticker(progress);
    QString text;
    for (unsigned int r = 0; r < rowCount; ++r) {
        if (!ticker.tick(rowCount ? double(r) / rowCount : 0)) {
            *status = {SheetError::Cancelled, QStringLiteral("cancelled")};
            return false;
        }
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
            cell(static_cast<int>(r), c, text);
        }
    }
    return true;
}

}  // namespace tavo::sheets
