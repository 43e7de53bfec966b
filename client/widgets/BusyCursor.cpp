#include "client/widgets/BusyCursor.h"

#include "client/common/Session.h"

#include <QCursor>
#include <QGuiApplication>

namespace tavo {
namespace {
qint16 gScreenPointer = kPointerDefault;
bool gOverrideActive = false;
}  // namespace

qint16 ScreenMousePointer() {
    return gScreenPointer;
}

void SetScreenMousePointer(qint16 pointer) {
    gScreenPointer = pointer;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // One override level at most: the stack is ours, Qt's override stack only mirrors its top.
    const bool wantWait = pointer == kPointerHourglass;
    if (wantWait && !gOverrideActive) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        gOverrideActive = true;
    } else if (!wantWait && gOverrideActive) {
        QGuiApplication::restoreOverrideCursor();
        gOverrideActive = false;
    }
}

void PushBusyCursor() noexcept {
    try {
        // Entry 0 is never written; a stack never used counts as top index 0.
        qsizetype top = gCursorStack.isEmpty() ? 0 : gCursorStack.size() - 1;
        if (top < kCursorStackMax) ++top;
        gCursorStack.resize(top + 1);
        gCursorStack[top] = ScreenMousePointer();
        SetScreenMousePointer(kPointerHourglass);
    } catch (...) {
    }
}

void PopBusyCursor() noexcept {
    try {
        if (gCursorStack.isEmpty()) return;  // never used: no entry 0 yet, nothing changes
        const qsizetype top = gCursorStack.size() - 1;
        SetScreenMousePointer(gCursorStack[top]);
        if (top > 0) gCursorStack.resize(top);
    } catch (...) {
    }
}

}  // namespace tavo
