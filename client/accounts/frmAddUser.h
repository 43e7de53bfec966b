#pragma once

// The add-account window "添加子帐户": a name and a password, checked, then sent once.

#include "client/accounts/AccountWindowDeps.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace tavo {

class AddUserController;
struct InputProblem;

class frmAddUser : public QDialog {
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
    QLineEdit* txtPsw = nullptr;
    QLineEdit* txtConfirm = nullptr;
    QPushButton* xbOK = nullptr;
    QPushButton* xbCancel = nullptr;

private:
    void showProblem(const InputProblem& problem);

    std::unique_ptr<AddUserController> m_controller;
};

}  // namespace tavo
