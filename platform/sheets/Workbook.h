#pragma once

// Reading workbooks: the sheets of an Excel 97-2003 (.xls) or Office Open (.xlsx) file as
// rows of cell texts.
//
// A sheet reads from its first row to its last row that holds a value; an empty row inside
// that range is a row of empty texts, so row positions and counts are the sheet's. A cell
// reads as the text a user sees in it, with two fixed forms: an integral number is its digits
// (13912345678.0 gives "13912345678", never "1.39E+10"), a date is "yyyy-MM-dd" (with
// " HH:mm:ss" when it carries a time of day).
//
// The file is the user's pick and may be damaged or made to hurt: everything read is bounded
// by SheetLimits, a failure comes back as a SheetError (the window words it for the user; the
// English detail is for logs), and running out of memory is caught inside the layer.

#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/SheetError.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tavo::sheets {

enum class BookKind { Xls, Xlsx };

// The kind of a workbook by the extension of its path, compared exactly ("xls", "xlsx");
// nothing for any other extension, capitals included.
std::optional<BookKind> bookKindOf(const QString& path);

// What a failure was: the kind for the user, an English detail for logs.
struct SheetStatus {
    SheetError error = SheetError::None;
    QString detail;
};

// Bounds on what one workbook may make the program hold. The defaults are generous: a real
// workbook never meets them. Tests inject small ones.
struct SheetLimits {
    qint64 maxPartBytes = qint64(256) * 1024 * 1024;  // what one .xlsx part may inflate to
    int maxCellChars = 32767;                         // characters in one cell or shared string
    int maxRows = 1048576;                            // rows past this are not read
    int maxColumns = 16384;                           // cells past this column are not read
    // The entries an .xlsx archive may list (its directory is read once, whole, to find its parts).
    qint64 maxArchiveEntries = 200000;
    // The cells of the grids an .xls workbook declares for its sheets, all together: FreeXL
    // holds them all (16 bytes a cell) from the moment it opens the file. One full sheet.
    qint64 maxXlsGridCells = qint64(65536) * 256;
    // What one workbook may hold at once, in characters (two bytes each): its shared strings
    // and the cells of the sheet read, whatever parts they come from. A cell counts its text,
    // and a cell that shows a shared string counts that string again, as a window that takes
    // the cells' texts holds it once more; each cell and each shared string also counts
    // kHeldPlaceChars for its own place. Beyond it the read ends as TooLarge. A real
    // recipient sheet holds a small part of it.
    qint64 maxBookChars = qint64(64) * 1024 * 1024;
    // The child process that reads an .xls workbook (where a crafted file can end only that
    // process): the address space it may take beyond what it holds at its start, its CPU
    // time, and how long the program waits for each of its answers.
    qint64 xlsReaderMemoryBytes = qint64(1024) * 1024 * 1024;
    int xlsReaderCpuSeconds = 60;
    int xlsReaderWaitMs = 120000;
};

// What holding one cell or one shared string costs beside its text, in characters of
// SheetLimits::maxBookChars (its 12 to 16 bytes of bookkeeping).
inline constexpr qint64 kHeldPlaceChars = 8;

// What holding one text of a sheet (its name, the name of its part) costs beside its
// characters, in characters of SheetLimits::maxBookChars, for a reader that lists sheets it
// cannot trust: its place in a list (24 bytes, with room for the list to grow and to move as it
// grows) and the string's header, end and allocation as the allocator rounds them.
inline constexpr qint64 kHeldSheetChars = 57;

// Texts many cells may show (an .xlsx workbook's shared strings), held one after another.
// Both the texts and their places are kept in blocks that never move once made: nothing is
// copied as they fill, and what is held never stands more than one block past what is counted
// (a vector that doubles would hold up to three times its count while it moves).
class SharedStrings {
public:
    int size() const { return static_cast<int>(m_count); }
    QStringView at(int i) const {
        const Item& item = itemAt(i);
        return QStringView(item.text, item.length);
    }
    bool isEmpty(int i) const { return itemAt(i).length == 0; }
    int length(int i) const { return itemAt(i).length; }
    // What the strings hold, counted as SheetLimits::maxBookChars counts.
    qint64 heldChars() const { return m_chars + qint64(m_count) * kHeldPlaceChars; }

    // Building: the pieces of one item, then endItem().
    void appendPiece(QStringView piece) { std::memcpy(roomFor(piece.size()), piece.utf16(), size_t(piece.size()) * 2); }
    void appendPiece(QLatin1StringView piece) {
        char16_t* into = roomFor(piece.size());
        for (qsizetype i = 0; i < piece.size(); ++i) into[i] = static_cast<unsigned char>(piece.data()[i]);
    }
    qsizetype pendingLength() const { return m_used - m_start; }
    void endItem();

private:
    struct Item {
        const char16_t* text;
        qint32 length;
    };
    static constexpr qsizetype kItemsPerBlock = 4096;
    static constexpr qsizetype kTextBlockChars = qsizetype(1) << 20;
    const Item& itemAt(int i) const {
        return m_items[static_cast<size_t>(i) / kItemsPerBlock][static_cast<size_t>(i) % kItemsPerBlock];
    }
    // Room for `units` more of the item being built, kept in one block with what it has.
    char16_t* roomFor(qsizetype units);

