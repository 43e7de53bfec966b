#include "platform/gui/WindowFrames.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QWidget>

namespace tavo {

void WindowFrames::install(const QIcon& icon) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->findChild<WindowFrames*>(QString(), Qt::FindDirectChildrenOnly)) return;
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
    app->installEventFilter(new WindowFrames(app));
}

void WindowFrames::fixFrame(QWidget* window) {
    if (!window || !window->isWindow() || !window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)) return;
    // The size the window is about to show at: what its layout asks for, at least.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    if (window->minimumSize() != size || window->maximumSize() != size) window->setFixedSize(size);
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
    // Show comes before the window is mapped: the window manager sees the fixed size first.
    if (event->type() == QEvent::Show && watched->isWidgetType()) fixFrame(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

}  // namespace tavo
