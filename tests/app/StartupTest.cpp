// The start-up sequence run inside the test process, where the login window it opens can be
// looked into.
#include "client/shell/LoginController.h"
#include "client/shell/MainWindowHost.h"
#include "client/shell/common/Session.h"
#include "client/shell/frmLogin.h"
#include "client/shell/mdlMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace tavo::test {
namespace {

class ScopedEnv {
public:
    void set(const char* name, const QByteArray& value) {
        if (!m_saved.contains(name))
            m_saved.insert(name,
                           qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

frmLogin* OpenLoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<frmLogin*>(w); login && login->isVisible()) return login;
    return nullptr;
}

TEST(Startup, RunWithoutSavedLoginOpensTheLoginWindowWithTheOfflineIdAndHandsOver) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    ScopedEnv env;
    env.set("TAVOSMS_HOME", program.toUtf8());
    env.set("TAVOSMS_CONFIG", root.filePath(QStringLiteral("config")).toUtf8());
    env.set("TAVOSMS_AUTOANSWER", "ok");
    env.set("TAVOSMS_MSGTRACE", root.filePath(QStringLiteral("trace.txt")).toUtf8());
    for (const QString& kv : emu.environment())
        env.set(kv.section('=', 0, 0).toUtf8().constData(), kv.section('=', 1).toUtf8());
    ASSERT_TRUE(CreateStore(QDir(program).filePath(QString::fromLatin1(kStoreFileName))));
    // What an interrupted update leaves behind goes at start-up.
    const QString leftover = QDir(program).filePath(QStringLiteral("在线升级"));
    QDir().mkpath(leftover + QStringLiteral("/sub"));
    QFile junk(leftover + QStringLiteral("/sub/part.bin"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();

    ResetSession();
    ResetStartupForTests();
    QApplication::setQuitOnLastWindowClosed(false);
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    EXPECT_FALSE(ProgramEnded());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    ASSERT_TRUE(gDataSets) << "the data component exists from start-up on";

    frmLogin* login = OpenLoginWindow();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->txtSvi->text(), QStringLiteral("482736"));
    EXPECT_TRUE(login->txtUser->text().isEmpty());
    EXPECT_EQ(gServerUrl, emu.httpBase());

    // The single-instance lock is held in the program folder while the program runs.
    EXPECT_TRUE(QFile::exists(QDir(program).filePath(kInstanceLockName)));

    // The login button at once: offline entry, the main window takes over.
    QTest::mouseClick(login->Login, Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget* main = loadedMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(OpenLoginWindow(), nullptr);
    EXPECT_TRUE(gOffline);
    EXPECT_EQ(gConnStr, LoginController::ConnectionString());

    main->close();  // its unload runs the shutdown
    QCoreApplication::processEvents();
    EXPECT_TRUE(gExiting);
    EXPECT_FALSE(gDataSets);
    ResetStartupForTests();
    ResetSession();
    DataSets::closeProcessStore();
}

}  // namespace
}  // namespace tavo::test
