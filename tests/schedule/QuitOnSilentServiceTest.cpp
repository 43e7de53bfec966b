// 退出 confirmed while the send tick's request waits on a silent service: the windows go at
// once, the program ends only once the request has timed out and the tick has unwound, and
// the row it was sending is recorded before the store closes. After a tick whose save failed,
// the quit waits likewise for what the service took to be written.
// The real MainController, tick and shutdown; the service emulator holds the request unanswered.

#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/schedule/TSendController.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "client/shell/startup/Shutdown.h"
#include "platform/core/SettingsStore.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QTest>
#include <QWidget>

#include <memory>
#include <new>
#include <optional>

namespace tavo {
namespace {

constexpr int kRequestTimeoutMs = 1500;
constexpr int kHangMs = 60000;  // an upper bound for a hang, never a measure

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

class QuitOnSilentServiceTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        ResetShutdownForTests();
        login();
        if (HasFatalFailure()) return;
        fetcher.setTimeoutMs(kRequestTimeoutMs);
        settings = std::make_unique<SettingsStore>(home.file(QStringLiteral("settings.ini")));
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{prompter, clock, *ds, &fetcher, [] { return true; }, {}, {}, {}, {}, {}});
        hooks.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(MainController::Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.settings = settings.get();
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        // As the program wires its main window.
        env.hideForQuit = [] { HideForQuit(); };
        env.exitApplication = [this](bool keepMain) {
            // What the store holds as the shutdown begins.
            stateAtExit = field(timed, QStringLiteral("State")).toInt();
            ExitApplication(keepMain, clock);
        };
        main = std::make_unique<MainController>(std::move(env));
    }
    void TearDown() override {
        main.reset();
        ResetShutdownForTests();
        ResetSession();
        ServiceStoreFixture::TearDown();
    }

    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TSendController> tsend;
    PageHooks hooks;
    std::unique_ptr<MainController> main;
    qint64 timed = 0;
    std::optional<int> stateAtExit;
};

TEST_F(QuitOnSilentServiceTest, TheWindowsGoAtOnceAndTheProgramEndsOnceTheRowIsRecorded) {
    QWidget mainWindow;
    QWidget sendWindow;
    mainWindow.show();
    sendWindow.show();
    clock.set(at(14, 20, 0));
    timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(14, 20));
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "silence"}}));

    main->tmrTSendTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return emu().requests(QStringLiteral("SendSMS")).size() == 1; }, kHangMs));
    ASSERT_TRUE(main->tickRunning());

    prompter.pushAnswer(MsgAnswer::Ok);
    main->execute(QStringLiteral("退出(&X)"), 104);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您确定要退出程序吗？")});
    // At once: nothing of the program is on screen, while the request still waits.
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_FALSE(sendWindow.isVisible());
    EXPECT_TRUE(main->quitWaiting());
    EXPECT_FALSE(stateAtExit.has_value());
    EXPECT_FALSE(gExiting);

    // The request times out; the tick records the row and unwinds; then the program ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gExiting; }, kHangMs));
    ASSERT_TRUE(stateAtExit.has_value());
    EXPECT_EQ(*stateAtExit, 2);  // the service never answered: failed, never sent again
    EXPECT_FALSE(main->tickRunning());
    EXPECT_EQ(WorkScope::running(), 0);
    EXPECT_EQ(emu().requests(QStringLiteral("SendSMS")).size(), 1);
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_FALSE(sendWindow.isVisible());
}

// 退出 confirmed after a tick whose save failed and before the next one: the shutdown begins
// only once what the service took is written.
TEST_F(QuitOnSilentServiceTest, AQuitAfterAFailedSaveWritesWhatTheServiceTookFirst) {
    QList<char> heldScript = {'T', 'T'};  // the step after the reply and the save throw
    tsend = std::make_unique<TSendController>(TSendController::Deps{prompter,
                                                                    clock,
                                                                    *ds,
                                                                    &fetcher,
                                                                    [] { return true; },
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    [&heldScript] {
                                                                        if (!heldScript.isEmpty() &&
                                                                            heldScript.takeFirst() == 'T')
                                                                            throw std::bad_alloc();
                                                                        return false;
                                                                    },
                                                                    {}});
    clock.set(at(14, 20, 30));
    timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(14, 20));
    main->tmrTSendTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->tickRunning(); }, kHangMs));
    ASSERT_TRUE(heldScript.isEmpty());
    ASSERT_EQ(emu().requests(QStringLiteral("SendSMS")).size(), 1);
    ASSERT_EQ(field(timed, QStringLiteral("State")).toInt(), 3) << "the save failed";

    prompter.pushAnswer(MsgAnswer::Ok);
    main->execute(QStringLiteral("退出(&X)"), 104);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gExiting; }, kHangMs));
    ASSERT_TRUE(stateAtExit.has_value());
    EXPECT_EQ(*stateAtExit, 1);
    EXPECT_EQ(WorkScope::running(), 0);
}

}  // namespace
}  // namespace tavo
