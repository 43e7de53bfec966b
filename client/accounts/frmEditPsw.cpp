/*
 * Lays out the change-password form on AccountFormDialog, which supplies txtPsw and txtConfirm;
 * only the old-password box is made here. OK goes to an EditPswController built from the shared
 * dependencies plus the data store and keyring. confirm passes the old, new and confirmation texts
 * to the controller's ok and accepts the dialog only when ok returns true.
 */
#include "client/accounts/frmEditPsw.h"

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/EditPswController.h"
#include "client/widgets/AccessibleNames.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmEditPsw::frmEditPsw(AccountWindowDeps deps, DataSets& store, IKeyring& keyring, QWidget* parent)
    : AccountFormDialog(parent, QStringLiteral("frmEditPsw"), QStringLiteral("修改密码"), 16) {
    m_controller = std::make_unique<EditPswController>(EditPswController::Deps{
        deps.prompter, deps.service, store, keyring, deps.isOnline, deps.pushBusyCursor, deps.popBusyCursor});

    txtValidate = NewPasswordBox(this, 16, QStringLiteral("txtValidate"));

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    // Each row gets a caption from LabelFor, tied to its box for the mnemonic, and the same
    // 200-pixel minimum width, so the three boxes line up.
    const auto row = [this, form](const QString& caption, QLineEdit* box) {
        QLabel* label = LabelFor(caption, box, this);
        box->setMinimumWidth(200);
        form->addRow(label, box);
    };
    row(QStringLiteral("旧密码(&O)："), txtValidate);
    row(QStringLiteral("新密码(&N)："), txtPsw);
    row(QStringLiteral("密码确认(&C)："), txtConfirm);
    join(form, *m_controller, txtValidate, [this] { confirm(); });
}

frmEditPsw::~frmEditPsw() = default;

void frmEditPsw::confirm() {
    if (m_controller->ok(txtValidate->text(), txtPsw->text(), txtConfirm->text())) accept();
}

}  // namespace tavo
