#pragma once

// The certificate re-install window.

#include <QDialog>

#include <memory>

class QPushButton;

namespace tavo {

class CerController;

class frmCer : public QDialog {
    Q_OBJECT
public:
    explicit frmCer(QWidget* parent = nullptr);
    ~frmCer() override;

    CerController& controller() { return *m_controller; }
    // False until a re-install here succeeded.
    bool isOK() const;

    QPushButton* xbCer = nullptr;

protected:
    // The close box asks first; Esc closes without asking.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<CerController> m_controller;
};

// Shows the re-install window modally over owner; returns its isOK.
bool ShowCerWindow(QWidget* owner);

}  // namespace tavo
