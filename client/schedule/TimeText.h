#pragma once

// Small helpers the schedule pages share.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class QDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tavo {

// The date-time cut to its minute (seconds and milliseconds zero).
inline QDateTime ToMinute(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// The time cut to its minute.
inline QTime ToMinute(const QTime& t) {
    return QTime(t.hour(), t.minute());
}

// A stored time of day: "HH:mm:ss", "HH:mm", "H:mm:ss" or "H:mm", blanks around allowed;
// invalid when none fits.
QTime ParseTimeOfDay(const QString& text);

// The frame of the schedule's small dialogs: the labelled rows, the buttons 确定 and 取消
// (objects xbOK and xbCancel) at the bottom right, a fixed tool window of that size; 取消
// rejects. The dialog's text box keeps at most maxText characters, with a vertical bar.
struct TimedDialogParts {
    QPushButton* ok;
    QPushButton* cancel;
};
TimedDialogParts LayOutTimedDialog(QDialog& dialog, const QList<QPair<QString, QWidget*>>& rows, QPlainTextEdit* text,
                                   int maxText, const QSize& size);

// Keeps a text box at no more than maxLength characters, as a box with a length limit does.
void LimitTextLength(QPlainTextEdit* box, int maxLength);

}  // namespace tavo
