#pragma once

// The quota window "短信分配": moves part of the enterprise's quota to one sub-account.

#include "client/accounts/AccountWindowDeps.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavo {

class AccountGridModel;
class AssignController;

class frmAssign : public QDialog {
    Q_OBJECT
public:
    frmAssign(AccountWindowDeps deps, AccountGridModel& grid, QWidget* parent = nullptr);
    ~frmAssign() override;

    // Loads for grid row `row` and, unless the loading closed it, shows the window modally.
    void MeShow(int row);
    // The loading alone; false when the window is not to be shown.
    bool load(int row);

    AssignController& controller() { return *m_controller; }
    // xpOK.
    void confirm();

    QLabel* lblName = nullptr;
    QLabel* lblStock = nullptr;
    QLineEdit* txtNum = nullptr;
    QPushButton* xpOK = nullptr;
    QPushButton* xbCancel = nullptr;

protected:
    void done(int result) override;

private:
    std::unique_ptr<AssignController> m_controller;
};

}  // namespace tavo
