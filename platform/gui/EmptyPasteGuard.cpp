/*
 * Drops a paste key press aimed at an editable text box when the clipboard, or the selection for
 * Ctrl+Shift+Insert where the platform has one, holds no data formats. install adds a single
 * application-wide filter, and its eventFilter asks swallows about each key press; a swallowed
 * press returns true and never reaches the widget.
 */
#include "platform/gui/EmptyPasteGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavo {

void EmptyPasteGuard::install() {
    // The guard is found again as a direct child of the application, so a second call adds none.
    if (!qApp || qApp->findChild<EmptyPasteGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
    qApp->installEventFilter(new EmptyPasteGuard(qApp));
}

bool EmptyPasteGuard::swallows(QObject* watched, const QKeyEvent& key) {
    if (!key.matches(QKeySequence::Paste)) return false;
    // Starts as read-only so that a widget that is neither kind of text box is never swallowed.
    bool readOnly = true;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
        readOnly = plain->isReadOnly();
    else if (auto* rich = qobject_cast<QTextEdit*>(watched))
        readOnly = rich->isReadOnly();
    if (readOnly) return false;
    // The text box pastes the selection for Ctrl+Shift+Insert where the platform has one.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool selection = clipboard->supportsSelection() && key.key() == Qt::Key_Insert &&
                           key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    const QMimeData* data = clipboard->mimeData(selection ? QClipboard::Selection : QClipboard::Clipboard);
    return !data || data->formats().isEmpty();
}

bool EmptyPasteGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && swallows(watched, *static_cast<QKeyEvent*>(event))) return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace tavo
