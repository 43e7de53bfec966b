#include "platform/gui/DateTimeTyping.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>

namespace tavo {

void DateTimeTyping::install() {
    if (!qApp || qApp->findChild<DateTimeTyping*>(QString(), Qt::FindDirectChildrenOnly)) return;
    qApp->installEventFilter(new DateTimeTyping(qApp));
}

void DateTimeTyping::selectSectionAtCursor(QDateTimeEdit* edit) {
    if (!edit || edit->sectionCount() == 0) return;
    auto* line = edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!line || line->hasSelectedText()) return;  // a dragged selection stays as made
    // The section whose text holds the cursor; in a fixed part, the last section before it.
    const QString text = line->text();
    const int cursor = line->cursorPosition();
    int index = 0;
    int from = 0;
    for (int i = 0; i < edit->sectionCount(); ++i) {
        const QString sectionText = edit->sectionText(edit->sectionAt(i));
        const int at = sectionText.isEmpty() ? -1 : int(text.indexOf(sectionText, from));
        if (at < 0 || at > cursor) break;
        index = i;
        from = at + int(sectionText.size());
    }
    edit->setCurrentSectionIndex(index);
    edit->setSelectedSection(edit->sectionAt(index));
}

bool DateTimeTyping::eventFilter(QObject* watched, QEvent* event) {
    if (!m_delivering && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* line = qobject_cast<QLineEdit*>(watched)) {
            if (auto* edit = qobject_cast<QDateTimeEdit*>(line->parentWidget()); edit && edit->isEnabled()) {
                // The click is delivered first, so the cursor stands where it put it.
                m_delivering = true;
                QCoreApplication::sendEvent(line, event);
                m_delivering = false;
                selectSectionAtCursor(edit);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavo
