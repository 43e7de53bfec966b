#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tavo {

namespace {

bool shown(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized();
}

}  // namespace

QWidget* boxOwner(QWidget* preferred) {
    if (preferred && shown(preferred->window())) return preferred->window();
    if (QWidget* active = QApplication::activeWindow(); shown(active)) return active;
    if (QWidget* modal = QApplication::activeModalWidget(); shown(modal)) return modal;
    return nullptr;
}

QRect placementArea(const QWidget* owner) {
    const QWidget* window = owner ? owner->window() : nullptr;
    if (shown(window)) return window->frameGeometry();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centreOver(QWidget* window, const QWidget* owner) {
    if (!window) return;
    const QRect area = placementArea(owner);
    if (area.isEmpty()) return;
    // The frame the window will have. Where the platform knows it already (a window framed
    // by now, or a platform that draws no frame of its own), a move places that frame. Before
    // the window manager has framed a new window, the platform knows none and a move places
    // the window's inside: the frame is then taken as thick as the owner's and its top and left
    // edges are added to the move (a window without decoration has no frame).
    window->winId();  // the platform window, which says what it knows of the frame
    const QMargins known = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    QSize frame = window->size().grownBy(known);
    QPoint inside;
    if (known.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        if (const QWidget* o = owner ? owner->window() : nullptr; shown(o)) {
            frame += o->frameGeometry().size() - o->geometry().size();
            inside = o->geometry().topLeft() - o->frameGeometry().topLeft();
        }
    }
    QPoint topLeft(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    // Kept on the screen the area is on.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), desk.left(), std::max(desk.left(), desk.right() + 1 - frame.width())));
        topLeft.setY(std::clamp(topLeft.y(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - frame.height())));
    }
    // move() also marks the position as set by the program.
    window->move(topLeft + inside);
}

FocusReturn::FocusReturn() : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    if (!m_window || !shown(m_window) || !m_window->isEnabled()) return;
    if (QApplication::activeWindow() != m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    if (m_focus && m_focus->window() == m_window && m_focus->isVisible() && m_focus->isEnabled())
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace tavo
