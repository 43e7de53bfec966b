// The main window against the service emulator: an online entry, the heartbeat losing and
// regaining the session, and the exit command logging off once through the real shutdown.

#include "client/common/ErrLog.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/mainwindow/MainControllerAccess.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/startup/Shutdown.h"
#include "tests/support/Emulator.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace tavo;
using namespace tavo::test;

namespace {

class MainWindowOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        ResetShutdownForTests();
        // Stop here if the emulator did not start, and show its own error text.
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        emu.applyEnvironment();
        gServerUrl = emu.httpBase();
        HttpSync fetcher;
        clsAccess access;
        // Login returns 0 on success. A failed ASSERT ends SetUp, so no window is built over a
        // session that never opened.
        ASSERT_EQ(access.Login(fetcher, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                               QStringLiteral("1")),
                  0);
        // Set the session globals directly, as a login screen would after a successful login, so
        // the window loads in its online state.
        gOnline = true;
        gUsID = Emulator::enterpriseId();
        gAccount = Emulator::adminAccount();
        gHisSave = 30;
        gRevSpace = 60;
        // Clear the log after the fixture's own login. Request counts in the tests then hold only
        // what the window sent, for example one GetUserInfo from load().
        ASSERT_TRUE(emu.clearLog());

        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.settings = &settings;
        env.service = &service;
        env.store = &store;
        // Read the real session flag, so the heartbeat's change to gOnline shows in the status
        // pane.
        env.isOnline = [] { return IsOnline(); };
        // Exit goes through the real ExitApplication with the fixed clock. That is how the exit
        // test can count exactly one logoff at the emulator.
        env.exitApplication = [this](bool keepMain) { ExitApplication(keepMain, clock); };
        env.programFolder = home.program();
        window = std::make_unique<frmMain>(std::move(env));
    }
    void TearDown() override {
        // Destroy the window before the globals it was built over are reset.
        window.reset();
        ResetSession();
        ResetShutdownForTests();
    }

    Emulator emu;
    TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(10, 25, 40))};
    // Members initialise in declaration order, so home must stay declared above settings, which
    // reads home.file() in its initialiser.
    SettingsStore settings{home.file(QStringLiteral("settings.ini"))};
    AccessMainService service{10000};
    FakeStore store;
    std::unique_ptr<frmMain> window;
};

TEST_F(MainWindowOnline, EntryShowsLoggedInStartsTheTimersAndAsksForUserInformation) {
    window->load();
    MainController& c = window->controller();
    EXPECT_EQ(window->statusPaneText(0), "已登录");
    EXPECT_EQ(c.tmrHb().interval(), 50000);
    EXPECT_EQ(c.tmrBt().interval(), 60000);
    EXPECT_EQ(c.tmrRev().interval(), 15000);
    EXPECT_EQ(c.tmrTSend().interval(), 5000);
    EXPECT_EQ(c.tmrPlan().interval(), 40000);
    for (QTimer* t : {&c.tmrHb(), &c.tmrBt(), &c.tmrRev(), &c.tmrTSend(), &c.tmrPlan()}) EXPECT_TRUE(t->isActive());
    EXPECT_EQ(emu.requests("GetUserInfo").size(), 1);
    EXPECT_EQ(emu.requests("GetAgentSign").size(), 1);
    EXPECT_FALSE(settings.value("UserInfo", "UserName").toString().isNull());
}

TEST_F(MainWindowOnline, HeartbeatAnswered9000ShowsNotLoggedInAndRecoversOn0) {
    window->load();
    MainController& c = window->controller();
    // Call the timer's handler directly instead of waiting 50000 ms. SettleTicks must report true
    // before the status pane is read.
    c.tmrHbTimer();
    ASSERT_TRUE(test::SettleTicks(c));
    EXPECT_EQ(window->statusPaneText(0), "已登录");
    // The emulator answers the next heartbeat with code 9000 only once ("times": 1). The third
    // tick then gets the normal answer and the session comes back.
    ASSERT_TRUE(
        emu.addRule(QJsonObject{{"on", "SMSClientHeartBeat"}, {"action", "code"}, {"code", 9000}, {"times", 1}}));
    c.tmrHbTimer();
    ASSERT_TRUE(test::SettleTicks(c));
    EXPECT_EQ(window->statusPaneText(0), "未登录");
    EXPECT_FALSE(gOnline);
    c.tmrHbTimer();
    ASSERT_TRUE(test::SettleTicks(c));
    EXPECT_EQ(window->statusPaneText(0), "已登录");
    EXPECT_TRUE(gOnline);
    // Three heartbeats: one per direct tick, counted from the log cleared in SetUp.
    EXPECT_EQ(emu.requests("SMSClientHeartBeat").size(), 3);
}

TEST_F(MainWindowOnline, ExitCommandConfirmedLogsOffOnce) {
    window->load();
    window->show();
    prompter.pushAnswer(MsgAnswer::Ok);
    // The Ok pushed above answers the confirmation this exit command asks for.
    window->controller().execute("退出(&X)", 104);
    EXPECT_TRUE(gExiting);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->controller().tmrPlan().isActive());
    EXPECT_EQ(emu.requests("SMSClientLogoff").size(), 1);
    EXPECT_EQ(prompter.texts(), QStringList{"您确定要退出程序吗？"});
}

}  // namespace
