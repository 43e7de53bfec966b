#include "client/addressbook/ImportPreviewModel.h"

#include "client/addressbook/CardImportPlan.h"

namespace tavo {

ImportPreviewModel::ImportPreviewModel(QObject* parent) : QAbstractTableModel(parent) {
    resetEmpty();
}

void ImportPreviewModel::resetEmpty() {
    beginResetModel();
    m_rows = QList<QStringList>(kEmptyRows, QStringList(ImportColumns));
    m_numbered = false;
    endResetModel();
}

void ImportPreviewModel::setRows(QList<QStringList> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_numbered = true;
    endResetModel();
}

void ImportPreviewModel::appendRows(QList<QStringList> rows) {
    if (!m_numbered) setRows({});
    if (rows.isEmpty()) return;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
}

void ImportPreviewModel::setColumn(int column, const QStringList& texts) {
    if (column < 0 || column >= ImportColumns) return;
    const int n = static_cast<int>(std::min(texts.size(), m_rows.size()));
    for (int r = 0; r < n; ++r) {
        QStringList& row = m_rows[r];
        while (row.size() < ImportColumns) row.append(QString());
        row[column] = texts.at(r);
    }
    if (n > 0) emit dataChanged(index(0, column + 1), index(n - 1, column + 1));
}

QString ImportPreviewModel::text(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column > ImportColumns) return {};
    if (column == 0) return m_numbered ? QString::number(row + 1) : QString();
    const QStringList& cells = m_rows.at(row);
    return column - 1 < cells.size() ? cells.at(column - 1) : QString();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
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
