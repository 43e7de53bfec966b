#include "client/schedule/TimeText.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace tavo {

void LimitTextLength(QPlainTextEdit* box, int maxLength) {
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] {
        const QString t = box->toPlainText();
        if (t.size() <= maxLength) return;
        const QSignalBlocker block(box);
        box->setPlainText(t.left(maxLength));
        box->moveCursor(QTextCursor::End);
    });
}

}  // namespace tavo
