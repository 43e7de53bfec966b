#pragma once

// The login window: a thin view over LoginController.

#include "client/shell/login/LoginController.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tavo {

class frmLogin : public QDialog {
    Q_OBJECT
public:
    // isCall: opened by the main window for a re-login. deps: the defaults of the running
    // program where left empty (prompter, keyring, re-install window, hand-over, end).
    explicit frmLogin(bool isCall = false, QWidget* parent = nullptr, LoginController::Deps deps = {});
    ~frmLogin() override;

    LoginController& controller() { return *m_controller; }

    // The window's load; show it only when the result is Open.
    LoginController::LoadResult loadWindow();

    // Controls, named as the program names them.
    QLineEdit* txtSvi = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPsw = nullptr;
    QCheckBox* chkRemb = nullptr;
    QCheckBox* chkOffLog = nullptr;
    QPushButton* Login = nullptr;
    QPushButton* xpSafe = nullptr;
    QStatusBar* cbSM = nullptr;

public slots:
    void onLoginClicked();
    void onSafeClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void showFields();
    void takeFields();
    void setControlsEnabled(bool enabled);
    bool otherWindowLoaded() const;

    std::unique_ptr<LoginController> m_controller;
    QLabel* m_pane = nullptr;
    bool m_handedOver = false;
    // Set by the first login: once the window is on the screen the main window is built
    // behind it.
    bool m_prepareMainWindow = false;
    friend frmLogin* ShowLoginWindow();
};

// The first login: loads the login window and shows it, not modally. nullptr when its load
// ended the program.
frmLogin* ShowLoginWindow();

// A re-login from the main window: the login window modally over owner. True when a login
// handed over (the main window's InitSrv has run); false when the window closed without one.
bool ShowReLoginWindow(QWidget* owner);

}  // namespace tavo
