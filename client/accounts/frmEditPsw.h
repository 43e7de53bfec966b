#pragma once

// The change-password window "修改密码" of the logged-in account.

#include "client/accounts/AccountWindowDeps.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace tavo {

class DataSets;
class EditPswController;
class IKeyring;
struct InputProblem;

class frmEditPsw : public QDialog {
    Q_OBJECT
public:
    frmEditPsw(AccountWindowDeps deps, DataSets& store, IKeyring& keyring, QWidget* parent = nullptr);
    ~frmEditPsw() override;

    EditPswController& controller() { return *m_controller; }
    // xbOK.
    void confirm();

    QLineEdit* txtValidate = nullptr;
    QLineEdit* txtPsw = nullptr;
    QLineEdit* txtConfirm = nullptr;
    QPushButton* xbOK = nullptr;
    QPushButton* xbCancel = nullptr;

private:
    void showProblem(const InputProblem& problem);

    std::unique_ptr<EditPswController> m_controller;
};

}  // namespace tavo
