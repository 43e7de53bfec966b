/*
 * Holds the custom send's recipient table as a header list and rows of cell texts, and keeps every
 * row exactly as wide as the headers. replace and appendRows pass each row through fit, and
 * setCell drops positions outside the table. Every change is wrapped in the matching reset, insert
 * or remove notifications, so attached views stay in step. IsCstNumber is the number rule applied
 * to column 0.
 */
#include "client/send/CstTableModel.h"

#include "client/common/TextHelpers.h"

#include <algorithm>

namespace tavo {

bool IsCstNumber(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return false;
    const bool shape =
        (text.front() == QLatin1Char('1') && n == 11) || (text.front() == QLatin1Char('0') && (n == 11 || n == 12));
    if (!shape) return false;
    // A text with other characters would reach the batch as something else than one number.
    return IsAllDigits(text);
}

CstTableModel::CstTableModel(QObject* parent) : QAbstractTableModel(parent) {
    resetToInitial();
}

void CstTableModel::resetToInitial() {
    // Only headers are set; the row list is empty.
    replace({kCstPhoneHeader, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}, {});
}

// Cuts extra cells and pads missing ones with empty strings. With 5 headers, ["a","b"] becomes
// ["a","b","","",""].
void CstTableModel::fit(QStringList& row) const {
    const qsizetype n = m_data.headers.size();
    if (row.size() > n) row.resize(n);
    while (row.size() < n) row.append(QString());
}

void CstTableModel::setCell(int row, int column, const QString& text) {
    // A write outside the table is dropped and emits nothing.
    if (row < 0 || row >= dataRowCount() || column < 0 || column >= columns()) return;
    m_data.rows[row][column] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void CstTableModel::replace(QStringList headers, QList<QStringList> rows) {
    beginResetModel();
    // The headers are stored before the rows are fitted, because fit reads m_data.headers.
    m_data.headers = std::move(headers);
    m_data.rows = std::move(rows);
    for (QStringList& r : m_data.rows) fit(r);
    endResetModel();
}

void CstTableModel::appendRows(QList<QStringList> rows) {
    // An empty list returns early, since beginInsertRows would otherwise get a last row before its
    // first.
    if (rows.isEmpty()) return;
    const int first = dataRowCount();
    // The range is inclusive: 3 rows added after 10 existing ones take positions 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_data.rows.reserve(m_data.rows.size() + rows.size());
    for (QStringList& r : rows) {
        fit(r);
        m_data.rows.append(std::move(r));
    }
    endInsertRows();
}

void CstTableModel::appendEmptyRow() {
    // A single empty row, which fit pads to the column count.
    appendRows({QStringList()});
}

void CstTableModel::removeDataRows(QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    // Sorted, with duplicates dropped, so a position listed twice removes only one row. For
    // example, [4,1,4] becomes [1,4], and row 4 goes first, then row 1.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom, so the positions above stay valid.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int r = *it;
        // Positions outside the table are skipped, not reported.
        if (r < 0 || r >= dataRowCount()) continue;
        beginRemoveRows({}, r, r);
        m_data.rows.removeAt(r);
        endRemoveRows();
    }
}

void CstTableModel::clearRows() {
    // An already empty table skips the reset, so views are not rebuilt for nothing.
    if (m_data.rows.isEmpty()) return;
    beginResetModel();
    m_data.rows.clear();
    endResetModel();
}

QString CstTableModel::countCaption() const {
    // For example, 3 data rows give "短信接收者：(3个)".
    return kCstCountHead + QLatin1Char('(') + QString::number(dataRowCount()) + QStringLiteral("个)");
}

int CstTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataRowCount();
}

int CstTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns();
}

QVariant CstTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    // Display and edit show the same text; cell() gives an empty string for a missing cell.
    return cell(index.row(), index.column());
}

bool CstTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    setCell(index.row(), index.column(), value.toString());
    return true;
}

QVariant CstTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return header(section);
    // The vertical header counts rows from 1.
    return section + 1;
}

Qt::ItemFlags CstTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every valid cell is editable, the number column included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace tavo
