/*
 * Builds the common frame of the account dialogs. StyleAccountDialog fixes the flags, modality and
 * background, NewPasswordBox makes masked boxes drawn with one shared proxy style, and
 * LayOutAccountDialog stacks a body over a centred OK/Cancel row. AccountFormDialog makes the two
 * password boxes and the buttons up front. A subclass then builds its own first box and body and
 * calls join once, to lay them out, set the tab order and wire the controller's problem and busy
 * signals and the OK button.
 */
#include "client/accounts/AccountDialogStyle.h"

#include "client/accounts/AccountRequest.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace tavo {

namespace {

// The application's style, but "*" for each character of a password.
class StarPasswordStyle final : public QProxyStyle {
public:
    // Wraps a fresh instance of the style with the application's current style name, so everything
    // but the password character looks the same.
    StarPasswordStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Returns the character code of '*', which QLineEdit uses as the mask in Password echo
        // mode.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void StyleAccountDialog(QDialog& dialog, const QString& objectName, const QString& caption) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    // The #objectName selector limits the background to this dialog itself, so its child widgets
    // keep their own look.
    dialog.setStyleSheet(QStringLiteral("QDialog#%1 { background: #BFDBFF; }").arg(objectName));
}

QLineEdit* NewPasswordBox(QWidget* parent, int maxLength, const QString& objectName) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setMaxLength(maxLength);
    box->setEchoMode(QLineEdit::Password);
    // Qt draws a bullet of its own; the windows show "*" for each character.
    static StarPasswordStyle* style = [] {
        auto* s = new StarPasswordStyle;
        s->setParent(qApp);
        return s;
    }();
    box->setStyle(style);
    return box;
}

void LayOutAccountDialog(QDialog& dialog, QLayout* body, QPushButton* ok, QPushButton* cancel) {
    // The default button takes Enter from any box of the dialog.
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // The dialog takes the layout's preferred size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only Cancel is wired here; OK stays unconnected until join connects it to confirm.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

AccountFormDialog::AccountFormDialog(QWidget* parent, const QString& objectName, const QString& caption,
                                     int passwordLength)
    : QDialog(parent) {
    StyleAccountDialog(*this, objectName, caption);
    txtPsw = NewPasswordBox(this, passwordLength, QStringLiteral("txtPsw"));
    txtConfirm = NewPasswordBox(this, passwordLength, QStringLiteral("txtConfirm"));
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    xbOK->setObjectName(QStringLiteral("xbOK"));
    xbCancel = new QPushButton(QStringLiteral("取消"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));
}

void AccountFormDialog::join(QLayout* body, AccountFormController& controller, QLineEdit* first,
                             std::function<void()> confirm) {
    LayOutAccountDialog(*this, body, xbOK, xbCancel);
    // The boxes are made before the first one: the keyboard still goes through them in order.
    QWidget* order[] = {first, txtPsw, txtConfirm, xbOK, xbCancel};
    for (int i = 0; i + 1 < int(std::size(order)); ++i) setTabOrder(order[i], order[i + 1]);
    first->setFocus();
    connect(&controller, &AccountFormController::problem, this,
            [this, first](const InputProblem& problem) { showProblem(problem, first); });
    // Disabling the whole dialog blocks a second OK press and any editing while the request is
    // busy.
    connect(&controller, &AccountFormController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(xbOK, &QPushButton::clicked, this, std::move(confirm));
}

void AccountFormDialog::showProblem(const InputProblem& problem, QLineEdit* first) {
    // Emptied before the focus moves, so the focused password box is already blank.
    if (problem.clearPasswords) {
        txtPsw->clear();
        txtConfirm->clear();
    }
    // Password and Confirm both land on txtPsw, so a refusal never focuses the confirmation box.
    const bool onFirst =
        problem.focus == InputProblem::Field::Name || problem.focus == InputProblem::Field::OldPassword;
    QLineEdit* box = onFirst ? first : txtPsw;
    box->setFocus();
    if (problem.selectAll) box->selectAll();
}

}  // namespace tavo
