#pragma once

// The logic of the security settings window: the transmission mode (plain or encrypted),
// the certificate install and the check before encrypted mode is taken.

#include "client/shell/login/CertWindowDeps.h"

#include <QObject>
#include <QString>

namespace tavo {

inline const QString kCertNotImportedText = QStringLiteral("数字证书未导入，请重新安装。");

class SafeSetController : public QObject {
    Q_OBJECT
public:
    using Deps = CertWindowDeps;

    explicit SafeSetController(Deps deps, QObject* parent = nullptr);

    // Opening: the stored mode decides which option is selected.
    void open();

    bool encryptSelected() const { return m_encrypt; }
    // A click on either option button.
    void selectEncrypt(bool encrypt);
    // The certificate button is usable exactly while encrypted mode is selected.
    bool certButtonEnabled() const { return m_encrypt; }

    // The certificate button. False when the program ends (file missing).
    bool installCertificate();
    // The OK button; true when the window closes.
    bool confirm();

    // After the window has closed, by OK or by its close box: the service address follows
    // the mode in force.
    static void ApplyServiceAddress();
    // The mode stored in the settings ("Encrypt" / "isEncrypt" read as a flag, False when absent).
    static bool StoredEncryptMode();

signals:
    void selectionChanged();
    // The window is disabled while work runs.
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    Deps m_deps;
    bool m_encrypt = false;
};

}  // namespace tavo
