#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    // The frame the window will have: its own once the window manager has framed it, else as
    // thick as the owner's (a window without decoration has none).
    QSize frame = window->frameGeometry().size();
    const bool framed = frame != window->size() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!framed) {
        if (const QWidget* o = owner ? owner->window() : nullptr; shown(o))
            frame += o->frameGeometry().size() - o->geometry().size();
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
    // move() places a window's frame, and marks the position as set by the program.
    window->move(topLeft);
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