    std::vector<std::unique_ptr<Item[]>> m_items;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    qsizetype m_count = 0;
    char16_t* m_block = nullptr;  // the block being filled
    qsizetype m_blockSize = 0;
    qsizetype m_start = 0;  // where the item being built starts in it
    qsizetype m_used = 0;   // what of it is filled
    qint64 m_chars = 0;     // the characters of the items ended
};

// The rows of one sheet, kept sparse: only cells with text are held (a lone value far to the
// right costs one cell, not a padded row), and a cell that shows a shared string shares its
// text. `cell` reads any other position as the empty text.
class SheetRows {
public:
    int rowCount() const { return static_cast<int>(m_rowStart.size()) - 1; }
    // One more than the last column that holds a value in any row.
    int columnCount() const { return m_columns; }
    // One more than the last column that holds a value in row `row` (0 for an empty row).
    int rowWidth(int row) const;
    QString cell(int row, int column) const;
    // Calls f(column, text) for each cell with text in row `row`, in ascending columns: the way
    // to walk a sparse row without padding it.
    template <class F>
    void forEachCell(int row, F&& f) const {
        if (row < 0 || row >= rowCount()) return;
        for (qsizetype i = m_rowStart[static_cast<size_t>(row)]; i < m_rowStart[static_cast<size_t>(row) + 1]; ++i)
            f(m_cells[static_cast<size_t>(i)].column, textOf(m_cells[static_cast<size_t>(i)]));
    }
    // How many cells with text are held (what the memory of the rows grows with).
    qsizetype heldCells() const { return static_cast<qsizetype>(m_cells.size()); }
    // Row `row` padded to columnCount() cells.
    QStringList row(int row) const { return this->row(row, m_columns); }
    // Row `row` as exactly `columns` cells (padded, or cut when it is wider).
    QStringList row(int row, int columns) const;

    // Building (readers).
    void append(QStringList row);
    void reserve(int rows) { m_rowStart.reserve(static_cast<size_t>(rows) + 1); }
    // Room for the rows, cells and characters of texts a reader knows are coming (the
    // characters no more than the budget left).
    void reserve(int rows, qsizetype cells, qsizetype chars);
    void appendEmptyRows(int count);
    // A row is its cells in ascending columns, then endRow(). An add returns false, and holds
    // nothing, once the budget is spent: the read is then to end as TooLarge.
    bool addCell(int column, QStringView text);
    bool addCell(int column, const QString& text);
    // A text of one byte a character (Latin-1), held so: half the room of other texts.
    bool addCell(int column, QLatin1StringView text);
    bool addSharedCell(int column, int sharedIndex);  // into setShared()'s texts
    // Many cells at once: their texts appended in two pieces (`narrow` bytes of Latin-1 and
    // `units` UTF-16 little-endian units), spending them and `cells` places of the budget; then
    // each cell placed on its part of one or the other, in order, with placeCell. False,
    // holding nothing, once the budget is spent; else *narrowAt and *wideAt are where the
    // pieces start, and *wide where the UTF-16 piece was laid.
    bool appendTexts(const char* latin1, qsizetype narrow, const char* utf16le, qsizetype units, qsizetype cells,
                     qint64* narrowAt, qint64* wideAt, QChar** wide);
    void placeCell(int column, bool narrow, qint32 length, qint64 at) {
        m_cells.push_back({column, narrow ? length | kNarrow : length, static_cast<quint32>(at)});
        placed(column);
    }
    // A row's cells may come in any order of columns: they are put in order when it ends, and
    // of two in one column the later stays.
    void endRow() {
        if (m_rowUnordered) settleRow();
        m_lastColumn = -1;
        m_rowStart.push_back(static_cast<qsizetype>(m_cells.size()));
        if (!m_blockRow.empty() && m_blockRow.size() < m_rowStart.size() - 1) m_blockRow.push_back(m_span++);
    }
    // The next row's index: rows before it not yet held are empty. A row may come before one
    // already held (its cells then join that row's, the later of two in a column staying);
    // finish() puts the rows in order.
    void beginRow(int row);
    // Ends the building: false, holding nothing more, when putting rows that came out of order
    // in order would pass the budget.
    bool finish();
    void setShared(std::shared_ptr<const SharedStrings> shared) { m_shared = std::move(shared); }
    // The characters the cells may still hold, counted as SheetLimits::maxBookChars counts
    // (Workbook::readSheet sets it before a read; unbounded otherwise).
    void setBudget(qint64 chars) { m_budget = chars; }
    bool overBudget() const { return m_overBudget; }
    // What the cells hold, counted as the budget counts.
    qint64 heldChars() const { return m_held; }

private:
    // Twelve bytes: a sheet's cells are most of what reading it holds.
    struct Cell {
        qint32 column;
        qint32 length;  // in m_text, or with kNarrow in m_narrow; -1 for a shared string
        quint32 at;     // offset into that text (never past kMaxText), or the shared string's index
    };
    static constexpr qint32 kNarrow = 0x40000000;  // past any cell's length
    static constexpr qint64 kMaxText = std::numeric_limits<quint32>::max();
    QString textOf(const Cell& c) const;
    bool spend(qint64 chars);
    bool spendText(qint64 narrow, qint64 units, qint64 cells);
    void roomForCells(qint64 cells);
    void prefaultAhead();
    void placed(int column) {
        if (column >= m_columns) m_columns = column + 1;
        if (column <= m_lastColumn) m_rowUnordered = true;
        m_lastColumn = column;
    }
    void settleRow();

