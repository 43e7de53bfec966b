#pragma once

// "接收预览": the number to send the compose text to, and OK / Cancel. A thin view over
// PrvController.

#include "client/send/PrvController.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavo {

class frmPrv : public QDialog {
    Q_OBJECT
public:
    frmPrv(PrvController::Deps deps, const QString& content, QWidget* owner = nullptr);
    ~frmPrv() override;

    PrvController& controller() { return m_c; }

    QLineEdit* txtPrv = nullptr;
    QLabel* lblTil1 = nullptr;
    QLineEdit* txtTil = nullptr;
    QPushButton* xpOK = nullptr;
    QPushButton* xbCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PrvController m_c;
};

}  // namespace tavo
