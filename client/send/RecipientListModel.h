#pragma once

// The recipient list of a send page (`lvwTRev`): an ordered list of items, each a number
// keyed as number + "K", shown as a text (a card's name, or the number) and an icon number
// telling where it came from. Keys are unique: every path that adds first asks whether the
// number is listed, which an index answers, so adding n numbers stays O(n) however long the
// list already is.
//
// A list may hold millions of numbers, so an item is 8 bytes: the number's code
// (PackedNumber.h) with the icon and a flag beside it, the text stored apart only when it is
// not the number itself; the texts are made when a view asks. A number without a code (not
// 1 to 15 digits) is kept whole, apart, and works as any other.

#include "client/common/PackedNumber.h"
#include "client/protocol/SmsUdpEngine.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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
    // The views' type-ahead (shown texts that begin with what was typed) compares the numbers'
    // codes without making a text per item, so a search through millions does not hold the
    // window; any other search is the model's usual one.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // The items the views know of.
    int count() const { return static_cast<int>(m_shown); }
    // The duplicate test: an item carries the tag number + "K". Queued items count as listed.
    bool contains(const QString& number) const;
    // Adds one item unless its number is listed; true when added.
    bool add(const QString& number, const QString& text, int icon);
    // Adds the items whose numbers are not listed (nor earlier in the batch), in order, with
    // one insertion for the views; returns how many were added.
    int addBatch(const QList<RecipientItem>& items);

    // Many items at a time: an item is queued unless its number is listed or queued (true when
    // queued), and publish() shows the queued items with one insertion for the views. Nothing
    // else changes the list while items are queued.
    bool queue(const QString& number, const QString& text, int icon);
    // The same for a number given by its code (never 0); a null text means the number's own.
    bool queueCode(quint64 code, int icon, const QString* text = nullptr);
    void publish();
    // Room for n items in all, so a long load does not copy the list as it grows.
    void reserve(qsizetype n);
    // The same for a list that may hold many items already: they are moved to the larger room
    // a piece at a time, with turn() between pieces. Should the list change during a turn, the
    // rest is done at once.
    void reserve(qsizetype n, const std::function<void()>& turn);

    // Removes the items at these rows (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    void clear();

    RecipientItem item(int row) const { return RecipientItem{number(row), text(row), icon(row)}; }
    QString number(int row) const;
    QString text(int row) const;
    int icon(int row) const;
    static QString keyOf(const QString& number) { return number + QLatin1Char('K'); }
    // The numbers in list order, and the items as the batch link records them.
    QStringList numbers() const;
    QList<SendListItem> sendItems() const;
    // The byte length of all numbers in the payload's code page (separators left out).
    qsizetype numberBytes() const;
    // The list as it stands, for a batch: the 8-byte entries, shared rather than copied, so
    // taking it costs the same for any length. Later changes of the list leave it alone: a
    // change while a batch holds the entries works on a copy of the list's own.
    std::shared_ptr<const BatchRecipients> snapshot() const;

private:
    // An entry: the code in bits 0-53, the icon in 54-57, kOwnText when the text is held in
    // m_texts; or kAside and the id of an item held whole in m_aside.
    static constexpr int kIconShift = 54;
    static constexpr quint64 kOwnText = quint64(1) << 58;
    static constexpr quint64 kAside = quint64(1) << 63;

    quint64 entry(int row) const { return (*m_entries)[static_cast<size_t>(row)]; }
    // The entries to change: copied first when a batch holds them.
    std::vector<quint64>& ownEntries();
    quint32 findCode(quint64 code) const;
    bool listedAside(const QString& number) const { return !m_asideIds.isEmpty() && m_asideIds.contains(number); }
    bool queueAside(const QString& number, const QString& text, int icon);
    void reindex();

    // Listed, then queued; shared with the batches given a snapshot (never changed while shared).
    std::shared_ptr<std::vector<quint64>> m_entries = std::make_shared<std::vector<quint64>>();
    qsizetype m_shown = 0;
    packed::RowIndex m_index;         // rows of the coded entries
    QHash<quint64, QString> m_texts;  // code -> text, where the text is not the number
    QHash<quint32, RecipientItem> m_aside;
    QHash<QString, quint32> m_asideIds;  // number -> id in m_aside
    quint32 m_nextAside = 0;
    quint64 m_changes = 0;  // bumped by every change of the entries
};

}  // namespace tavo
