#pragma once

// The add-account window "添加子帐户": a name and a password, checked, then sent once.

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/AccountWindowDeps.h"

#include <functional>
#include <memory>

class QLineEdit;

namespace tavo {

class AddUserController;

class frmAddUser : public AccountFormDialog {
    Q_OBJECT
public:
    // exists: whether the account grid already has a name.
    frmAddUser(AccountWindowDeps deps, std::function<bool(const QString&)> exists, QWidget* parent = nullptr);
    ~frmAddUser() override;

    // Shows the window modally; the new account's name, or empty when none was added.
    QString MeShow();

    AddUserController& controller() { return *m_controller; }
    // xbOK.
    void confirm();

    QLineEdit* txtUser = nullptr;

private:
    std::unique_ptr<AddUserController> m_controller;
};

}  // namespace tavo
