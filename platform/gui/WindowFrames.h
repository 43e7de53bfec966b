#pragma once

// What every window of a program gets from the window manager: the program's icon on a window
// that has none of its own, and a fixed frame for the program's dialogs (and any window made
// with Qt::MSWindowsFixedSizeDialogHint, which Qt honours on Windows only). A resizable dialog
// got a resize handle under its bottom edge from the window manager; a dialog is held at the
// size it shows at instead, so its frame has no handle and no maximise. Qt's file dialogs stay
// resizable.

#include <QObject>

class QIcon;
class QWidget;

namespace tavo {

class WindowFrames final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Installs one on the running application (owned by it) and makes icon the program's icon
    // where none is set yet; later calls do nothing.
    static void install(const QIcon& icon);
    // Holds window at its size when it is a dialog or asks for a fixed frame.
    static void fixFrame(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The frame of a box or pop-up: a title with its window menu and a close button, and the window
// manager told that there is no minimise or maximise button. Keeps the window's type and its
// other hints; call it before the window is shown.
void SetBoxFrame(QWidget* window);

}  // namespace tavo
