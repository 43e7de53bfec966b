// The update window over its controller (offscreen): what it shows and how its cancel acts.

#include "client/shell/startup/UpdateController.h"
#include "client/shell/startup/frmUpdate.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/update/UpdateTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavo;

TEST(UpdateWindowTest, ShowsTheDownloadAndCancelAsks) {
    test::TempHome home;
    ASSERT_TRUE(test::writeBytes(home.file(QStringLiteral("Tavo.ver")), "\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t1\r\n"));
    ScriptedPrompter prompter;
    FixedClock clock;
    bool cancelled = false;
    int logins = 0;
    UpdateRun::Deps run{prompter,
                        clock,
                        home.program(),
                        {QStringLiteral("http://h")},
                        [](const QString&) { return true; },
                        [](const QString&, const QString&) { return true; },
                        [](const QString&, const QString&, const QString&, const DownloadOptions&) { return false; },
                        {},
                        [](const QString&, const QStringList&) { return true; },
                        [](int) {},
                        5000,
                        100};
    auto* controller = new UpdateController(
        {std::move(run), [] { return true; }, [](const QString&) {}, [&] { ++logins; }, cancelled});
    QPointer<frmUpdate> window = new frmUpdate(*controller);
    controller->setParent(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("在线升级 "));
    EXPECT_EQ(window->lblTil()->text(), QStringLiteral("正在升级在线升级组件中，请稍候..."));
    EXPECT_EQ(window->pbOK()->text(), QStringLiteral("取消"));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    controller->Form_Load();
    EXPECT_FALSE(window->isVisible());  // hidden while it waits for the reply
    controller->xmlRec_RevFinish(test::versionReply({{"a", "2", "在线升级"}, {"b", "2", "在线升级"}}), true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pb()->maximum(), 200);
    emit controller->progressValue(150.4);
    EXPECT_EQ(window->pb()->value(), 150);

    prompter.pushAnswer(MsgAnswer::Cancel);
    window->pbOK()->click();
    EXPECT_TRUE(window->isVisible());
    prompter.pushAnswer(MsgAnswer::Ok);
    window->close();  // the close box asks as the button does
    EXPECT_EQ(prompter.texts(),
              (QStringList{"当前升级正在进行，您确定要取消升级吗？", "当前升级正在进行，您确定要取消升级吗？"}));
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(UpdateWindowTest, ACancelWhileAFileComesInLeavesTheWindowUntilTheDownloadReturns) {
    test::TempHome home;
    ASSERT_TRUE(test::writeBytes(home.file(QStringLiteral("Tavo.ver")), "\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t1\r\n"));
    ScriptedPrompter prompter;
    FixedClock clock;
    bool cancelled = false;
    int logins = 0, downloads = 0;
    QPointer<frmUpdate> window;
    bool windowDuringDownload = false;
    UpdateRun::Deps run{prompter,
                        clock,
                        home.program(),
                        {QStringLiteral("http://h")},
                        [](const QString&) { return true; },
                        [](const QString&, const QString&) { return true; },
                        [&](const QString&, const QString&, const QString&, const DownloadOptions& o) {
                            ++downloads;
                            // The user cancels once, thinks again, then cancels for good, all
                            // while the chunk is under way.
                            prompter.pushAnswer(MsgAnswer::Cancel);
                            window->pbOK()->click();
                            prompter.pushAnswer(MsgAnswer::Ok);
                            window->pbOK()->click();
                            // The download's own event loop runs on, deferred deletes included.
                            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                            windowDuringDownload = !window.isNull();
                            if (o.progress) o.progress(50);  // the chunk reports as it ends
                            return !(o.cancelled && o.cancelled());
                        },
                        {},
                        [](const QString&, const QStringList&) { return true; },
                        [](int) {},
                        5000,
                        100};
    auto* controller = new UpdateController(
        {std::move(run), [] { return true; }, [](const QString&) {}, [&] { ++logins; }, cancelled});
    window = new frmUpdate(*controller);
    controller->setParent(window);
    controller->Form_Load();
    controller->xmlRec_RevFinish(test::versionReply({{"a", "2", "在线升级"}}), true);
    ASSERT_TRUE(window->isVisible());
    // The download starts on the run's step timer.
    QElapsedTimer waited;
    waited.start();
    while (downloads == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(windowDuringDownload) << "the window and its controller outlive the download";
    EXPECT_FALSE(window.isNull() ? false : window->isVisible());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(logins, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "then it goes";
}
