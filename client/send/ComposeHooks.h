#pragma once

// Pickers of other parts of the client that the compose page opens. The phrase library and
// the address book fill them when they are installed; until then each offers nothing (the
// button's click changes nothing, as after a cancelled picker).

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavo {

// The phrase picker: shows the phrase library modally over owner; the chosen phrase, or
// none when the user cancelled.
using PhrasePicker = std::function<std::optional<QString>(QWidget* owner)>;

// The recipient picker of the address book: shows it modally over owner; on confirm with at
// least one card, one entry per chosen card in the picker's order: key the card's number
// followed by "K", value the card's name (its number when the name is empty). None when
// cancelled, closed or confirmed with nothing chosen. It offers only cards that may receive.
using CardPickEntries = QList<QPair<QString, QString>>;
using CardPicker = std::function<std::optional<CardPickEntries>(QWidget* owner)>;

void setPhrasePicker(PhrasePicker picker);
void setCardPicker(CardPicker picker);
const PhrasePicker& phrasePicker();
const CardPicker& cardPicker();

}  // namespace tavo
