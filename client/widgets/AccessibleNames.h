#pragma once

// How a field gets the name a screen reader speaks for it: the text of the label beside it,
// as the user reads it on the screen, without the mnemonic mark, the colon after it or the
// blanks that space its characters out for alignment ("企 业 ID：" is spoken "企业ID").

#include <QString>

class QLabel;
class QTabWidget;
class QWidget;

namespace tavo {

// The label's text as a name: "&" marks dropped ("&&" kept as one "&") and a mark written in
// brackets after the words ("天(&D)") dropped with its brackets and key, a trailing colon
// (full or half width) and the blanks around it dropped, and a blank between two characters
// of which one is not Latin dropped.
QString SpokenLabel(const QString& labelText);

// The label names the field: it becomes the field's buddy (its mnemonic, if any, moves the
// focus there) and its spoken text the field's accessible name. A drop-down is spoken by its
// value and named through the label it is labelled by, so that label (and the drop-down's
// list) is spoken as the name.
void NameByLabel(QLabel* label, QWidget* field);

// A new label with the text, naming the field as NameByLabel does.
QLabel* LabelFor(const QString& text, QWidget* field, QWidget* parent = nullptr);

// A tab widget takes the keyboard for its tabs: it is named by the tab shown, whichever that is.
void NameByCurrentTab(QTabWidget* tabs);

}  // namespace tavo
