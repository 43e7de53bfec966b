#pragma once

// What every window of a program gets from the window manager: the program's icon on a window
// that has none of its own, and, for a dialog made with Qt::MSWindowsFixedSizeDialogHint, a
// fixed frame. Qt honours that hint on Windows only; elsewhere such a dialog stayed resizable
// and the window manager drew a resize handle under it. The dialog is held at the size it
// shows at, so its frame has no handle and no maximise.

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
    // Holds window at its size when it is a window that asks for a fixed frame.
    static void fixFrame(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavo
