// The client's start-up in the test process with the program's pages wired in: the main
// window is built behind the first login window while it waits for input, says nothing to
// the service and runs no timer until the login succeeds, and is the very window the
// hand-over loads and shows.

#include "client/app/ClientMain.h"
#include "client/common/Session.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/FixedClock.h"
#include "tests/support/StartupRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QList<QTimer*> activeTimers(const frmMain& window) {
    QList<QTimer*> active;
    for (QTimer* t : window.findChildren<QTimer*>())
        if (t->isActive()) active << t;
    return active;
}

int mainWindows() {
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmMain*>(w)) ++windows;
    return windows;
}

class MainWindowAhead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        ASSERT_TRUE(CreateStore(QDir(home.program()).filePath(QString::fromLatin1(kStoreFileName))));
        ResetSession();
        ResetStartupForTests();
        QApplication::setQuitOnLastWindowClosed(false);
        WireClient();
    }
    void TearDown() override {
        delete loadedMainWindow();
        if (frmLogin* login = OpenLoginWindow()) delete login;
        QCoreApplication::processEvents();
        ResetStartupForTests();
        ResetSession();
        DataSets::closeProcessStore();
        SetMainWindowSetup({});
        SetMainWindowClock(nullptr);
    }

    Emulator emu;
    StartupFolders home{emu};
};

TEST_F(MainWindowAhead, IsBuiltWhileTheLoginWindowWaitsAndIsTheOneTheHandOverShows) {
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    frmLogin* login = OpenLoginWindow();
    ASSERT_NE(login, nullptr);
    const qsizetype requestsAtLoginWindow = emu.log().size();

    ASSERT_TRUE(waitFor([] { return preparedMainWindow() != nullptr; })) << "no main window was built ahead";
    auto* main = qobject_cast<frmMain*>(preparedMainWindow());
    ASSERT_NE(main, nullptr);
    // Built and holding the program's pages, but not loaded: hidden, not the program's main
    // window yet, no timer running, nothing asked of the service.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(loadedMainWindow(), nullptr) << "closing the login window now must still end the program";
    EXPECT_NE(QByteArray(main->pageWidget(MainController::kComposePage)->metaObject()->className()), "QWidget")
        << "the compose page was not put in";
    MainController& c = main->controller();
    for (QTimer* t :
         {&c.tmrHb(), &c.tmrBt(), &c.tmrRev(), &c.tmrTSend(), &c.tmrPlan(), &c.TmrKeyWord(), &c.TmrReportcheck()})
        EXPECT_FALSE(t->isActive());
    EXPECT_TRUE(activeTimers(*main).isEmpty());
    EXPECT_EQ(c.xmlKeyWord(), nullptr) << "the load's service helpers are made only at the hand-over";
    // A while of waiting for input still asks nothing of the service.
    QTest::qWait(300);
    EXPECT_EQ(emu.log().size(), requestsAtLoginWindow);
    EXPECT_FALSE(gOnline);

    // The offline entry hands over to this very window, loaded now.
    QTest::mouseClick(login->Login, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(loadedMainWindow(), main);
    EXPECT_EQ(preparedMainWindow(), nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->statusPaneText(0), QStringLiteral("脱机"));
    EXPECT_EQ(main->currentPage(), MainController::kComposePage);
    EXPECT_TRUE(c.tmrPlan().isActive());
    EXPECT_FALSE(c.tmrHb().isActive());
}

TEST_F(MainWindowAhead, ALoginWhileTheBuildingIsUnderWayFinishesItAtTheHandOver) {
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    frmLogin* login = OpenLoginWindow();
    ASSERT_NE(login, nullptr);
    // The first step of the building (the frame alone) has run, the pages are still to come.
    prepareMainWindow();
    QCoreApplication::processEvents();
    QTest::mouseClick(login->Login, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* main = qobject_cast<frmMain*>(loadedMainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_NE(QByteArray(main->pageWidget(MainController::kComposePage)->metaObject()->className()), "QWidget");
    // The rest of the building, still queued, does not make a second window.
    QTest::qWait(200);
    EXPECT_EQ(loadedMainWindow(), main);
    EXPECT_EQ(preparedMainWindow(), nullptr);
    EXPECT_EQ(mainWindows(), 1);
}

TEST_F(MainWindowAhead, AWindowBuiltOnAnotherDayIsBuiltAgainAtTheHandOver) {
    // Pages take the day's date as they are put in: a login window left open over midnight
    // must not hand over a window that starts on yesterday.
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 58)));
    SetMainWindowClock(&clock);
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    frmLogin* login = OpenLoginWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitFor([] { return preparedMainWindow() != nullptr; }));
    const QPointer<QWidget> yesterdays = preparedMainWindow();

    clock.set(QDateTime(QDate(2026, 12, 15), QTime(0, 2)));
    QTest::mouseClick(login->Login, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* main = qobject_cast<frmMain*>(loadedMainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(yesterdays.isNull()) << "the window built yesterday was handed over";
    EXPECT_NE(QByteArray(main->pageWidget(MainController::kComposePage)->metaObject()->className()), "QWidget");
    EXPECT_EQ(mainWindows(), 1);
}

}  // namespace
}  // namespace tavo::test
