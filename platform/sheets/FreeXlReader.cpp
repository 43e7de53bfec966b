#include "platform/sheets/FreeXlReader.h"

#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/ProgressTicker.h"
#include "platform/sheets/SerialDate.h"
#include "platform/sheets/XlsLongStrings.h"
#include "platform/sheets/XlsStream.h"

#include <freexl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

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

std::string freexlError(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "file not found";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "not enough memory";
        case FREEXL_BIFF_INVALID_SST:
            return "its shared strings do not hold together";
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        case FREEXL_CRAFTED_FILE:
            return "its records do not hold together";
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
            return "its container does not hold together";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return "no such worksheet";
        default:
            return "cannot read the workbook (error " + std::to_string(code) + ")";
    }
}

bool fail(XlsReadFailure* failure, int code) {
    *failure = {freexlKind(code), freexlError(code)};
    return false;
}

// The notes kept by cell for sheet `index` (none past those noted).
template <class Note>
const std::vector<Note>& notesOf(const std::vector<std::vector<Note>>& bySheet, int index) {
    static const std::vector<Note> kNone;
    return static_cast<std::size_t>(index) < bySheet.size() ? bySheet[static_cast<std::size_t>(index)] : kNone;
}

// The note for cell (row, column) among notes in cellBefore's order, or null.
template <class Note>
const Note* noteAt(const std::vector<Note>& notes, std::uint32_t row, std::uint32_t column) {
    if (notes.empty()) return nullptr;
    Note probe;
    probe.row = row;
    probe.column = column;
    const auto it = std::lower_bound(notes.begin(), notes.end(), probe, cellBefore<Note>);
    return it != notes.end() && it->row == row && it->column == column ? &*it : nullptr;
}

}  // namespace

std::string_view xlsNumberText(double value, char (&buffer)[kNumberTextBytes]) {
    char* const end = buffer + kNumberTextBytes;
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    constexpr double kExact = 9007199254740992.0;  // 2^53
    std::to_chars_result r;
    if (value == std::floor(value) && std::fabs(value) < kExact)
        r = std::to_chars(buffer, end, static_cast<std::int64_t>(value));
    else
        r = std::to_chars(buffer, end, value, std::chars_format::general, 15);
    return {buffer, static_cast<std::size_t>(r.ptr - buffer)};
}

std::size_t utf16Length(std::string_view utf8) {
    return xlsstream::utf16Units(utf8);
}

FreeXlReader::~FreeXlReader() {
    if (m_handle) freexl_close(m_handle);
    if (m_copy >= 0) ::close(m_copy);
}

