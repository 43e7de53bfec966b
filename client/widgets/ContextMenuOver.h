#pragma once

// How a page shows one of the command bars' context menus over the widget it was asked for on.
// The command bars' menus have no parent, so that any page can show them, and so a reader would
// find a menu shown as it is nowhere: no window lists it and it names none as its own. Shown
// here, it is a menu of that widget holding the same commands (their captions, keys and whether
// each is available are the commands' own), which a reader finds under the widget as it finds
// Qt's own context menus, and a view's reading lists it after its items while it is open.

class QMenu;
class QPoint;
class QWidget;

namespace tavo {

// Shows the commands of `commands` at a place on the screen as a context menu of `over`
// (the menu itself when there is no widget).
void PopupOver(QMenu& commands, QWidget* over, const QPoint& globalPos);

// The context menu open over a widget (shown by PopupOver), or null.
QMenu* OpenMenuOver(const QWidget* over);

}  // namespace tavo
