#include "platform/gui/WindowFrames.h"

#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QWidget>

namespace tavo {

void WindowFrames::install(const QIcon& icon) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->findChild<WindowFrames*>(QString(), Qt::FindDirectChildrenOnly)) return;
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
    app->installEventFilter(new WindowFrames(app));
}

namespace {

// The program's dialogs and the windows that ask for it have fixed frames. Qt's file dialogs
// stay resizable, and message boxes fix their own size to their text.
bool wantsFixedFrame(const QWidget* window) {
    if (window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)) return true;
    return qobject_cast<const QDialog*>(window) && !qobject_cast<const QFileDialog*>(window) &&
           !qobject_cast<const QMessageBox*>(window);
}

}  // namespace

void WindowFrames::fixFrame(QWidget* window) {
    if (!window || !window->isWindow() || !wantsFixedFrame(window)) return;
    // The size the window is about to show at: what its layout asks for, at least.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    if (window->minimumSize() != size || window->maximumSize() != size) window->setFixedSize(size);
}

void SetBoxFrame(QWidget* window) {
    if (!window) return;
    // Without the customize hint the toolkit adds the buttons a window of its type usually has.
    const Qt::WindowFlags now = window->windowFlags();
    const Qt::WindowFlags wanted = (now & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint)) |
                                   Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint;
    if (wanted != now) window->setWindowFlags(wanted);
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
    // Show comes before the window is mapped: the window manager sees the fixed size first.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        fixFrame(window);
        // A dialog in a loop of its own (exec) is application-modal unless told otherwise: while
        // the program runs in its main window it is modal to that window instead, so that the
        // tray icon keeps answering.
        if (window->isWindow() && window->testAttribute(Qt::WA_ShowModal) &&
            window->windowModality() == Qt::ApplicationModal)
            WaitOnMainWindow(window);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavo
