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

// A button's caption as its name: the "&" marks dropped as Qt drops them ("添加列(&A)" is
// "添加列(A)", "&&" one "&"), and the blanks that space its characters out dropped as a
// label's are ("发    送" is "发送").
QString SpokenCaption(const QString& caption);

// The label names the field: it becomes the field's buddy (its mnemonic, if any, moves the
// focus there) and its spoken text the field's accessible name, which a drop-down (its list and
// the line it can be typed in) is named by too.
void NameByLabel(QLabel* label, QWidget* field);

// A new label with the text, naming the field as NameByLabel does.
QLabel* LabelFor(const QString& text, QWidget* field, QWidget* parent = nullptr);

// A tab widget takes the keyboard for its tabs: it is named by the tab shown, whichever that is.
void NameByCurrentTab(QTabWidget* tabs);

// What readers are told of every button, drop-down, field, tree and list of the program, from
// the moment of this call (once the application object exists, before any window is read):
// - a push button, tick box or round button is named by its spoken caption (its accessible
//   name, when it has one), read when asked, so a caption changed later is read as it is then;
//   Qt's own reading keeps the blanks a caption has ("全选 ");
// - a drop-down is named by its accessible name (its label's words, see NameByLabel), its
//   value read as its value. Qt's own reading on this platform names it by its value. The line
//   of one that can be typed in is named by the drop-down's name when it is shown without one;
// - a field given a label as its buddy and no name is named, when it is shown, by the label's
//   spoken words (Qt's own reading keeps its key mark, "包含(I)", and its colon);
// - a file dialog's drop-downs and fields (查找范围, 文件名称, 文件类型) are named, when it is
//   shown, by the labels beside them (Qt names only the file name's field);
// - a tree or list view is read as ItemViewAccessible tells, a table view as
//   HeadedTableAccessible tells.
// Otherwise they read as Qt reads them. Calling it again does nothing.
void InstallSpokenNames();

}  // namespace tavo
