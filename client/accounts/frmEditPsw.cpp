#include "client/accounts/frmEditPsw.h"

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/EditPswController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmEditPsw::frmEditPsw(AccountWindowDeps deps, DataSets& store, IKeyring& keyring, QWidget* parent) : QDialog(parent) {
    StyleAccountDialog(*this, QStringLiteral("frmEditPsw"), QStringLiteral("修改密码"));
    m_controller = std::make_unique<EditPswController>(EditPswController::Deps{
        deps.prompter, deps.service, store, keyring, deps.isOnline, deps.pushBusyCursor, deps.popBusyCursor});

    txtValidate = NewPasswordBox(this, 16, QStringLiteral("txtValidate"));
    txtPsw = NewPasswordBox(this, 16, QStringLiteral("txtPsw"));
    txtConfirm = NewPasswordBox(this, 16, QStringLiteral("txtConfirm"));
    xbOK = new QPushButton(QStringLiteral("确定"), this);
    xbOK->setObjectName(QStringLiteral("xbOK"));
    xbCancel = new QPushButton(QStringLiteral("取消"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    const auto row = [this, form](const QString& caption, QLineEdit* box) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        box->setMinimumWidth(200);
        form->addRow(label, box);
    };
    row(QStringLiteral("旧密码(&O)："), txtValidate);
    row(QStringLiteral("新密码(&N)："), txtPsw);
    row(QStringLiteral("密码确认(&C)："), txtConfirm);
    LayOutAccountDialog(*this, form, xbOK, xbCancel);

    connect(m_controller.get(), &EditPswController::problem, this, &frmEditPsw::showProblem);
    connect(m_controller.get(), &EditPswController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(xbOK, &QPushButton::clicked, this, &frmEditPsw::confirm);
}

frmEditPsw::~frmEditPsw() = default;

void frmEditPsw::confirm() {
    if (m_controller->ok(txtValidate->text(), txtPsw->text(), txtConfirm->text())) accept();
}

void frmEditPsw::showProblem(const InputProblem& problem) {
    if (problem.clearPasswords) {
        txtPsw->clear();
        txtConfirm->clear();
    }
    QLineEdit* box = problem.focus == InputProblem::Field::OldPassword ? txtValidate : txtPsw;
    box->setFocus();
    if (problem.selectAll) box->selectAll();
}

}  // namespace tavo
