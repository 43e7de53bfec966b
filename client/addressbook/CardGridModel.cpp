/*
 * Shows a recordset of cards as a Qt table model whose columns are rebuilt on each fill from the
 * field definitions. Column 0 is the running row number, and column c reads card field m_fields[c
 * - 1]. fill and sort each swap state inside one model reset. sort stores its key and sort text,
 * so a refill with the same recordset, still sorted that way, keeps the header sort. markCut keeps
 * a set of card IDs whose Name cell shows the cut picture; fill empties it.
 */
#include "client/addressbook/CardGridModel.h"

#include "client/widgets/ListHelpers.h"

#include <utility>

namespace tavo {

CardGridModel::CardGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void CardGridModel::setPictures(const QIcon& card, const QIcon& cutCard) {
    m_card = card;
    m_cutCard = cutCard;
}

bool CardGridModel::fill(const RecordsetPtr& cards, Recordset& definitions) {
    beginResetModel();
    m_cut.clear();
    m_columns = {Column{QString(), QStringLiteral("序号"), 600}};
    m_fields.clear();
    // The old recordset is kept only to compare against after the rebuild. m_cards stays null
    // unless every field has a definition, so a failed fill shows no rows.
    const RecordsetPtr before = std::exchange(m_cards, nullptr);
    bool ok = true;
    if (cards) {
        Recordset defs = definitions.clone();
        for (int f = 0; f < cards->fieldCount(); ++f) {
            const QString name = cards->field(f).name;
            if (!defs.findFirst(Predicate::equal(QStringLiteral("fldName"), name))) {
                ok = false;  // a field nobody described: no card rows
                break;
            }
            // Hidden fields and fields of type 2 get no column but do not fail the fill; m_fields
            // stays aligned with columns 1 and up.
            if (defs.boolean(defs.fieldIndex(u"isHide")) || defs.integer(u"fldType") == 2) continue;
            m_columns.append(Column{name, defs.text(u"vwName"), int(defs.integer(u"vwWidth"))});
            m_fields.append(f);
        }
        if (ok) {
            m_cards = cards;
            m_idField = m_cards->fieldIndex(u"ID");
            m_stateField = m_cards->fieldIndex(u"State");
        }
    }
    // Cards read afresh come in their own order; the same cards refilled keep a header sort.
    if (!m_cards || m_cards != before || m_cards->sort() != m_sortText) m_sortKey.clear();
    endResetModel();
    // False both for a field without a definition and for null cards.
    return ok && cards;
}

void CardGridModel::clearRows() {
    beginResetModel();
    m_cards.reset();
    m_cut.clear();
    m_sortKey.clear();
    endResetModel();
}

qint64 CardGridModel::idAt(int row) const {
    if (!m_cards || row < 0 || row >= m_cards->recordCount()) return -1;
    return m_cards->valueAt(row, m_idField).toLongLong();
}

QString CardGridModel::textAt(int row, const QString& key) const {
    if (!m_cards || row < 0 || row >= m_cards->recordCount()) return {};
    const int f = m_cards->fieldIndex(key);
    return f < 0 ? QString() : m_cards->textAt(row, f);
}

int CardGridModel::columnByCaption(const QString& caption) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].caption == caption) return c;
    return -1;
}

void CardGridModel::markCut(const QSet<qint64>& ids, bool cut) {
    for (const qint64 id : ids) {
        if (cut)
            m_cut.insert(id);
        else
            m_cut.remove(id);
    }
    // Only the decoration role of the whole table is announced, and nothing is emitted with no
    // rows, where index(rowCount() - 1, ...) would be invalid.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DecorationRole});
}

int CardGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_cards ? 0 : int(m_cards->recordCount());
}

int CardGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant CardGridModel::data(const QModelIndex& index, int role) const {
    if (!m_cards || !index.isValid()) return {};
    const int row = index.row(), col = index.column();
    if (role == IdRole) return idAt(row);
    if (col == 0) {
        if (role == Qt::DisplayRole) return row + 1;  // the running number of the view row
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    // For example, column 3 reads field m_fields[2]; a column past the list yields nothing.
    const int f = m_fields.value(col - 1, -1);
    if (f < 0) return {};
    if (role == Qt::DisplayRole) {
        if (f == m_stateField) return CardStateWord(m_cards->valueAt(row, f));
        QString text = m_cards->textAt(row, f);
        // A birthday is a day: the time of day the store keeps with it says nothing.
        static const QString kMidnight = QStringLiteral(" 00:00:00");
        // Only a DateTime text ending exactly in midnight is cut: "1990-05-01 00:00:00" shows
        // "1990-05-01", while "1990-05-01 08:30:00" stays whole.
        if (m_cards->field(f).type == FieldType::DateTime && text.endsWith(kMidnight)) text.chop(kMidnight.size());
        return text;
    }
    if (role == Qt::DecorationRole && m_columns[col].key == QLatin1String("Name"))
        return m_cut.contains(idAt(row)) ? m_cutCard : m_card;
    return {};
}

QVariant CardGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns[section].caption;
    return {};
}

void CardGridModel::sort(int column, Qt::SortOrder order) {
    // Column 0, the running number, has no field, so it cannot be sorted and leaves the model
    // untouched.
    if (!m_cards || column <= 0 || column >= m_columns.size()) return;
    beginResetModel();
    // Names and other texts sort in pinyin order, the store's own collation.
    m_cards->setSort(m_columns[column].key + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()));
    m_sortKey = m_columns[column].key;
    m_sortText = m_cards->sort();
    m_sortOrder = order;
    endResetModel();
}

int CardGridModel::sortColumn() const {
    if (m_sortKey.isEmpty()) return -1;
    // Searched by key rather than kept as an index, because a refill may rebuild the columns in
    // other places; column 0's empty key is skipped.
    for (int c = 1; c < m_columns.size(); ++c)
        if (m_columns[c].key == m_sortKey) return c;
    return -1;
}

}  // namespace tavo
