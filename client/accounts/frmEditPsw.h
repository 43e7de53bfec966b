/*
 * Declares the dialog whose old-password box is its own field, while the new and confirmation
 * boxes come from AccountFormDialog; controller() exposes the object that decides whether the
 * change is made.
 */
#pragma once

// The change-password window "修改密码" of the logged-in account.

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/AccountWindowDeps.h"

#include <memory>

class QLineEdit;

namespace tavo {

class DataSets;
class EditPswController;
class IKeyring;

class frmEditPsw : public AccountFormDialog {
    Q_OBJECT
public:
    frmEditPsw(AccountWindowDeps deps, DataSets& store, IKeyring& keyring, QWidget* parent = nullptr);
    ~frmEditPsw() override;

    EditPswController& controller() { return *m_controller; }
    // xbOK.
    void confirm();

    QLineEdit* txtValidate = nullptr;

private:
    std::unique_ptr<EditPswController> m_controller;
};

}  // namespace tavo
