/*
 * Builds the modal phrase box and its two entry points: AddD opens it empty and EditD opens it
 * holding an existing phrase. Both run it with exec and read strContent afterwards. A text-change
 * handler caps the box at kMaxPhrase characters, and an event filter on the box turns Enter into
 * confirmation. The accept override is the one place where the text is checked and stored, so
 * strContent stays empty unless a non-blank text was confirmed.
 */
#include "client/catalog/frmAddD.h"

#include "platform/core/Prompter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {
constexpr int kMaxPhrase = 200;
}

frmAddD::frmAddD(IPrompter& prompter, QWidget* owner) : QDialog(owner), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmAddD"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtContent"));
    m_text->setAccessibleName(QStringLiteral("用语"));  // the window's one box, without a label
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->installEventFilter(this);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // The box holds at most 200 characters, typed or pasted.
        const QString t = m_text->toPlainText();
        if (t.size() <= kMaxPhrase) return;
        // Example: 195 characters plus 10 pasted at the end gives 205 with the cursor at 205; the
        // box is cut to 200 and the cursor is put back at 200. setPlainText moves the cursor to
        // the start and fires textChanged again, which returns at once since the text now fits.
        QTextCursor c = m_text->textCursor();
        const int pos = std::min(c.position(), kMaxPhrase);
        m_text->setPlainText(t.left(kMaxPhrase));
        c = m_text->textCursor();
        c.setPosition(pos);
        m_text->setTextCursor(c);
    });
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("xbOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("xbCancel"));
    connect(ok, &QPushButton::clicked, this, &frmAddD::accept);
    connect(cancel, &QPushButton::clicked, this, &frmAddD::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(342, 220);
}

bool frmAddD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without this a typed Enter would add a line break; here it confirms instead, and the key
        // is consumed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddD::accept() {
    const QString t = m_text->toPlainText().trimmed();
    // A blank text keeps the dialog open with the focus back in the box, and strContent stays as
    // it was.
    if (t.isEmpty()) {
        m_prompter.warn(QStringLiteral("短语不能为空或空格"));
        m_text->setFocus();
        return;
    }
    strContent = t;
    QDialog::accept();
}

std::optional<QString> frmAddD::AddD(IPrompter& prompter, QWidget* owner) {
    frmAddD dialog(prompter, owner);
    dialog.setWindowTitle(QStringLiteral("添加用语"));
    if (dialog.exec() != QDialog::Accepted || dialog.strContent.isEmpty()) return std::nullopt;
    return dialog.strContent;
}

std::optional<QString> frmAddD::EditD(IPrompter& prompter, QWidget* owner, const QString& text) {
    frmAddD dialog(prompter, owner);
    dialog.setWindowTitle(QStringLiteral("修改用语"));
    // Set after the length handler is connected, so a longer text is shown cut to its first 200
    // characters.
    dialog.m_text->setPlainText(text);
    if (dialog.exec() != QDialog::Accepted || dialog.strContent.isEmpty()) return std::nullopt;
    return dialog.strContent;
}

}  // namespace tavo
