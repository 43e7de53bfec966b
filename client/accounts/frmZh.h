#pragma once

// The account window "帐户管理": the enterprise's details, its accounts with their balances
// and quota links, and the buttons reset password, add and delete a sub-account.

#include "client/accounts/AccountWindowDeps.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;

namespace tavo {

class AccountController;
class AccountGridModel;

class frmZh : public QDialog {
    Q_OBJECT
public:
    explicit frmZh(AccountWindowDeps deps, QWidget* parent = nullptr);
    ~frmZh() override;

    // Loads the list and the details and shows the window modally when both came.
    void MeShow();
    // The same loading without showing; true when the window would be shown.
    bool loadForShow();

    AccountController& controller() { return *m_controller; }
    AccountGridModel& grid() { return *m_grid; }

    // Whether a point of the grid's viewport lies on a link's text; its row, else -1.
    int linkRowAt(const QPoint& viewportPos) const;
    // A left click on a link opens the quota window for its row (public for tests).
    void openAssign(int row);

    QTableView* vfgUser = nullptr;
    QPushButton* xbClsPsw = nullptr;
    QPushButton* xbAddUser = nullptr;
    QPushButton* xbDelUser = nullptr;
    QPushButton* xbExit = nullptr;
    QHash<int, QLabel*> lblTil;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int currentRow() const;
    void showDetails();
    QString openAddUser();

    AccountWindowDeps m_deps;
    std::unique_ptr<AccountGridModel> m_grid;
    std::unique_ptr<AccountController> m_controller;
};

}  // namespace tavo