namespace {

std::function<void()>& afterCheckHook() {
    static std::function<void()> hook;
    return hook;
}

// A descriptor closed when it goes.
struct OwnedFd {
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void FreeXlReader::setAfterCheckHook(std::function<void()> hook) {
    afterCheckHook() = std::move(hook);
}

bool FreeXlReader::openChecked(int fd, const XlsReadLimits& limits, XlsReadFailure* failure) {
    // FreeXL trusts the container's and the records' fields: it reads only what passed the
    // check (a file that shrinks meanwhile fails it), from a copy the check reads the stream
    // straight into, a file of its own in memory.
    OwnedFd copy;
    copy.fd = memfd_create("workbook", MFD_CLOEXEC);
    if (copy.fd < 0) {
        *failure = {SheetError::OutOfMemory, "cannot lay out the workbook for its reader"};
        return false;
    }
    {
        FileSource source(fd);
        BiffFacts facts;
        std::string why;
        StreamBytes stream;
        stream.placeIn(copy.fd, kWorkbookStreamAt);
        if (!checkXlsFile(source, limits.maxGridCells, &why, &facts, &stream)) {
            const SheetError kind = facts.encrypted  ? SheetError::Encrypted
                                    : facts.tooLarge ? SheetError::TooLarge
                                                     : SheetError::NotAWorkbook;
            *failure = {kind, why};
            return false;
        }
        if (afterCheckHook()) afterCheckHook()();
        // FreeXL is shown no date formats: it makes the texts of dates wrong past 2099 and in a
        // time that grows with the date. The dates are written here from their numbers.
        setDateCells(std::move(facts.dateCells), facts.base1904);
        formatsAsGeneral(stream.data(), stream.size(), facts.formatRecords);
        // Formula texts are read from the copy as their sheet is, never all at once: a sheet
        // whose texts cannot fit is refused from its measure before any is decoded.
        auto formulaTexts = std::make_unique<FormulaTexts>(
            facts.biff8, facts.codePage,
            [from = std::make_shared<FileSource>(copy.fd)](std::uint64_t at, std::size_t n, unsigned char* into) {
                return from->read(kWorkbookStreamAt + at, n, into);
            });
        setFormulas(std::move(facts.formulas), std::move(formulaTexts));
        formulasAsNumbers(stream.data(), stream.size(), facts.numberFormulas);
        m_measures = std::move(facts.measures);
        if (facts.longStrings) {
            // FreeXL cannot read this shared string table: it is read here, and FreeXL's copy
            // holds stand-ins in its place. A table that decodes holds as many strings as its
            // header counts.
            std::vector<std::string> texts;
            if (!decodeSharedStrings(stream.data(), facts.sstBegin, facts.sstEnd, &texts, &why) ||
                !placeholdSharedStrings(stream.data(), facts.sstBegin, facts.sstEnd,
                                        static_cast<std::uint32_t>(texts.size()))) {
                if (why.empty()) why = "its shared strings do not hold together";
                *failure = {SheetError::NotAWorkbook, why};
                return false;
            }
            setSharedTexts(std::move(texts), std::move(facts.sharedCells));
        }
        if (!writeWorkbookFrame(copy.fd, stream.size(), &why)) {
            *failure = {SheetError::NotAWorkbook, why.empty() ? "cannot lay out the workbook for its reader" : why};
            return false;
        }
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", copy.fd);
    if (m_copy >= 0) ::close(m_copy);
    m_copy = copy.fd;
    copy.fd = -1;
    return open(path, limits, failure);
}

bool FreeXlReader::open(const char* path, const XlsReadLimits& limits, XlsReadFailure* failure) {
    m_limits = limits;
    m_names.clear();
    int rc = freexl_open(path, &m_handle);
    if (rc != FREEXL_OK) return fail(failure, rc);  // the destructor closes the half-open handle
    // FreeXL passes over the password record and would hand the cipher text over as cells.
    unsigned int protection = 0;
    rc = freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &protection);
    if (rc != FREEXL_OK) return fail(failure, rc);
    if (protection == FREEXL_BIFF_OBFUSCATED) {
        *failure = {SheetError::Encrypted, "the workbook is protected by a password"};
        return false;
    }
    unsigned int count = 0;
    rc = freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return fail(failure, rc);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
        if (rc != FREEXL_OK) return fail(failure, rc);
        m_names.emplace_back(name ? name : "");
    }
    return true;
}

template <bool kMeasure, class Cell>
bool FreeXlReader::walk(int index, Cell&& cell, XlsReadFailure* failure, const ReadProgress& progress) {
    if (!m_handle || index < 0 || static_cast<std::size_t>(index) >= m_names.size())
        return fail(failure, FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
    int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount);
    if (rc != FREEXL_OK) return fail(failure, rc);
    rowCount = std::min<unsigned int>(rowCount, static_cast<unsigned int>(std::max(0, m_limits.maxRows)));
    columnCount = static_cast<unsigned short>(std::min<int>(columnCount, std::max(0, m_limits.maxColumns)));
    const auto maxChars = static_cast<std::size_t>(std::max(0, m_limits.maxCellChars));
    ProgressTicker ticker(progress);
    constexpr unsigned kCellsBetweenTicks = 4096;
    unsigned cellsSinceTick = kCellsBetweenTicks;  // the first row looks
    char number[kNumberTextBytes];
    static const DateCells kNoDates;
    const DateCells& dates =
        static_cast<std::size_t>(index) < m_dateCells.size() ? m_dateCells[static_cast<std::size_t>(index)] : kNoDates;
    const std::vector<SharedCell>& sharedCells = notesOf(m_sharedCells, index);
    // A cell that shows a string of a table read apart: FreeXL holds a stand-in for it.
    const auto sharedText = [&](unsigned int r, unsigned short c, std::string_view* text) {
        const SharedCell* cell = noteAt(sharedCells, r, c);
        if (!cell || cell->index >= m_sharedTexts.size()) return false;
        *text = m_sharedTexts[cell->index];
        return true;
    };
    // The formula cells, met in the walk's own order.
    const std::vector<FormulaCell>& formulas = notesOf(m_formulas, index);
    auto nextFormula = formulas.begin();
    const auto formulaResult = [&](unsigned int r, unsigned short c, std::string_view* text) {
        while (nextFormula != formulas.end() &&
               (nextFormula->row < r || (nextFormula->row == r && nextFormula->column < c)))
            ++nextFormula;
        if (nextFormula == formulas.end() || nextFormula->row != r || nextFormula->column != c) return;
        const FormulaCell& f = *nextFormula;
        if (f.fixed)
            *text = f.fixed;
        else if (m_formulaTexts)
            *text = m_formulaTexts->text(f);
    };
    for (unsigned int r = 0; r < rowCount; ++r) {
        // The clock is looked at every few thousand cells (a row counting one more), not at every row.
        cellsSinceTick += columnCount + 1u;
        if (cellsSinceTick >= kCellsBetweenTicks) {
            cellsSinceTick = 0;
            if (!ticker.tick(double(r) / rowCount)) {
                *failure = {SheetError::Cancelled, "cancelled"};
                return false;
            }
        }
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(m_handle, r, c, &value);
            if (rc != FREEXL_OK) return fail(failure, rc);
            std::string_view text;
            bool isNumber = false;
            switch (value.type) {
                case FREEXL_CELL_INT:
                case FREEXL_CELL_DOUBLE:
                    isNumber = true;
                    // Measured, a number counts the longest text it may take, unwritten.
                    if constexpr (kMeasure)
                        text = std::string_view(number, kLongestNumberText);
                    else if (const DateShown shown = dates.shown(r, c); shown != DateShown::None)
                        text = serialShownText(
                            value.type == FREEXL_CELL_INT ? double(value.value.int_value) : value.value.double_value,
                            m_base1904, shown, number);
                    else if (value.type == FREEXL_CELL_INT)
                        text = xlsNumberText(value.value.int_value, number);
                    else
                        text = xlsNumberText(value.value.double_value, number);
                    break;
                case FREEXL_CELL_SST_TEXT:
                    if (sharedText(r, c, &text)) break;
                    if (value.value.text_value) text = value.value.text_value;
                    break;
                case FREEXL_CELL_TEXT:
                    if (value.value.text_value) text = value.value.text_value;
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_TIME:
                case FREEXL_CELL_DATETIME:
                    // Only a workbook opened without the check (open): openChecked shows FreeXL no
                    // date formats (formatsAsGeneral), and the dates are written above.
                    if (value.value.text_value) text = value.value.text_value;
                    if (value.type == FREEXL_CELL_DATETIME && text.size() > 9 &&
                        text.substr(text.size() - 9) == " 00:00:00")
                        text.remove_suffix(9);
                    break;
                default:
                    // A formula FreeXL passed over reads as its result.
                    if (!formulas.empty()) formulaResult(r, c, &text);
                    break;
            }
            if (text.empty()) continue;
            // Within the bound in bytes, a text is within it in UTF-16 units too.
            if (!(kMeasure && isNumber) && text.size() > maxChars && utf16Length(text) > maxChars) {
                *failure = {SheetError::TooLarge, "a cell holds more than " + std::to_string(maxChars) + " characters"};
                return false;
            }
            cell(r, c, text, isNumber);
        }
    }
    return true;
}

