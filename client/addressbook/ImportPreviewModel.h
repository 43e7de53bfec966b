#pragma once

// The import window's preview `vfgView`: "序号" and the six card columns of each row to import.
// "序号" is the row's number from 1 once a file is loaded. No text is kept per cell: a text
// file's rows are their numbers as 64-bit codes (client/common/PackedNumber.h), and a sheet's
// rows are the sheet as read, each card column taken from the sheet column mapped to it, so a
// preview of a large sheet costs what the sheet does and fills at once.

#include "platform/sheets/Workbook.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace tavo {

class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kEmptyRows = 14;
    static constexpr int kCardColumns = 6;  // ImportColumns
    using Sources = std::array<int, kCardColumns>;

    explicit ImportPreviewModel(QObject* parent = nullptr);

    // The header row and 14 empty, unnumbered rows (before a file is loaded).
    void resetEmpty();
    // Numbered rows of a text file, none yet.
    void startNumbers();
    // Rows of numbers alone (the codes of their digits) appended in one insertion, so a long
    // file is not drawn row by row.
    void appendNumbers(std::vector<quint64> codes);
    // Numbered rows: the data rows of `sheet` (its rows from the second on), card column k
    // showing sheet column sources[k] (-1: none). A birthday that is not a date shows "Null".
    void setSheet(std::shared_ptr<const sheets::SheetRows> sheet, const Sources& sources);
    // Card column `column` (0-5) of every row shows sheet column `sheetColumn` from now on, as
    // its plain texts (the birthday's too).
    void setColumn(int column, int sheetColumn);

    // What card column `column` (0-5) of row `row` shows.
    QString cell(int row, int column) const;
    // The six card texts of row `row`.
    QStringList cells(int row) const;
    // Whether row `row`'s number is held as a code, and the code (0 for a sheet's rows).
    quint64 numberCode(int row) const;
    QString text(int row, int column) const;  // column 0 is "序号"

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Kind { Empty, Numbers, Sheet };
    Kind m_kind = Kind::Empty;
    std::vector<quint64> m_codes;
    std::shared_ptr<const sheets::SheetRows> m_sheet;
    Sources m_sources{};
    bool m_nullDates = false;  // the birthday column shows "Null" for a text that is not a date
};

}  // namespace tavo
