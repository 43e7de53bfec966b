#pragma once

// The options window "选项": general settings and autostart, the reply options kept on the
// service, and the service address (read only). A thin view over OptionsController.

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavo {

class OptionsController;

class frmOpt : public QDialog {
    Q_OBJECT
public:
    // Takes over the controller and runs its load.
    explicit frmOpt(std::unique_ptr<OptionsController> controller, QWidget* parent = nullptr);
    ~frmOpt() override;

    OptionsController& controller() { return *m_controller; }

    QTabWidget* ctOpt = nullptr;
    QCheckBox* chkBtdAuto = nullptr;
    QPushButton* xpBtd = nullptr;
    QCheckBox* chkHisBak = nullptr;
    QCheckBox* chkAuto = nullptr;
    QLineEdit* txtHis = nullptr;
    QPushButton* udHisUp = nullptr;
    QPushButton* udHisDown = nullptr;
    QLineEdit* txtRev = nullptr;
    QLineEdit* txtIsb = nullptr;
    QCheckBox* chkAutoSend = nullptr;
    QGroupBox* gbZf = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbOffline = nullptr;
    QLineEdit* tPhone = nullptr;
    QCheckBox* chkAutoRe = nullptr;
    QPlainTextEdit* tCt = nullptr;
    QLineEdit* txtServer = nullptr;
    QPushButton* xpOK = nullptr;
    QPushButton* xbCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildReplyPage();
    QWidget* buildServerPage();
    void showState();
    void stepHis(int delta);

    std::unique_ptr<OptionsController> m_controller;
    bool m_showing = false;
};

}  // namespace tavo
