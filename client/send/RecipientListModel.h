#pragma once

// The recipient list of a send page (`lvwTRev`): an ordered list of items, each a number
// keyed as number + "K", shown as a text (a card's name, or the number) and an icon number
// telling where it came from. Keys are unique: every path that adds first asks whether
// the number is listed, which a hash index answers, so adding n numbers stays O(n) however
// long the list already is.

#include "client/protocol/SmsUdpEngine.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavo {

// Icon numbers of the list icon set, by where an item came from.
enum RecipientIcon : int {
    kIconCard = 2,      // a card of the address book; also every pasted number
    kIconLandline = 4,  // a typed number beginning with "0" that is no card's
    kIconGridCard = 6,  // a card handed over by the card page to the send window
    kIconTreeCard = 9,  // a card from the directory picker
    kIconTyped = 10,    // a typed mobile number that is no card's; imported numbers
};

struct RecipientItem {
    QString number;  // the key without its "K"
    QString text;
    int icon = kIconCard;
};

class RecipientListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { KeyRole = Qt::UserRole + 1, NumberRole, IconRole };

    explicit RecipientListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_items.size()); }
    // The duplicate test: an item carries the tag number + "K".
    bool contains(const QString& number) const { return m_keys.contains(number); }
    // Adds one item unless its number is listed; true when added.
    bool add(const QString& number, const QString& text, int icon);
    // Adds the items whose numbers are not listed (nor earlier in the batch), in order, with
    // one insertion for the views; returns how many were added.
    int addBatch(const QList<RecipientItem>& items);
    // Removes the items at these rows (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    void clear();

    const RecipientItem& item(int row) const { return m_items[static_cast<size_t>(row)]; }
    static QString keyOf(const QString& number) { return number + QLatin1Char('K'); }
    // The numbers in list order, and the items as the batch link records them.
    QStringList numbers() const;
    QList<SendListItem> sendItems() const;

private:
    std::vector<RecipientItem> m_items;
    QSet<QString> m_keys;  // numbers of m_items (the key without "K")
};

}  // namespace tavo
