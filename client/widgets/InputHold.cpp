/*
 * One event filter on the application, made on the first hold and owned by the application, counts
 * holds by top-level window and drops user input and the user's close requests meant for a held
 * window or any widget in it. HoldInput raises a window's count and ReleaseInput lowers it; a
 * window leaves the map when its count reaches zero or when it is destroyed. InputHold pairs the
 * two for a scope, and InstallWorkInputHold hands the same pair to WorkScope. Only HoldInput makes
 * the filter; releasing and counting never do.
 */
#include "client/widgets/InputHold.h"

#include "client/common/WorkScope.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavo {

namespace {

class InputHoldFilter final : public QObject {
public:
    explicit InputHoldFilter(QObject* parent) : QObject(parent) {}

    QHash<const QWidget*, int> holds;

    bool held(QObject* receiver) const {
        // A widget is held when its top-level window is in the map; a QWindow receiver is matched
        // against the window handle of each held window in turn.
        if (receiver->isWidgetType()) return holds.contains(static_cast<QWidget*>(receiver)->window());
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            for (auto it = holds.cbegin(); it != holds.cend(); ++it)
                if (it.key()->windowHandle() == window) return true;
        }
        return false;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                // Only the close box and the window manager's close are the user's; the
                // program's own closes (the shutdown) go through.
                if (!event->spontaneous() || !held(receiver)) return false;
                event->ignore();
                return true;
            case QEvent::ShortcutOverride:
                // Taken as a plain key, which is then dropped: no shortcut of the window fires.
                if (!held(receiver)) return false;
                event->accept();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                // Returning true swallows the event, so the receiver never sees it. Events not
                // listed here, such as paints and timers, pass, so a held window keeps drawing.
                return held(receiver);
            default:
                return false;
        }
    }
};

QPointer<InputHoldFilter>& filterSlot() {
    // The QPointer goes null when the application deletes the filter, so a later call finds no
    // filter instead of a deleted one.
    static QPointer<InputHoldFilter> filter;
    return filter;
}

InputHoldFilter* filter(bool create) {
    QPointer<InputHoldFilter>& slot = filterSlot();
    // With no application object yet there is no filter, and HoldInput returns 0.
    if (!slot && create && qApp) {
        slot = new InputHoldFilter(qApp);
        qApp->installEventFilter(slot);
    }
    return slot;
}

}  // namespace

int HoldInput(QWidget* window) {
    if (!window) return 0;
    InputHoldFilter* f = filter(true);
    if (!f) return 0;
    QWidget* top = window->window();
    // operator[] inserts 0 for a new window before the increment, so 1 means the first hold. Two
    // nested holds give 1, then 2; their releases give 1, then 0.
    const int n = ++f->holds[top];
    if (n == 1) {
        // A window that goes while held takes its holds with it.
        QObject::connect(top, &QObject::destroyed, f, [f, top] { f->holds.remove(top); });
    }
    return n;
}

int ReleaseInput(QWidget* window) {
    InputHoldFilter* f = filter(false);
    if (!window || !f) return 0;
    QWidget* top = window->window();
    auto it = f->holds.find(top);
    // A window that has no holds, or is released more often than held, is left alone; the count
    // never goes below zero.
    if (it == f->holds.end()) return 0;
    if (--it.value() > 0) return it.value();
    f->holds.erase(it);
    // Drops the destroyed connection made on the first hold, so the next first hold does not add a
    // second one.
    QObject::disconnect(top, &QObject::destroyed, f, nullptr);
    return 0;
}

int InputHolds(const QWidget* window) {
    InputHoldFilter* f = filter(false);
    // value() gives 0 for a window that is not in the map.
    return window && f ? f->holds.value(window->window()) : 0;
}

void InstallWorkInputHold() {
    // qobject_cast gives null for an object that is not a widget, and both calls then do nothing.
    WorkScope::setInputHolder({[](QObject* window) { HoldInput(qobject_cast<QWidget*>(window)); },
                               [](QObject* window) { ReleaseInput(qobject_cast<QWidget*>(window)); }});
}

// If the window is destroyed before the scope ends, the QPointer goes null and the release in the
// destructor does nothing; the window's destroyed handler has already removed its holds.
InputHold::InputHold(QWidget* window) : m_window(window) {
    HoldInput(m_window);
}

InputHold::~InputHold() {
    ReleaseInput(m_window);
}

}  // namespace tavo
