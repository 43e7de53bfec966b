/*
 * Parses stored times of day and builds the frame shared by the schedule's small dialogs: labelled
 * form rows above a right-aligned OK and Cancel pair, with the text box capped in length. Only
 * Cancel is wired here; the caller connects OK through the returned parts.
 */
#include "client/schedule/TimeText.h"

#include "client/widgets/AccessibleNames.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavo {

QTime ParseTimeOfDay(const QString& text) {
    // Each format must match the whole trimmed text, so "9:05" fails both HH forms and is then
    // taken by H:mm as 09:05.
    for (const char* f : {"HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid()) return t;
    }
    return {};
}

TimedDialogParts LayOutTimedDialog(QDialog& dialog, const QList<QPair<QString, QWidget*>>& rows, QPlainTextEdit* text,
                                   int maxText, const QSize& size) {
    dialog.setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    TimedDialogParts parts{new QPushButton(QStringLiteral("确定"), &dialog),
                           new QPushButton(QStringLiteral("取消"), &dialog)};
    parts.ok->setObjectName(QStringLiteral("xbOK"));
    parts.cancel->setObjectName(QStringLiteral("xbCancel"));
    text->setObjectName(QStringLiteral("txtContent"));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The limit is wired here, before the caller fills the box, so a text the caller sets later is
    // cut as well.
    LimitTextLength(text, maxText);
    auto* form = new QFormLayout;
    for (const auto& [label, field] : rows) form->addRow(LabelFor(label, field, &dialog), field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(parts.ok);
    buttons->addWidget(parts.cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    dialog.setFixedSize(size);
    QObject::connect(parts.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return parts;
}

void LimitTextLength(QPlainTextEdit* box, int maxLength) {
    // On each change, a text over the limit is cut: a 305-character paste with a limit of 300
    // keeps its first 300. The blocker keeps setPlainText from re-entering this slot.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] {
        const QString t = box->toPlainText();
        if (t.size() <= maxLength) return;
        const QSignalBlocker block(box);
        box->setPlainText(t.left(maxLength));
        box->moveCursor(QTextCursor::End);
    });
}

}  // namespace tavo
