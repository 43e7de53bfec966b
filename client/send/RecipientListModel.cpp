#include "client/send/RecipientListModel.h"

#include <algorithm>

namespace tavo {

RecipientListModel::RecipientListModel(QObject* parent) : QAbstractListModel(parent) {}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const RecipientItem& it = m_items[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return it.text;
        case KeyRole:
            return keyOf(it.number);
        case NumberRole:
            return it.number;
        case IconRole:
            return it.icon;
        default:
            return {};
    }
}

QHash<int, QByteArray> RecipientListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(NumberRole, "number");
    names.insert(IconRole, "icon");
    return names;
}

bool RecipientListModel::add(const QString& number, const QString& text, int icon) {
    if (m_keys.contains(number)) return false;
    const int row = count();
    beginInsertRows({}, row, row);
    m_items.push_back(RecipientItem{number, text, icon});
    m_keys.insert(number);
    endInsertRows();
    return true;
}

int RecipientListModel::addBatch(const QList<RecipientItem>& items) {
    std::vector<RecipientItem> fresh;
    fresh.reserve(static_cast<size_t>(items.size()));
    for (const RecipientItem& it : items) {
        if (m_keys.contains(it.number)) continue;
        m_keys.insert(it.number);
        fresh.push_back(it);
    }
    if (fresh.empty()) return 0;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    m_items.insert(m_items.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    endInsertRows();
    return static_cast<int>(fresh.size());
}

void RecipientListModel::removeRowsAt(QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }), rows.end());
    if (rows.isEmpty()) return;

    // Contiguous runs, removed from the back so earlier rows keep their numbers.
    QList<QPair<int, int>> runs;
    for (int r : rows) {
        if (!runs.isEmpty() && runs.last().second + 1 == r)
            runs.last().second = r;
        else
            runs.append({r, r});
    }
    for (int r : rows) m_keys.remove(m_items[static_cast<size_t>(r)].number);

    // Many scattered runs would cost one shift of the tail each: compact once instead.
    if (runs.size() > 32) {
        beginResetModel();
        std::vector<bool> drop(m_items.size(), false);
        for (int r : rows) drop[static_cast<size_t>(r)] = true;
        size_t out = 0;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (!drop[i]) m_items[out++] = std::move(m_items[i]);
        m_items.resize(out);
        endResetModel();
        return;
    }
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_items.erase(m_items.begin() + it->first, m_items.begin() + it->second + 1);
        endRemoveRows();
    }
}

void RecipientListModel::clear() {
    if (m_items.empty()) return;
    beginResetModel();
    m_items.clear();
    m_keys.clear();
    endResetModel();
}

QStringList RecipientListModel::numbers() const {
    QStringList out;
    out.reserve(count());
    for (const RecipientItem& it : m_items) out.append(it.number);
    return out;
}

QList<SendListItem> RecipientListModel::sendItems() const {
    QList<SendListItem> out;
    out.reserve(count());
    for (const RecipientItem& it : m_items) out.append(SendListItem{keyOf(it.number), it.text});
    return out;
}

}  // namespace tavo
