#include "client/send/NumberPreviewModel.h"

namespace tavo {

int NumberPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int NumberPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant NumberPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= count()) return {};
    const PreviewRow& r = row(index.row());
    switch (index.column()) {
        case 0:
            return r.index > 0 ? QString::number(r.index) : QString();
        case 1:
            return r.number;
        case 2:
            return r.name;
        default:
            return {};
    }
}

QVariant NumberPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const QString names[] = {QStringLiteral("序号"), QStringLiteral("发送号码"), QStringLiteral("姓名")};
    return section >= 0 && section < 3 ? names[section] : QVariant();
}

void NumberPreviewModel::clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void NumberPreviewModel::append(std::vector<PreviewRow> rows) {
    if (rows.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void NumberPreviewModel::replace(std::vector<PreviewRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

}  // namespace tavo