    std::vector<qsizetype> m_rowStart{0};  // cells of row r: [m_rowStart[r], m_rowStart[r + 1])
    std::vector<Cell> m_cells;
    QString m_text;       // the texts of the other cells that are not shared strings, one after another
    QByteArray m_narrow;  // the texts of one byte a character, one after another
    std::shared_ptr<const SharedStrings> m_shared;
    int m_columns = 0;
    qint64 m_budget = std::numeric_limits<qint64>::max();
    qint64 m_held = 0;
    bool m_overBudget = false;
    // Reserved to a known size: the room is mapped ahead of the fill (bytes ready in each).
    bool m_prefault = false;
    std::size_t m_cellsReady = 0;
    std::size_t m_textReady = 0;
    std::size_t m_narrowReady = 0;
    // Cells and rows out of order.
    int m_lastColumn = -1;        // the column of the row's last cell so far
    bool m_rowUnordered = false;  // the row's cells came out of column order
    std::vector<int> m_blockRow;  // once a row came out of order: the row of each held one
    int m_span = 0;               // then: one past the last row index given
};

// A sheet seen as a table: either every row is data and the columns are named "F1", "F2", ...,
// or the first row names the columns (an empty name becomes "F<n>") and the rest are data.
enum class HeaderRow { IsData, NamesColumns };
struct SheetTable {
    QStringList columns;
    QList<QStringList> rows;  // each padded to columns.size()
};
SheetTable toTable(const SheetRows& sheet, HeaderRow header);
// The same with at most `maxColumns` columns: a window that can use only so many columns
// materialises no more (compare sheet.columnCount() to tell the user the rest was left).
SheetTable toTable(const SheetRows& sheet, HeaderRow header, int maxColumns);
// The column names alone (SheetTable::columns), for a window that takes cells from the rows
// as it needs them rather than laying every row out.
QStringList columnNames(const SheetRows& sheet, HeaderRow header, int maxColumns);

class Workbook {
public:
    virtual ~Workbook() = default;
    // Opens `path` as a workbook of `kind`. Nothing, with *status, when the file is missing,
    // unreadable, not a workbook of that kind, or beyond `limits`.
    static std::unique_ptr<Workbook> open(const QString& path, BookKind kind, SheetStatus* status,
                                          const SheetLimits& limits = {}, const ReadProgress& progress = {});
    // The same with the detail alone in *error.
    static std::unique_ptr<Workbook> open(const QString& path, BookKind kind, QString* error = nullptr);

    // The names of the worksheets in the workbook's own order.
    QStringList sheetNames() const { return m_names; }
    // Reads the sheet at `index` (into sheetNames()); false with *status when it cannot, and
    // then *rows is empty.
    bool readSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress = {});
    // The same with the detail alone in *error.
    bool readSheet(int index, SheetRows* rows, QString* error = nullptr);

    const SheetLimits& limits() const { return m_limits; }

protected:
    explicit Workbook(const SheetLimits& limits) : m_limits(limits) {}
    virtual bool doReadSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) = 0;

    // What the workbook holds for every sheet (shared strings), counted against
    // SheetLimits::maxBookChars before a sheet's own cells.
    virtual qint64 heldChars() const { return 0; }

    QStringList m_names;
    SheetLimits m_limits;
};

// The failure of a workbook beyond SheetLimits::maxBookChars.
SheetStatus bookTooLarge(const SheetLimits& limits);

// English text of an error kind, for logs.
QString sheetErrorName(SheetError error);

}  // namespace tavo::sheets
