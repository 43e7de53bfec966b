/*
 * Keeps the preview's rows in one of three states: Empty, Numbers or Sheet. Each method that
 * changes the state wraps the change in beginResetModel/endResetModel, so attached views redraw
 * once. No text is stored: data calls text, which numbers column 0 and passes card columns to
 * cell, and cell reads either the code vector or the shared sheet through the per-column source
 * mapping. appendNumbers grows the Numbers state by row insertion, and setColumn remaps one column
 * of the Sheet state without a reset.
 */
#include "client/addressbook/ImportPreviewModel.h"

#include "client/addressbook/CardImportPlan.h"
#include "client/common/PackedNumber.h"

namespace tavo {

// Sources is sized by kCardColumns, so the build fails if the card column count used elsewhere
// differs from it.
static_assert(ImportPreviewModel::kCardColumns == ImportColumns);

ImportPreviewModel::ImportPreviewModel(QObject* parent) : QAbstractTableModel(parent) {
    resetEmpty();
}

void ImportPreviewModel::resetEmpty() {
    beginResetModel();
    m_kind = Kind::Empty;
    m_codes = {};
    m_sheet.reset();
    m_nullDates = false;
    endResetModel();
}

void ImportPreviewModel::startNumbers() {
    beginResetModel();
    m_kind = Kind::Numbers;
    m_codes = {};
    m_sheet.reset();
    m_nullDates = false;
    endResetModel();
}

void ImportPreviewModel::appendNumbers(std::vector<quint64> codes) {
    // Appending while in any other state clears that state first, so numbers never mix with sheet
    // rows or the blank placeholder rows.
    if (m_kind != Kind::Numbers) startNumbers();
    if (codes.empty()) return;
    const int at = static_cast<int>(m_codes.size());
    // The new rows are at to at+n-1. With 3 codes held and 2 appended, rows 3 to 4 are announced
    // before the vector grows.
    beginInsertRows({}, at, at + static_cast<int>(codes.size()) - 1);
    // When nothing is held yet, the incoming vector is moved in whole instead of being copied
    // element by element.
    if (m_codes.empty())
        m_codes = std::move(codes);
    else
        m_codes.insert(m_codes.end(), codes.begin(), codes.end());
    endInsertRows();
}

void ImportPreviewModel::setSheet(std::shared_ptr<const sheets::SheetRows> sheet, const Sources& sources) {
    beginResetModel();
    m_kind = Kind::Sheet;
    m_codes = {};
    m_sheet = std::move(sheet);
    m_sources = sources;
    // Only a birthday that is mapped when the sheet loads gets the "Null" substitution. With
    // source -1 it stays off.
    m_nullDates = sources[ImportBirthday] >= 0;
    endResetModel();
}

void ImportPreviewModel::setColumn(int column, int sheetColumn) {
    if (m_kind != Kind::Sheet || column < 0 || column >= ImportColumns) return;
    m_sources[static_cast<size_t>(column)] = sheetColumn;
    // Remapping the birthday by hand turns the substitution off, so the column then shows the
    // sheet's raw text.
    if (column == ImportBirthday) m_nullDates = false;
    const int n = rowCount();
    // Uses view column column+1, because view column 0 is 序号. For example, card column 2 repaints
    // view column 3 over all rows.
    if (n > 0) emit dataChanged(index(0, column + 1), index(n - 1, column + 1));
}

QString ImportPreviewModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= ImportColumns) return {};
    switch (m_kind) {
        case Kind::Empty:
            return {};
        case Kind::Numbers:
            return column == ImportNumber ? packed::text(m_codes[static_cast<size_t>(row)]) : QString();
        case Kind::Sheet: {
            const int source = m_sources[static_cast<size_t>(column)];
            // Sheet row 0 is the header, so preview row r reads sheet row r+1. A source of -1
            // shows a blank cell.
            QString text = source < 0 ? QString() : m_sheet->cell(row + 1, source);
            if (column == ImportBirthday && m_nullDates && !ImportedDate(text).isValid()) text = QStringLiteral("Null");
            return text;
        }
    }
    return {};
}

QStringList ImportPreviewModel::cells(int row) const {
    QStringList out;
    out.reserve(ImportColumns);
    for (int k = 0; k < ImportColumns; ++k) out.append(cell(row, k));
    return out;
}

quint64 ImportPreviewModel::numberCode(int row) const {
    return m_kind == Kind::Numbers && row >= 0 && row < rowCount() ? m_codes[static_cast<size_t>(row)] : 0;
}

QString ImportPreviewModel::text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column > ImportColumns) return {};
    if (column == 0) return m_kind == Kind::Empty ? QString() : QString::number(row + 1);
    return cell(row, column - 1);
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    switch (m_kind) {
        case Kind::Empty:
            return kEmptyRows;
        case Kind::Numbers:
            return static_cast<int>(m_codes.size());
        case Kind::Sheet:
            // Excludes the header row. The max keeps a sheet with no rows at 0 instead of -1.
            return std::max(0, m_sheet->rowCount() - 1);
    }
    return 0;
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ImportColumns + 1;
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return text(index.row(), index.column());
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > ImportColumns) return {};
    return section == 0 ? QStringLiteral("序号") : kImportCaptions.at(section - 1);
}

}  // namespace tavo
