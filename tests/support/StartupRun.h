#pragma once

// For tests that run the client's start-up inside the test process (they link the shell).

#include "client/shell/login/frmLogin.h"
#include "tests/support/Emulator.h"
#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace tavo::test {

// A program folder and a config folder under a temporary root, and the environment that
// points the start-up at them, answers every box with OK and reaches the emulator; all put
// back when the object goes. The store is left to the test.
class StartupFolders {
public:
    explicit StartupFolders(const Emulator& emu) {
        QDir().mkpath(program());
        m_env.set("TAVOSMS_HOME", program().toUtf8());
        m_env.set("TAVOSMS_CONFIG", path(QStringLiteral("config")).toUtf8());
        m_env.set("TAVOSMS_AUTOANSWER", "ok");
        m_env.setEach(emu.environment());
    }

    QString program() const { return path(QStringLiteral("program")); }
    // A path under the temporary root.
    QString path(const QString& name) const { return m_root.filePath(name); }
    ScopedEnv& env() { return m_env; }

private:
    QTemporaryDir m_root;
    ScopedEnv m_env;
};

// The login window the start-up left open, or null.
inline frmLogin* OpenLoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<frmLogin*>(w); login && login->isVisible()) return login;
    return nullptr;
}

}  // namespace tavo::test
