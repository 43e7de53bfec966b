#pragma once

// The security settings window: plain or encrypted transmission, and the certificate.

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;

namespace tavo {

class SafeSetController;

inline const QString kSafeSetNoteText = QStringLiteral(
    "说明：用户首次选择加密模式后，必须安装数字证       书，请在弹出的证书安装界面点击“安装证       "
    "书”按钮，根据提示进行"
    "下一步操作，并确       保证书导入成功。");

class frmSafeSet : public QDialog {
    Q_OBJECT
public:
    explicit frmSafeSet(QWidget* parent = nullptr);
    ~frmSafeSet() override;

    SafeSetController& controller() { return *m_controller; }

    QRadioButton* optCommon = nullptr;
    QRadioButton* optEncrypt = nullptr;
    QPushButton* xbCer = nullptr;
    QPushButton* xpOK = nullptr;
    QLabel* lblNote = nullptr;

private:
    void showSelection();

    std::unique_ptr<SafeSetController> m_controller;
};

// Shows the security settings window modally over owner.
void ShowSafeSetWindow(QWidget* owner);

}  // namespace tavo
