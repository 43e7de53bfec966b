/*
 * A preview model that keeps rows in fixed-size blocks of 64-bit values: 0 is a blank row, a value
 * with kAside set points into text kept aside, and any other value is a packed number. Names are
 * stored only where present, as ascending (row, name) pairs. Rows are added without telling views;
 * publish announces everything added since the last publish in one insert, so m_shown is the count
 * views know of.
 */
#include "client/send/NumberPreviewModel.h"

#include "client/common/PackedNumber.h"

#include <algorithm>

namespace tavo {

int NumberPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int NumberPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant NumberPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= count()) return {};
    const int r = index.row();
    switch (index.column()) {
        case 0:
            // Blank rows have no serial; other rows show their one-based position.
            return isBlank(r) ? QString() : QString::number(r + 1);
        case 1:
            return number(r);
        case 2:
            return name(r);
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
    if (m_size == 0) return;
    // A reset is signalled only when views have been shown rows; unpublished rows go silently.
    const bool shown = m_shown > 0;
    if (shown) beginResetModel();
    // Swapping with empty vectors frees their memory rather than keeping the capacity.
    std::vector<std::unique_ptr<quint64[]>>().swap(m_blocks);
    std::vector<QString>().swap(m_aside);
    std::vector<std::pair<qsizetype, QString>>().swap(m_names);
    m_size = 0;
    m_shown = 0;
    if (shown) endResetModel();
}

void NumberPreviewModel::push(quint64 v) {
    // A new block starts whenever the row's place in its block is 0. The block is left
    // uninitialised, and each slot is written before m_size counts it.
    if ((m_size & (kBlockRows - 1)) == 0) m_blocks.push_back(std::make_unique_for_overwrite<quint64[]>(kBlockRows));
    m_blocks.back()[size_t(m_size & (kBlockRows - 1))] = v;
    ++m_size;
}

void NumberPreviewModel::addRow(QStringView number, QStringView name) {
    quint64 v = packed::pack(number);
    if (v == 0) {
        m_aside.push_back(number.toString());
        // The first number kept aside, for example, is stored as kAside | 0.
        v = kAside | (m_aside.size() - 1);
    }
    // The name is keyed by m_size before the push, the row this number takes.
    if (!name.isEmpty()) m_names.emplace_back(m_size, name.toString());
    push(v);
}

void NumberPreviewModel::addCode(quint64 code) {
    push(code);
}

void NumberPreviewModel::addBlank() {
    push(0);
}

void NumberPreviewModel::publish() {
    if (m_shown == m_size) return;
    // With 100 rows shown and 250 held, rows 100 to 249 are inserted.
    beginInsertRows({}, int(m_shown), int(m_size - 1));
    m_shown = m_size;
    endInsertRows();
}

PreviewRow NumberPreviewModel::row(int i) const {
    // A blank row gets serial 0; others get their one-based position.
    return PreviewRow{isBlank(i) ? 0 : qint64(i) + 1, number(i), name(i)};
}

QString NumberPreviewModel::number(int i) const {
    const quint64 v = at(i);
    // A blank row's value 0 gives an empty number.
    if (v == 0) return {};
    return v & kAside ? m_aside[size_t(v & ~kAside)] : packed::text(v);
}

QString NumberPreviewModel::name(int i) const {
    const auto it = std::lower_bound(m_names.begin(), m_names.end(), qsizetype(i),
                                     [](const std::pair<qsizetype, QString>& e, qsizetype r) { return e.first < r; });
    return it != m_names.end() && it->first == i ? it->second : QString();
}

quint64 NumberPreviewModel::code(int i) const {
    const quint64 v = at(i);
    return v & kAside ? 0 : v;
}

}  // namespace tavo
