// The start-up sequence run inside the test process, where the login window it opens can be
// looked into.
#include "client/common/Session.h"
#include "client/shell/login/LoginController.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/StartupRun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tavo::test {
namespace {

TEST(Startup, RunWithoutSavedLoginOpensTheLoginWindowWithTheOfflineIdAndHandsOver) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    StartupFolders home(emu);
    const QString program = home.program();
    home.env().set("TAVOSMS_MSGTRACE", home.path(QStringLiteral("trace.txt")).toUtf8());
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
