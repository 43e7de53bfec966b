#pragma once

// An Excel 97-2003 workbook read with FreeXL in this process. Only the .xls reader program
// uses it (and the tests and benchmark that measure it alone): FreeXL trusts fields of the
// file that a crafted one can make lie, so the program itself reads .xls through that child
// (XlsBook) and lives whatever FreeXL does. It needs nothing but FreeXL and the standard
// library, so the reader program starts at once.

#include "platform/sheets/BiffCheck.h"
#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/SheetError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::sheets {

// What the reader takes of a sheet: rows and columns past these are not read; a cell longer
// than maxCellChars (UTF-16 units, as the program counts) fails the read.
struct XlsReadLimits {
    int maxRows = 0;
    int maxColumns = 0;
    int maxCellChars = 0;
    std::int64_t maxGridCells = 0;  // what the structure check lets the grids declare in all
};

struct XlsReadFailure {
    SheetError kind = SheetError::None;
    std::string detail;  // English, for logs
};

// A number cell's text, the form the program gives numbers in every workbook: an integral
// value within the exact range of a double as its digits, anything else in the shortest form
// that keeps 15 significant digits. Written into `buffer`; the text is returned.
inline constexpr std::size_t kNumberTextBytes = 32;
std::string_view xlsNumberText(double value, char (&buffer)[kNumberTextBytes]);

// The length of a UTF-8 text in UTF-16 units.
std::size_t utf16Length(std::string_view utf8);

class FreeXlReader {
public:
    FreeXlReader() = default;
    ~FreeXlReader();
    FreeXlReader(const FreeXlReader&) = delete;
    FreeXlReader& operator=(const FreeXlReader&) = delete;

    // Checks the workbook open as `fd` (checkXlsFile, read in pieces), then lets FreeXL open a
    // private copy of the workbook stream the check read, never the file again: a file that
    // changes meanwhile is read as it was checked. False with *failure (Encrypted for a
    // workbook saved with a password, TooLarge past the bounds, NotAWorkbook otherwise).
    bool openChecked(int fd, const XlsReadLimits& limits, XlsReadFailure* failure);
    // Tests: called once the check has read the file and before FreeXL opens anything (a test
    // rewrites the file there). Empty: none.
    static void setAfterCheckHook(std::function<void()> hook);

    // Opens `path` (already past checkXlsFile) and reads its sheet names; false with *failure
    // (Encrypted for a workbook saved with a password).
    bool open(const char* path, const XlsReadLimits& limits, XlsReadFailure* failure);
    // The number cells the structure check found date-formatted (BiffFacts::dateCells), by
    // sheet, and the workbook's date system: such a cell reads as its date (SerialDate.h),
    // whatever FreeXL makes of it.
    void setDateCells(std::vector<DateCells> cells, bool base1904) {
        m_dateCells = std::move(cells);
        m_base1904 = base1904;
    }
    // A shared string table FreeXL cannot read, read apart (XlsLongStrings.h): the texts of
    // the cells that show its strings (BiffFacts::sharedCells) come from `texts`.
    void setSharedTexts(std::vector<std::string> texts, std::vector<std::vector<SharedCell>> cells) {
        m_sharedTexts = std::move(texts);
        m_sharedCells = std::move(cells);
    }
    // The formula cells' results other than numbers (BiffFacts::formulas), their texts decoded
    // by `texts` as their cells are read: FreeXL gives nothing for such a cell, so it reads as
    // its result.
    void setFormulas(std::vector<std::vector<FormulaCell>> cells, std::unique_ptr<FormulaTexts> texts) {
        m_formulas = std::move(cells);
        m_formulaTexts = std::move(texts);
    }
    // UTF-8, in the workbook's order.
    const std::vector<std::string>& sheetNames() const { return m_names; }

    // Reads sheet `index`, calling cell(row, column, text) for each cell with text (UTF-8, not
    // empty) in ascending rows, then columns, within the limits' rows and columns; false with
    // *failure when it cannot (a cell beyond maxCellChars, the hook asked to stop, a FreeXL
    // error).
    using CellSink = std::function<void(int row, int column, std::string_view text)>;
    bool readSheet(int index, const CellSink& cell, XlsReadFailure* failure, const ReadProgress& progress = {});

    // What readSheet(index) will give: its rows (up to the last with a cell), its cells and
    // the bytes of their texts (UTF-8: never fewer than their UTF-16 units; a number at the
    // longest its text may be), so the rows can be laid out at their size at once; and no more
    // than the UTF-16 units their texts take (a third of their bytes, one for a number), so a
    // sheet too large can be refused before its cells are read.
    struct SheetSize {
        std::size_t rows = 0;
        std::size_t cells = 0;
        std::size_t chars = 0;
        std::size_t least = 0;
    };
    // Opened through openChecked, a sheet read whole is measured by the check's walk
    // (BiffFacts::measures: its texts in exact UTF-16 units), not by a walk of its cells.
    bool measureSheet(int index, SheetSize* size, XlsReadFailure* failure);

private:
    // Calls cell(row, column, text) for each cell with text, as readSheet describes.
    // Measuring, numbers are not written out (measureSheet counts them at their longest).
    template <bool kMeasure, class Cell>
    bool walk(int index, Cell&& cell, XlsReadFailure* failure, const ReadProgress& progress);

    const void* m_handle = nullptr;
    XlsReadLimits m_limits;
    std::vector<std::string> m_names;
    std::vector<DateCells> m_dateCells;
    bool m_base1904 = false;
    std::vector<std::string> m_sharedTexts;
    std::vector<std::vector<SharedCell>> m_sharedCells;
    std::vector<std::vector<FormulaCell>> m_formulas;
    std::unique_ptr<FormulaTexts> m_formulaTexts;
    int m_copy = -1;                       // the copy FreeXL reads (openChecked), where the formula texts are read from
    std::vector<SheetMeasure> m_measures;  // the check's, by sheet (openChecked)
};

}  // namespace tavo::sheets
