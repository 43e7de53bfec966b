// The client's own start-up run in the test process up to the main window: the login
// window's offline entry hands over to the main window, which comes up offline. With
// TAVO_SCREENSHOT set, a picture of that window is written there for a person to look at.

#include "client/common/Session.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/StartupRun.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

TEST(MainWindowStartup, OfflineEntryFromTheLoginWindowOpensTheMainWindowOffline) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    StartupFolders home(emu);
    const QString program = home.program();
    ASSERT_TRUE(CreateStore(QDir(program).filePath(QString::fromLatin1(kStoreFileName))));

    ResetSession();
    ResetStartupForTests();
    QApplication::setQuitOnLastWindowClosed(false);
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    frmLogin* login = OpenLoginWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(login->txtSvi->text(), QStringLiteral("482736"));
    QTest::mouseClick(login->Login, Qt::LeftButton);
    QCoreApplication::processEvents();

    auto* main = qobject_cast<frmMain*>(loadedMainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(gOffline);
    EXPECT_EQ(main->statusPaneText(0), QStringLiteral("脱机"));
    EXPECT_EQ(main->currentPage(), MainController::kComposePage);
    EXPECT_FALSE(main->controller().tmrHb().isActive());
    EXPECT_TRUE(main->controller().tmrPlan().isActive());

    const QString shot = qEnvironmentVariable("TAVO_SCREENSHOT");
    if (!shot.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        EXPECT_TRUE(main->grab().save(shot));
    }

    delete main;
    QCoreApplication::processEvents();
    ResetStartupForTests();
    ResetSession();
    DataSets::closeProcessStore();
}

}  // namespace
}  // namespace tavo::test
