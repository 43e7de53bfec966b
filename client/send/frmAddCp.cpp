#include "client/send/frmAddCp.h"

#include "client/widgets/AccessibleNames.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// A text box that takes only digits from a paste or a drop.
class DigitsEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) return;
        const QString digits = AddCpController::digitsOnly(source->text());
        if (!digits.isEmpty()) insertPlainText(digits);
    }
};

}  // namespace

frmAddCp::frmAddCp(AddCpController::Deps deps, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_c(deps) {
    setObjectName(QStringLiteral("frmAddCp"));
    setWindowTitle(QStringLiteral("输入短信接收号码"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    txtRev = new DigitsEdit(this);
    txtRev->setObjectName(QStringLiteral("txtRev"));
    layout->addWidget(LabelFor(QStringLiteral("接收号码：（每行只能输入一个号码，回车换行）"), txtRev, this));
    // The words in brackets say how to type, not what the box holds.
    txtRev->setAccessibleName(QStringLiteral("接收号码"));
    txtRev->setAccessibleDescription(QStringLiteral("每行只能输入一个号码，回车换行"));
    txtRev->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtRev->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtRev->installEventFilter(this);
    layout->addWidget(txtRev);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    xbOK->setObjectName(QStringLiteral("xbOK"));
    xbCancel = new QPushButton(QStringLiteral("取消"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));
    // Enter belongs to the box (it completes a line), so no button is the default.
    xbOK->setAutoDefault(false);
    xbCancel->setAutoDefault(false);
    buttons->addWidget(xbOK);
    buttons->addWidget(xbCancel);
    layout->addLayout(buttons);
    resize(300, 320);
    connect(xbOK, &QPushButton::clicked, this, &frmAddCp::onOk);
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too
}

bool frmAddCp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != txtRev || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) return false;       // the dialog closes
    if (key->matches(QKeySequence::Paste)) return false;  // the box keeps the digits of it
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
        key->key() == Qt::Key_Right || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
        key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_PageUp ||
        key->key() == Qt::Key_PageDown) {
        return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!m_c.lineCompleted(txtRev->toPlainText())) return true;  // the refused line stays last
        txtRev->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    const QString t = key->text();
    if (t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9')) return false;
    return true;  // letters, blanks, punctuation and other control keys do not enter
}

void frmAddCp::onOk() {
    if (m_c.okClicked(txtRev->toPlainText())) {
        accept();
        return;
    }
    txtRev->setFocus();
}

bool frmAddCp::EditRev(AddCpController::Deps deps, QWidget* owner, QString* RevCode) {
    frmAddCp dialog(deps, owner);
    dialog.exec();
    if (!dialog.m_c.takeConfirmed()) return false;
    // The box's lines as typed, separated by CR LF.
    if (!dialog.m_c.RevCode().isEmpty() && RevCode)
        *RevCode = dialog.m_c.RevCode().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    return true;
}

}  // namespace tavo
