#pragma once

// Small helpers the schedule pages share.

#include <QDateTime>

class QPlainTextEdit;

namespace tavo {

// The date-time cut to its minute (seconds and milliseconds zero).
inline QDateTime ToMinute(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// Keeps a text box at no more than maxLength characters, as a box with a length limit does.
void LimitTextLength(QPlainTextEdit* box, int maxLength);

}  // namespace tavo
