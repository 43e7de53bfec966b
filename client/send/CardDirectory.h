#pragma once

// What the recipient list asks of the address book: a card by its number, and which
// numbers may not receive messages. Only state 0 (subscribed) may receive; 1 is
// unsubscribed and 2 invalid.

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tavo {

class DataSets;

struct CardInfo {
    QString cellPhone;
    QString name;
    qint64 state = 0;
    bool mayReceive() const { return state == 0; }
    // The text a recipient item shows: the name, or the number when the card has none.
    QString displayText() const { return name.isEmpty() ? cellPhone : name; }
};

class ICardDirectory {
public:
    virtual ~ICardDirectory() = default;
    // The card with exactly this CellPhone; none when no card has it.
    virtual std::optional<CardInfo> find(const QString& cellPhone) = 0;
    // Numbers of every card whose state is not 0.
    virtual QSet<QString> barredNumbers() = 0;
};

// The cards of the local store (dataset CardData), read afresh on every call so an edit in
// the address book counts at once. store null: the process-wide gDataSets.
std::unique_ptr<ICardDirectory> makeStoreCardDirectory(std::shared_ptr<DataSets> store = {});

}  // namespace tavo
