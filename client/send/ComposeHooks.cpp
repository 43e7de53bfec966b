/*
 * Keeps one phrase picker and one card picker in function-local statics, each starting as a picker
 * that returns nothing; the setters put such an empty-handed picker back in place of a null one,
 * so neither getter ever hands out an empty function.
 */
#include "client/send/ComposeHooks.h"

namespace tavo {

namespace {
PhrasePicker& phraseSlot() {
    static PhrasePicker picker = [](QWidget*) { return std::optional<QString>(); };
    return picker;
}
CardPicker& cardSlot() {
    static CardPicker picker = [](QWidget*) { return std::optional<CardPickEntries>(); };
    return picker;
}
}  // namespace

void setPhrasePicker(PhrasePicker picker) {
    phraseSlot() = picker ? std::move(picker) : [](QWidget*) { return std::optional<QString>(); };
}

void setCardPicker(CardPicker picker) {
    cardSlot() = picker ? std::move(picker) : [](QWidget*) { return std::optional<CardPickEntries>(); };
}

const PhrasePicker& phrasePicker() {
    return phraseSlot();
}
const CardPicker& cardPicker() {
    return cardSlot();
}

}  // namespace tavo
