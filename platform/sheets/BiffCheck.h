#pragma once

// The record check of an .xls workbook stream, the second half of what an .xls file passes
// before FreeXL opens it (the first is the container check).
//
// FreeXL allocates a grid of cells for each worksheet from the sheet's DIMENSION record and
// keeps the sheets apart by the stream offsets the BOUNDSHEET records give. Some record
// layouts make it index one sheet's grid with another's size, or leak a grid: a worksheet
// with no DIMENSION record or with two, two sheets at one offset, a sheet offset that is no
// BOF record, more cell formats (XF) than its table holds, a second shared-string table.
// Those are refused, and so is a workbook whose grids together pass a bound, since FreeXL
// holds them all from the moment it opens the file (that one is too large, not damaged).
//
// On the way it notes which number cells carry a date or time format (from the XF and FORMAT
// records and each cell's XF index): FreeXL is shown every cell as a plain number
// (formatsAsGeneral) and the reader makes the date's text itself (SerialDate.h), which FreeXL's
// own conversion gets wrong past 2099 and does in a time that grows with the date. It notes a
// formula's cached result too (FreeXL gives nothing for a formula cell): a number result is
// handed to FreeXL as the number cell it shows (formulasAsNumbers), a date-formatted one noted
// as a date as any number cell is; any other result is noted, a text by where its records lie
// and how long it is, decoded only when its sheet is read (FormulaTexts). It needs the standard
// library alone: the reader program runs it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::sheets {

// What a number format shows of a serial: nothing of a date (a number), a date (perhaps with
// its time of day), a time of day alone, or an elapsed time counted in hours, minutes or
// seconds that runs past a day, down to the smallest unit the format shows ([h]:mm:ss, [mm]:ss,
// [ss], [h]:mm, [h], [mm]) (SerialDate.h). Held in four bits.
enum class DateShown : std::uint8_t {
    None = 0,
    Date,
    Time,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
    ElapsedHoursMinutes,
    ElapsedHoursAlone,
    ElapsedMinutesAlone,
};

// What the check learnt of the workbook on the way.
// The number cells of a sheet's grid whose format shows a date or a time: four bits for each
// cell of the grid (its DIMENSION record's), row by row, holding what its format shows; none
// kept while the sheet has no such cell. Bounded as the grids are.
struct DateCells {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::vector<std::uint64_t> nibbles;

    DateShown shown(std::uint32_t row, std::uint32_t column) const {
        if (nibbles.empty() || row >= rows || column >= columns) return DateShown::None;
        const auto at = static_cast<std::size_t>(std::int64_t(row) * columns + column);
        return static_cast<DateShown>(nibbles[at / 16] >> (at % 16 * 4) & 0xF);
    }
};

// A cell that shows a shared string, and which.
struct SharedCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::uint32_t index = 0;
};

// A formula cell's result as last computed other than a number, kept in the FORMULA record (a
// boolean, an error) or in the STRING record after it (a text): FreeXL passes formulas over.
struct FormulaCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    const char* fixed = nullptr;  // TRUE, FALSE or an error's text; else a text in the records:
    std::uint64_t at = 0;         // the stream offset of its STRING record (CONTINUE records may follow)
    std::uint32_t length = 0;     // its length as the record gives it (characters; Excel 5: bytes)
};

// What FreeXL gives of a sheet read whole, counted on the check's walk: its grid (as its
// DIMENSION record declares it), its rows up to the last with a cell, its cells with a value,
// and the UTF-16 units of their texts at the most (a number at the longest its text may be)
// and at the least (one for a number).
struct SheetMeasure {
    std::int64_t gridRows = 0;
    std::int64_t gridColumns = 0;
    std::size_t rows = 0;
    std::size_t cells = 0;
    std::size_t chars = 0;
    std::size_t least = 0;
    std::size_t longest = 0;  // the most units one text may take
};

// The longest text a number cell may read as (FreeXlReader's number and date forms).
inline constexpr std::size_t kLongestNumberText = 24;

// The order notes kept by cell are in: ascending rows, then columns.
template <class Note>
bool cellBefore(const Note& a, const Note& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

struct BiffFacts {
    int sheets = 0;          // the sheets its BOUNDSHEET records name
    bool encrypted = false;  // saved with a password (the check then fails: the rest is cipher text)
    // The grids pass the bound, or the shared string table counts more strings than are read
    // (the check then fails).
    bool tooLarge = false;
    // By sheet (in the workbook's order).
    std::vector<DateCells> dateCells;
    bool base1904 = false;  // its DATEMODE record counts dates from 1904
    // The stream offsets of the XF and FORMAT records (formatsAsGeneral).
    std::vector<std::size_t> formatRecords;
    // A shared string runs over more than one CONTINUE record: FreeXL cannot read the table
    // (XlsLongStrings.h). Then the table's records lie at [sstBegin, sstEnd) of the stream and
    // the cells that show its strings are noted, by sheet, in ascending rows, then columns.
    bool longStrings = false;
    std::size_t sstBegin = 0;
    std::size_t sstEnd = 0;
    std::vector<std::vector<SharedCell>> sharedCells;
    // The formula cells inside the grids whose result is no number, by sheet, in ascending rows,
    // then columns. A text result whose STRING record is missing or cut short, and an empty
    // text, give nothing.
    std::vector<std::vector<FormulaCell>> formulas;
    // The stream offsets of the FORMULA records inside the grids whose result is a number.
    std::vector<std::size_t> numberFormulas;
    bool biff8 = true;                   // else Excel 5, whose texts are in the workbook's code page:
    unsigned codePage = 0;               // its CODEPAGE record's (0: none)
    std::vector<SheetMeasure> measures;  // by sheet
};

// True when the records of the workbook stream `stream` hold together as above and the
// cells of all worksheet grids are at most `maxGridCells`; false with the reason (English,
// for logs) otherwise, with what it learnt in *facts when given.
bool checkBiffStream(const unsigned char* stream, std::size_t size, std::int64_t maxGridCells,
                     std::string* why = nullptr, BiffFacts* facts = nullptr);

// Rewrites the FORMULA records at `at` (BiffFacts::numberFormulas) of a stream that passed the
// check into NUMBER records of the same size: FreeXL reads their results as the number cells
// they show (a date-formatted one is marked in BiffFacts::dateCells as any number cell is), and
// passes the rest of each record over.
void formulasAsNumbers(unsigned char* stream, std::size_t size, const std::vector<std::size_t>& at);

// Rewrites the XF and FORMAT records at `at` (BiffFacts::formatRecords) of a stream that passed
// the check so that every cell's format is the general one and no format record stands for it:
// FreeXL reads every number as a number, never as a date (BiffFacts::dateCells tells which are).
void formatsAsGeneral(unsigned char* stream, std::size_t size, const std::vector<std::size_t>& at);

// The texts of formula results, decoded from their records only when a sheet is read, one at a
// time. `read` gives exactly `n` bytes of the workbook stream at `at`, or false.
class FormulaTexts {
public:
    using Read = std::function<bool(std::uint64_t at, std::size_t n, unsigned char* into)>;
    FormulaTexts(bool biff8, unsigned codePage, Read read);
    ~FormulaTexts();
    FormulaTexts(const FormulaTexts&) = delete;
    FormulaTexts& operator=(const FormulaTexts&) = delete;
    // The text of `cell` (UTF-8), valid until the next call; empty when its records do not
    // hold it whole.
    std::string_view text(const FormulaCell& cell);

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
};

}  // namespace tavo::sheets
