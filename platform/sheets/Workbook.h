#pragma once

// Reading workbooks: the sheets of an Excel 97-2003 (.xls) or Office Open (.xlsx) file as
// rows of cell texts.
//
// A sheet reads from its first row to its last row that holds a value; an empty row inside
// that range is a row of empty texts, so row positions and counts are the sheet's. A cell
// reads as the text a user sees in it, with two fixed forms: an integral number is its digits
// (13912345678.0 gives "13912345678", never "1.39E+10"), a date is "yyyy-MM-dd" (with
// " HH:mm:ss" when it carries a time of day).

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavo::sheets {

enum class BookKind { Xls, Xlsx };

// The kind of a workbook by the extension of its path, compared exactly ("xls", "xlsx");
// nothing for any other extension, capitals included.
std::optional<BookKind> bookKindOf(const QString& path);

// The rows of one sheet. Rows hold their cells up to their last non-empty one; `cell` reads
// past that as the empty text.
class SheetRows {
public:
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // One more than the last column that holds a value in any row.
    int columnCount() const { return m_columns; }
    QString cell(int row, int column) const;
    // Row `row` padded to columnCount() cells.
    QStringList row(int row) const;

    // Building (readers).
    void append(QStringList row);
    void reserve(int rows) { m_rows.reserve(rows); }

private:
    QList<QStringList> m_rows;
    int m_columns = 0;
};

// A sheet seen as a table: either every row is data and the columns are named "F1", "F2", ...,
// or the first row names the columns (an empty name becomes "F<n>") and the rest are data.
enum class HeaderRow { IsData, NamesColumns };
struct SheetTable {
    QStringList columns;
    QList<QStringList> rows;  // each padded to columns.size()
};
SheetTable toTable(const SheetRows& sheet, HeaderRow header);

class Workbook {
public:
    virtual ~Workbook() = default;
    // Opens `path` as a workbook of `kind`. Nothing, with a description in *error, when the
    // file is missing, unreadable or not a workbook of that kind.
    static std::unique_ptr<Workbook> open(const QString& path, BookKind kind, QString* error = nullptr);

    // The names of the worksheets in the workbook's own order.
    virtual QStringList sheetNames() const = 0;
    // Reads the sheet at `index` (into sheetNames()); false with *error when it cannot.
    virtual bool readSheet(int index, SheetRows* rows, QString* error = nullptr) = 0;
};

}  // namespace tavo::sheets
