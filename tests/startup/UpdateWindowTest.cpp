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

#include <functional>

using namespace tavo;

namespace {

// An update window over its controller, with a version list on disk and a download the test
// gives; logins counts the hand-overs to the login window.
struct UpdateWindowRig {
    using Download = std::function<bool(const QString&, const QString&, const QString&, const DownloadOptions&)>;

    explicit UpdateWindowRig(Download download) {
        EXPECT_TRUE(test::writeBytes(home.file(QStringLiteral("Tavo.ver")), "\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t1\r\n"));
        UpdateRun::Deps run{prompter,
                            clock,
                            home.program(),
                            {QStringLiteral("http://h")},
                            [](const QString&) { return true; },
                            [](const QString&, const QString&) { return true; },
                            std::move(download),
                            {},
                            [](const QString&, const QStringList&) { return true; },
                            [](int) {},
                            5000,
                            100};
        // The login hook captures this, so the rig must stay where it was built for as long as the
        // controller can call it.
        controller = new UpdateController(
            {std::move(run), [] { return true; }, [](const QString&) {}, [this] { ++logins; }, cancelled});
        window = new frmUpdate(*controller);
        // Under Qt's parent ownership the window now owns the controller, so deleting the window
        // also deletes the controller, and the tests never delete the controller themselves.
        controller->setParent(window);
    }

    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock;
    bool cancelled = false;
    int logins = 0;
    UpdateController* controller = nullptr;
    // The guard turns null once the window is deleted, which is how the tests watch its deferred
    // delete happen.
    QPointer<frmUpdate> window;
};

}  // namespace

TEST(UpdateWindowTest, ShowsTheDownloadAndCancelAsks) {
    UpdateWindowRig rig([](const QString&, const QString&, const QString&, const DownloadOptions&) { return false; });
    ScriptedPrompter& prompter = rig.prompter;
    UpdateController* controller = rig.controller;
    QPointer<frmUpdate>& window = rig.window;
    const bool& cancelled = rig.cancelled;
    const int& logins = rig.logins;
    EXPECT_EQ(window->windowTitle(), QStringLiteral("在线升级 "));
    EXPECT_EQ(window->lblTil()->text(), QStringLiteral("正在升级在线升级组件中，请稍候..."));
    EXPECT_EQ(window->pbOK()->text(), QStringLiteral("取消"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    controller->Form_Load();
    EXPECT_FALSE(window->isVisible());  // hidden while it waits for the reply
    controller->xmlRec_RevFinish(test::versionReply({{"a", "2", "在线升级"}, {"b", "2", "在线升级"}}), true);
    EXPECT_TRUE(window->isVisible());
    // With two entries in the reply, the bar's maximum is 200.
    EXPECT_EQ(window->pb()->maximum(), 200);
    // A fractional progress value lands on the bar as the whole number 150.
    emit controller->progressValue(150.4);
    EXPECT_EQ(window->pb()->value(), 150);

    // The first answer declines the cancel, so the window stays up and no hand-over happens.
    prompter.pushAnswer(MsgAnswer::Cancel);
    window->pbOK()->click();
    EXPECT_TRUE(window->isVisible());
    // This second answer accepts the cancel; it is given to the close box, which asks the same
    // question, so both prompts show the same text.
    prompter.pushAnswer(MsgAnswer::Ok);
    window->close();  // the close box asks as the button does
    EXPECT_EQ(prompter.texts(),
              (QStringList{"当前升级正在进行，您确定要取消升级吗？", "当前升级正在进行，您确定要取消升级吗？"}));
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(cancelled);
    // The accepted cancel leaves the window to a deferred delete, which only runs once the posted
    // deferred deletes are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(UpdateWindowTest, ACancelWhileAFileComesInLeavesTheWindowUntilTheDownloadReturns) {
    int downloads = 0;
    bool windowDuringDownload = false;
    // The download lambda reaches the rig through this pointer, which is set right after
    // construction; the download only starts later, from the step timer.
    UpdateWindowRig* self = nullptr;
    UpdateWindowRig rig([&](const QString&, const QString&, const QString&, const DownloadOptions& o) {
        ++downloads;
        // The user cancels once, thinks again, then cancels for good, all while the chunk is
        // under way.
        self->prompter.pushAnswer(MsgAnswer::Cancel);
        self->window->pbOK()->click();
        self->prompter.pushAnswer(MsgAnswer::Ok);
        self->window->pbOK()->click();
        // The download's own event loop runs on, deferred deletes included.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowDuringDownload = !self->window.isNull();
        // The chunk still reports progress after the cancel, and its result then follows the
        // cancelled flag, so a cancelled run makes the download return false.
        if (o.progress) o.progress(50);  // the chunk reports as it ends
        return !(o.cancelled && o.cancelled());
    });
    self = &rig;
    UpdateController* controller = rig.controller;
    QPointer<frmUpdate>& window = rig.window;
    const bool& cancelled = rig.cancelled;
    const int& logins = rig.logins;
    controller->Form_Load();
    controller->xmlRec_RevFinish(test::versionReply({{"a", "2", "在线升级"}}), true);
    ASSERT_TRUE(window->isVisible());
    // The download starts on the run's step timer.
    QElapsedTimer waited;
    waited.start();
    // Events are processed in slices of up to 50 ms until the download has run once, for at most 5
    // seconds in all.
    while (downloads == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(windowDuringDownload) << "the window and its controller outlive the download";
    // This passes whether the window has already been deleted or is only hidden.
    EXPECT_FALSE(window.isNull() ? false : window->isVisible());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(logins, 1);
    // The window goes only once its deferred delete is sent, after the download has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "then it goes";
}