bool FreeXlReader::readSheet(int index, const CellSink& cell, XlsReadFailure* failure, const ReadProgress& progress) {
    return walk<false>(
        index,
        [&](unsigned int r, unsigned short c, std::string_view text, bool) { cell(static_cast<int>(r), c, text); },
        failure, progress);
}

bool FreeXlReader::measureSheet(int index, SheetSize* size, XlsReadFailure* failure) {
    *size = {};
    // The check counted the sheet's cells within the grid FreeXL gives: when the limits take
    // the whole grid and no text may pass its bound, that is what the walk gives (else the walk
    // measures, and tells a text past its bound).
    if (m_handle && index >= 0 && static_cast<std::size_t>(index) < std::min(m_names.size(), m_measures.size())) {
        const SheetMeasure& m = m_measures[static_cast<std::size_t>(index)];
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) == FREEXL_OK &&
            freexl_worksheet_dimensions(m_handle, &rows, &columns) == FREEXL_OK && rows == m.gridRows &&
            columns == m.gridColumns && m.gridRows <= m_limits.maxRows && m.gridColumns <= m_limits.maxColumns &&
            m.longest <= static_cast<std::size_t>(std::max(0, m_limits.maxCellChars))) {
            *size = {m.rows, m.cells, m.chars, m.least};
            return true;
        }
    }
    return walk<true>(
        index,
        [size](unsigned int r, unsigned short, std::string_view text, bool isNumber) {
            size->rows = std::size_t(r) + 1;
            ++size->cells;
            size->chars += text.size();  // never fewer than its UTF-16 units; spares decoding it twice
            size->least += isNumber ? 1 : (text.size() + 2) / 3;  // a unit takes at most three bytes
        },
        failure, ReadProgress{});
}

}  // namespace tavo::sheets
