#pragma once

// The logic of the certificate re-install window, offered when the login window opens in
// encrypted mode and the certificate check fails.

#include "client/shell/login/CertWindowDeps.h"

#include <QObject>
#include <QString>

namespace tavo {

inline const QString kCertNotInstalledText = QStringLiteral("您没有正确的安装证书");
inline const QString kQuitSystemText = QStringLiteral("您确定要退出系统吗？");

class CerController : public QObject {
    Q_OBJECT
public:
    using Deps = CertWindowDeps;

    explicit CerController(Deps deps, QObject* parent = nullptr);

    // False until a re-install here succeeded.
    bool isOK() const { return m_isOK; }

    // The install button; true when the window closes (installed and checked).
    bool install();
    // The close box: asks; true when the window may close.
    bool confirmClose();

signals:
    void busyChanged(bool busy);

private:
    Deps m_deps;
    bool m_isOK = false;
};

}  // namespace tavo
