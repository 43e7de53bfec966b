#pragma once

// The phone-style preview "发送预览": the compose page's text as the recipient will get it,
// one part per screen, with "立即发送" and "关闭预览". A thin view over SendViewController.

#include "client/send/SendViewController.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tavo {

class frmSendView : public QDialog {
    Q_OBJECT
public:
    frmSendView(SendViewController::Deps deps, QWidget* owner);
    ~frmSendView() override;

    // Shows the preview modally over frmName (null: the main window); true exactly when
    // "立即发送" closed it.
    static bool SendVeiwSms(QWidget* frmName, SendViewController::Deps deps);

    SendViewController& controller() { return m_controller; }

    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* TxtSend = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblNum = nullptr;
    QLabel* Label3 = nullptr;
    QWidget* UpDownPage = nullptr;
    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;
    QPushButton* xpSend = nullptr;
    QPushButton* xpEnd = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SendViewController m_controller;
};

}  // namespace tavo
