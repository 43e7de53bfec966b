#pragma once

// The card grid `vfgCB` as a table model over the shown cards: the columns are worked out
// once per fill from the card fields and their definitions; column 0 is the running number
// of the view row, so a header sort renumbers by itself. Each row carries the card's ID.

#include "platform/store/Recordset.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QSet>

namespace tavo {

class CardGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    struct Column {
        QString key;  // the card field
        QString caption;
        int widthTwips = 1000;
    };

    explicit CardGridModel(QObject* parent = nullptr);

    // Shows the cards, in their view's order. False, with no rows, when
    // a card field has no definition; the columns made up to there stay.
    bool fill(const RecordsetPtr& cards, Recordset& definitions);
    // No rows (the columns stay).
    void clearRows();

    qsizetype cardCount() const { return m_cards ? m_cards->recordCount() : 0; }
    // Whether the rows are these cards themselves (row n is their record n).
    bool shows(const RecordsetPtr& cards) const { return cards && m_cards == cards; }
    const QList<Column>& columns() const { return m_columns; }
    // The card ID of a row, -1 when out of range.
    qint64 idAt(int row) const;
    // The text of a row's cell by field key.
    QString textAt(int row, const QString& key) const;
    // The column whose caption is exactly caption, -1 when none (column 0 counts).
    int columnByCaption(const QString& caption) const;

    // Cut cards show the cut picture in their Name cell until the next fill.
    void markCut(const QSet<qint64>& ids, bool cut);
    bool isMarkedCut(qint64 id) const { return m_cut.contains(id); }
    bool anyMarkedCut() const { return !m_cut.isEmpty(); }
    void setPictures(const QIcon& card, const QIcon& cutCard);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The column a header sort put the rows in order by (-1: the rows are in their own order,
    // as after a fill with cards sorted otherwise, and after clearRows).
    int sortColumn() const;
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

private:
    RecordsetPtr m_cards;  // the rows shown (a header sort sorts them)
    QList<Column> m_columns;
    QList<int> m_fields;  // field index of each column after the first
    int m_idField = -1;
    int m_stateField = -1;
    // What the last header sort set on the cards; a fill keeps it only while they still are in it.
    QString m_sortKey;
    QString m_sortText;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QSet<qint64> m_cut;
    QIcon m_card, m_cutCard;
};

}  // namespace tavo
