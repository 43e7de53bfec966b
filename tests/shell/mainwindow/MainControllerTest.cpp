// The main window's logic, driven through its controller with fakes: the load online and
// offline, the heartbeat, the timers, navigation, commands, closing, re-login and the
// history purge.

#include "client/common/ErrLog.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "tests/support/MainWindowFakes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace tavo;
using namespace tavo::test;

namespace {

bool active(QTimer& t) {
    return t.isActive();
}

// An offline load shows "脱机" and starts only the reminder timer. It disables the account commands
// and signals that, opens the compose page, and makes no service calls.
TEST(MainController, OfflineEntryShowsOfflineAndRunsOnlyTheReminderTimer) {
    ControllerRig rig;
    loginOffline();
    // The spy is attached before load so it catches the signal emitted during load.
    QSignalSpy account(rig.controller.get(), &MainController::accountCommandsEnabledChanged);
    rig.controller->load();
    MainController& c = *rig.controller;

    EXPECT_EQ(c.stateText(), "脱机");
    EXPECT_EQ(rig.prompter.statuses(), QStringList{"脱机"});
    EXPECT_TRUE(active(c.tmrPlan()));
    EXPECT_FALSE(active(c.tmrHb()));
    EXPECT_FALSE(active(c.tmrBt()));
    EXPECT_FALSE(active(c.tmrRev()));
    EXPECT_FALSE(active(c.tmrTSend()));
    EXPECT_FALSE(c.accountCommandsEnabled());
    ASSERT_FALSE(account.isEmpty());
    EXPECT_FALSE(account.last().at(0).toBool());
    EXPECT_EQ(c.currentPage(), MainController::kComposePage);
    // The fake service counts its calls. Zero user-information and agent-signature requests show
    // an offline load never contacts the service.
    EXPECT_EQ(rig.service.userInfos, 0);
    EXPECT_EQ(rig.service.agentSigns, 0);
    // The page hooks are called even offline. rig.calls records the name of each hook reached.
    EXPECT_TRUE(rig.calls.contains("SetTRevPreEnabled"));
    EXPECT_TRUE(rig.calls.contains("SetSendViewEnabled"));
    EXPECT_TRUE(rig.prompter.texts().isEmpty());
}

// Intervals in milliseconds: heartbeat 50 s, greetings 60 s, reply poll 15 s, send 5 s, reminders
// 40 s. The keyword and report-check timers get intervals but are not started.
TEST(MainController, OnlineEntryStartsTheTimersWithTheirIntervals) {
    ControllerRig rig;
    loginOnline();
    // The fake answer is a pair of user name and signature.
    rig.service.info = {QStringLiteral("某某公司"), QStringLiteral("【某某】")};
    rig.controller->load();
    MainController& c = *rig.controller;

    EXPECT_EQ(c.stateText(), "已登录");
    EXPECT_TRUE(c.accountCommandsEnabled());
    struct {
        QTimer& timer;
        int interval;
        bool running;
    } const timers[] = {
        {c.tmrHb(), 50000, true},           {c.tmrBt(), 60000, true},   {c.tmrRev(), 15000, true},
        {c.tmrTSend(), 5000, true},         {c.tmrPlan(), 40000, true}, {c.TmrKeyWord(), 8000, false},
        {c.TmrReportcheck(), 15000, false},
    };
    for (const auto& t : timers) {
        EXPECT_EQ(t.timer.interval(), t.interval);
        EXPECT_EQ(t.timer.isActive(), t.running) << t.interval;
    }
    // The sending timer goes to 50 s from its first tick on.
    c.tmrTSendTimer();
    EXPECT_EQ(c.tmrTSend().interval(), 50000);

    // The user information is stored: the name in settings under UserInfo/UserName, and the
    // signature in the store and in gSignature.
    EXPECT_EQ(rig.service.agentSigns, 1);
    EXPECT_EQ(rig.settings.value("UserInfo", "UserName").toString(), "某某公司");
    EXPECT_EQ(rig.store.signaturesSaved, QStringList{"【某某】"});
    EXPECT_EQ(gSignature, "【某某】");
}

// The signature is replaced only when the code is 0, the server sent a non-empty signature, and
// the store has an option row. Each case changes one of these three from the working last row.
TEST(MainController, UserInformationLeavesTheSignatureWhenItCannotBeUsed) {
    struct Case {
        qint32 code;
        QString signName;
        bool row;
        QString expected;
    } const cases[] = {
        {9000, "【新】", true, "旧"},  // refused: nothing changes
        {0, "", true, "旧"},           // no signature from the server
        {0, "【新】", false, "旧"},    // no option row to keep it in
        {0, "【新】", true, "【新】"},
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        loginOnline();
        gSignature = "旧";
        rig.service.userInfoCode = k.code;
        rig.service.info = {"某", k.signName};
        rig.store.hasSignatureRow = k.row;
        rig.controller->load();
        EXPECT_EQ(gSignature, k.expected) << k.code << " " << k.signName.toStdString() << " " << k.row;
    }
}

// Calling InitSrv again while the timers run must leave them running as they were, yet still fetch
// the agent signature again.
TEST(MainController, ReInitSrvDoesNotRestartRunningTimers) {
    ControllerRig rig;
    loginOnline();
    QTimer& hb = rig.controller->tmrHb();
    hb.setTimerType(Qt::PreciseTimer);  // so the remaining time can be read exactly
    rig.controller->load();
    // Restarting would put the remaining time back to the whole interval.
    QTest::qWait(60);
    rig.controller->InitSrv();
    // After a 60 ms wait a timer left running has at most 50000 − 60 = 49940 ms left. The 49960
    // bound leaves 20 ms of slack, while a restart would show close to 50000.
    EXPECT_LE(hb.remainingTime(), 49960);
    EXPECT_EQ(rig.service.agentSigns, 2);
}

// The steps run in order on one controller, so each row's state starts from the previous row's.
TEST(MainController, HeartbeatFollowsTheServiceAndRecovers) {
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    MainController& c = *rig.controller;

    struct Step {
        bool connected;
        qint32 code;
        const char* state;
        bool online;
        const char* sendView;  // hook argument expected, or nullptr when not called
    } const steps[] = {
        {true, 9000, "未登录", false, "false"},
        {true, 1234, "未登录", false, nullptr},  // any other code changes nothing
        {true, 0, "已登录", true, "true"},
        {true, 9099, "已登录", true, nullptr},
        {false, 0, "未登录", false, "false"},  // no connection: no request at all
        {true, 0, "已登录", true, "true"},
    };
    QString lastSendView;
    // The last argument is recorded as text and cleared before each step, so an empty value means
    // the hook was not called in that step.
    rig.hooks.SetSendViewEnabled = [&](bool on) { lastSendView = on ? "true" : "false"; };
    for (const Step& s : steps) {
        rig.online = s.connected;
        rig.service.heartBeatCode = s.code;
        lastSendView.clear();
        const int before = rig.service.heartBeats;
        c.tmrHbTimer();
        // SettleTicks waits for running ticks to finish. It must report success before the state
        // is checked.
        ASSERT_TRUE(SettleTicks(c));
        // A heartbeat request goes out only when connected.
        EXPECT_EQ(rig.service.heartBeats - before, s.connected ? 1 : 0);
        EXPECT_EQ(c.stateText(), QString::fromUtf8(s.state)) << s.code;
        EXPECT_EQ(gOnline, s.online) << s.code;
        EXPECT_EQ(lastSendView, s.sendView ? QString(s.sendView) : QString()) << s.code;
    }
}

TEST(MainController, TimersRunBesideEachOtherAndATimerNeverBesideItself) {
    // While the send tick waits (for the service, or an answer in its box) every other timer
    // runs as it falls; the send timer's own falls meanwhile are kept and run once, after it.
    ControllerRig rig;
    loginOnline();
    gRevSpace = 1;
    rig.controller->load();
    MainController& c = *rig.controller;
    QStringList order;
    // Each stored closure decrements sendRunning before ending its tick, so a second send tick
    // starting early would trip the check above.
    QList<PageHooks::TickEnd> waiting;  // the send ticks under way, ended by the test
    int sendRunning = 0;
    // The send hook never ends its own tick. It stores a closure the test calls later, and it
    // asserts that no second send tick is running.
    rig.hooks.tmrTSendTimer = [&](const PageHooks::TickEnd& ended) {
        order << QStringLiteral("send");
        EXPECT_EQ(++sendRunning, 1);
        waiting << [&, ended](bool done) {
            --sendRunning;
            ended(done);
        };
        return true;
    };
    // The reply-poll tick ends 5 ms later, from the event loop.
    rig.hooks.tmrRevTimer = [&](const PageHooks::TickEnd& ended) {
        order << QStringLiteral("rev");
        QTimer::singleShot(5, &c, [ended] { ended(true); });
        return true;
    };
    // Returning false reports the greeting tick as already ended.
    rig.hooks.tmrBtTimer = [&](const PageHooks::TickEnd&) {
        order << QStringLiteral("bt");
        return false;
    };
    rig.hooks.tmrPlanTimer = [&] { order << QStringLiteral("plan"); };
    c.tmrTSendTimer();
    ASSERT_EQ(waiting.size(), 1);
    // Three rounds that fire every timer while the first send tick is still waiting.
    for (int i = 0; i < 3; ++i) {
        c.tmrHbTimer();
        c.tmrRevTimer();
        c.tmrBtTimer();
        c.tmrPlanTimer();
        c.tmrTSendTimer();
        QTest::qWait(20);  // the reply poll's answer comes from the event loop
    }
    // The others ran at each fall; the send timer still runs its first tick.
    EXPECT_EQ(rig.service.heartBeats, 3);
    EXPECT_EQ(order.count(QStringLiteral("rev")), 3);
    EXPECT_EQ(order.count(QStringLiteral("bt")), 3);
    EXPECT_EQ(order.count(QStringLiteral("plan")), 3);
    EXPECT_EQ(order.count(QStringLiteral("send")), 1);
    EXPECT_TRUE(c.tickRunning(MainController::Tick::TSend));

    // Ending the first send tick runs the three kept falls as one more send tick, which waits in
    // turn.
    waiting.takeFirst()(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.size() == 1; }, 5000));
    EXPECT_EQ(order.count(QStringLiteral("send")), 2);  // the three falls kept as one
    waiting.takeFirst()(true);
    ASSERT_TRUE(SettleTicks(c));
    // After the second send tick ends, nothing more is queued, so the count stays at 2.
    EXPECT_EQ(order.count(QStringLiteral("send")), 2);
}

TEST(MainController, TicksQueuedBeforeAConfirmedQuitNeverStart) {
    // The quit is confirmed inside the send tick's turn: the send timer's fall kept for after
    // its run, and the greeting and reminder timers falling after the quit, never start; the
    // window goes once the tick has ended.
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    MainController& d = *rig.controller;
    QStringList ran;
    rig.hooks.tmrTSendTimer = [&](const PageHooks::TickEnd& ended) {
        ran << QStringLiteral("send");
        // A fall of the send timer during its own run, to be kept for afterwards.
        d.tmrTSendTimer();
        rig.prompter.pushAnswer(MsgAnswer::Ok);
        d.runHandler(QStringLiteral("mnuExit"));  // asked and confirmed in the tick's turn
        d.tmrBtTimer();
        d.tmrPlanTimer();
        // The tick ends 20 ms after the quit is confirmed, so the queued falls would have the
        // chance to start before the window goes.
        QTimer::singleShot(20, &d, [ended] { ended(true); });
        return true;
    };
    rig.hooks.tmrBtTimer = [&](const PageHooks::TickEnd&) {
        ran << QStringLiteral("bt");
        return false;
    };
    rig.hooks.tmrPlanTimer = [&] { ran << QStringLiteral("plan"); };
    d.tmrTSendTimer();
    // Waits for the one exit, then 50 ms more for any late tick to show itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.exits == 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(ran, QStringList{QStringLiteral("send")});
}

// Ticks are counted from 1. The poll runs on tick 1 and then every |spacing| ticks: 60 gives 1,
// 61, 121, and -5 gives 1, 6, 11, 16. A spacing of 0 never polls.
TEST(MainController, ReplyPollRunsOnTheFirstTickAndEverySpacing) {
    struct Case {
        qint16 spacing;
        QList<int> pollingTicks;  // 1-based, within the first 130 ticks
    } const cases[] = {
        {3, {1, 4, 7, 10}},   {60, {1, 61, 121}}, {0, {}},  // 0: the poll is off
        {-5, {1, 6, 11, 16}}, {1, {1, 2, 3, 4}},
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        loginOnline();
        gRevSpace = k.spacing;
        QList<int> polled;
        int tick = 0;
        rig.hooks.tmrRevTimer = [&](const PageHooks::TickEnd& ended) {
            polled << tick;
            ended(true);
            return true;
        };
        // The controller is not loaded, so the timer slot is called directly 130 times.
        for (tick = 1; tick <= 130; ++tick) rig.controller->tmrRevTimer();
        // Only the first max(n, 1) polls are compared. For spacing 0 that is mid(0, 1) of an empty
        // list, which must be empty.
        EXPECT_EQ(polled.mid(0, std::max<qsizetype>(k.pollingTicks.size(), 1)), k.pollingTicks) << k.spacing;
    }
}

// A poll that ends with false is retried on the next tick instead of waiting out the spacing of
// 10. After a success, the next tick is not due.
TEST(MainController, AFailedReplyPollIsTriedAgainOnTheNextTick) {
    ControllerRig rig;
    loginOnline();
    gRevSpace = 10;
    int polls = 0;
    bool fail = true;
    rig.hooks.tmrRevTimer = [&](const PageHooks::TickEnd& ended) {
        ++polls;
        ended(!fail);
        return true;
    };
    rig.controller->tmrRevTimer();
    rig.controller->tmrRevTimer();
    EXPECT_EQ(polls, 2);
    fail = false;
    rig.controller->tmrRevTimer();  // succeeds
    rig.controller->tmrRevTimer();  // not due
    EXPECT_EQ(polls, 3);
}

// With gExiting set, the heartbeat, greeting and reply-poll timers each ask for an unload (three
// signals). None of the five timers reaches its page work.
TEST(MainController, TimersSeeingTheShutdownUnloadTheWindowInsteadOfWorking) {
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    MainController& c = *rig.controller;
    gExiting = true;
    QSignalSpy unload(&c, &MainController::unloadRequested);
    rig.calls.clear();
    c.tmrHbTimer();
    c.tmrBtTimer();
    c.tmrRevTimer();
    c.tmrTSendTimer();
    c.tmrPlanTimer();
    EXPECT_EQ(unload.count(), 3);  // heartbeat, greetings, reply poll
    for (const char* work : {"tmrBtTimer", "tmrRevTimer", "tmrTSendTimer", "tmrPlanTimer"})
        EXPECT_FALSE(rig.calls.contains(work)) << work;
}

TEST(MainController, TicksThatFindTheStoreHeldRunOnceWhenItIsFree) {
    // Upkeep (backup, restore, clearing) or a save that turns the loop inside its transaction:
    // the ticks that send or save wait, however often they fall meanwhile, and each runs once
    // as soon as the store is free.
    const char* const works[] = {"tmrBtTimer", "tmrRevTimer", "tmrTSendTimer", "tmrPlanTimer"};
    // The first pass holds the store by registered upkeep work, the second by the rig's storeHeld
    // flag alone.
    for (const bool maintenance : {true, false}) {
        ControllerRig rig;
        loginOnline();
        gRevSpace = 1;
        rig.controller->load();
        MainController& c = *rig.controller;
        const auto allTicks = [&] {
            c.tmrBtTimer();
            c.tmrRevTimer();
            c.tmrTSendTimer();
            c.tmrPlanTimer();
        };
        // Upkeep is work that holds the store; a save turning the loop holds it on its own.
        std::optional<WorkScope> upkeep;
        // A WorkScope with Store::Held registers work that holds the store for as long as the
        // scope lives.
        if (maintenance) upkeep.emplace(nullptr, WorkScope::Store::Held);
        rig.storeHeld = !maintenance;
        rig.calls.clear();
        allTicks();
        allTicks();
        // Three store-check intervals give the waiting ticks several chances to run wrongly.
        QTest::qWait(3 * kStoreFreeCheckMs);
        for (const char* work : works) EXPECT_FALSE(rig.calls.contains(work)) << work << maintenance;
        // ticksIdle is false while ticks are kept waiting for the store.
        EXPECT_FALSE(c.ticksIdle());

        upkeep.reset();
        rig.storeHeld = false;
        ASSERT_TRUE(SettleTicks(c));
        // Each tick fell twice while held yet must run exactly once.
        for (const char* work : works) EXPECT_EQ(rig.calls.count(work), 1) << work << maintenance;
    }
}

// A reminder tick held back by the store reports the time of its first fall, not a later one. A
// tick that falls once the store is free reports its own time.
TEST(MainController, AReminderTickThatWaitedIsJudgedByWhenItFellDue) {
    ControllerRig rig;
    loginOnline();
    MainController& c = *rig.controller;
    QDateTime seen;
    rig.hooks.tmrPlanTimer = [&] { seen = c.planTickTime(); };
    const QDateTime fell = rig.clock.now();
    rig.storeHeld = true;
    c.tmrPlanTimer();
    // The rig's fake clock is moved 70 seconds between the two held falls.
    rig.clock.set(fell.addSecs(70));
    c.tmrPlanTimer();  // still held: the first time stays
    rig.storeHeld = false;
    ASSERT_TRUE(SettleTicks(c));
    EXPECT_EQ(seen, fell);
    c.tmrPlanTimer();
    ASSERT_TRUE(SettleTicks(c));
    EXPECT_EQ(seen, fell.addSecs(70));
}

// The keyword and report-check timers each call their hook once and stop themselves.
TEST(MainController, TimeLimitsEndOnceAndTellThePage) {
    ControllerRig rig;
    MainController& c = *rig.controller;
    c.TmrKeyWord().start();
    c.TmrReportcheck().start();
    const QStringList calls = rig.callsOf([&] {
        c.TmrKeyWordTimer();
        c.TmrReportcheckTimer();
    });
    EXPECT_EQ(calls, (QStringList{"TmrKeyWordTimer", "TmrReportcheckTimer"}));
    EXPECT_FALSE(c.TmrKeyWord().isActive());
    EXPECT_FALSE(c.TmrReportcheck().isActive());
}

// The reports tab is shown only for flag 1. Load emits the signal exactly once whatever the flag.
TEST(MainController, ReportsTabOnlyWhenTheLoginGrantedReports) {
    for (qint16 flag : {qint16(0), qint16(1), qint16(2), qint16(-1)}) {
        ControllerRig rig;
        loginOnline();
        gIsReport = flag;
        QSignalSpy spy(rig.controller.get(), &MainController::reportTabVisibleChanged);
        rig.controller->load();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.first().at(0).toBool(), flag == 1) << flag;
        EXPECT_EQ(rig.controller->reportTabVisible(), flag == 1);
    }
}

// Items map to pages 8→0, 12→4, 14→8 and 7→6. Each case expects its hooks in the listed order and
// one pageSelected signal.
TEST(MainController, TaskItemsSelectTheirPagesAndCallTheirHooks) {
    struct Case {
        int item;
        int page;
        QStringList calls;
    } const cases[] = {
        {8, 0, {"LoadCardPage"}},
        {12, 4, {"chkQefClick", "LoadSendBatches", "ursRevInitUser"}},
        {14, 8, {"LoadReminderList"}},
        {7,
         6,
         {"RecipientPickerVisible", "SetSendMinDate", "SetSendTime", "ComposeSalutation", "ComposeText",
          "ComposeLengthCaption", "SetComposeLengthCaption", "SetComposeMaxLength"}},
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        loginOnline();
        rig.controller->selectPage(5);  // a page whose leaving releases nothing
        QSignalSpy pages(rig.controller.get(), &MainController::pageSelected);
        EXPECT_EQ(rig.callsOf([&] { rig.controller->taskItemClick(k.item); }), k.calls) << k.item;
        EXPECT_EQ(rig.controller->currentPage(), k.page);
        ASSERT_EQ(pages.count(), 1);
        EXPECT_EQ(pages.first().at(0).toInt(), k.page);
    }
}

// The records item asks for the batches with false, not for all of them.
TEST(MainController, RecordsItemAsksForTheLatestBatchesOnly) {
    ControllerRig rig;
    QList<bool> args;
    rig.hooks.LoadSendBatches = [&](bool all) { args << all; };
    rig.controller->taskItemClick(MainController::kItemRecords);
    EXPECT_EQ(args, QList<bool>{false});
}

// The send time is the next whole hour after the rig's clock. The count adds signature 4, text 2,
// and 6 with a salutation or 2 without, giving 12 and 8. The maximum is 300 minus the signature
// and that 6 or 2.
TEST(MainController, ComposeItemSetsDatesLengthsAndLoadsThePickerWhenVisible) {
    ControllerRig rig;
    gSignature = QStringLiteral("【签名】");  // 4 characters
    QDate minDate;
    QDateTime sendTime;
    QString caption;
    int maxLength = -1;
    bool salutation = true;
    // A visible picker is what makes the compose item load the recipient tree.
    rig.hooks.RecipientPickerVisible = [] { return true; };
    rig.hooks.SetSendMinDate = [&](QDate d) { minDate = d; };
    rig.hooks.SetSendTime = [&](QDateTime t) { sendTime = t; };
    rig.hooks.ComposeText = [] { return QStringLiteral("你好"); };
    rig.hooks.ComposeSalutation = [&] { return salutation; };
    rig.hooks.ComposeLengthCaption = [] { return QStringLiteral("(签名+称谓；短消息正文长度0字)"); };
    rig.hooks.SetComposeLengthCaption = [&](QString s) { caption = s; };
    rig.hooks.SetComposeMaxLength = [&](int n) { maxLength = n; };

    const QStringList calls = rig.callsOf([&] { rig.controller->taskItemClick(MainController::kItemCompose); });
    EXPECT_TRUE(calls.contains("LoadRecipientTree"));
    EXPECT_EQ(minDate, QDate(2024, 3, 15));
    EXPECT_EQ(sendTime, QDateTime(QDate(2024, 3, 15), QTime(11, 0)));
    EXPECT_EQ(caption, "(签名+称谓；短消息正文长度12字)");  // 4 + 2 + 6
    EXPECT_EQ(maxLength, 300 - 4 - 6);

    salutation = false;
    rig.clock.set(QDateTime(QDate(2024, 3, 15), QTime(23, 30)));
    rig.controller->taskItemClick(MainController::kItemCompose);
    EXPECT_EQ(sendTime, QDateTime(QDate(2024, 3, 16), QTime(0, 0)));  // the next hour may be tomorrow
    EXPECT_EQ(caption, "(签名+称谓；短消息正文长度8字)");
    EXPECT_EQ(maxLength, 300 - 4 - 2);
}

TEST(MainController, ComposeHelpersNeverGiveANegativeLength) {
    // 294 + 6 reaches 300, giving 0. Longer signatures are clamped at 0 rather than going
    // negative.
    EXPECT_EQ(MainController::ComposeMaxLength(0, false), 298);
    EXPECT_EQ(MainController::ComposeMaxLength(10, true), 284);
    EXPECT_EQ(MainController::ComposeMaxLength(294, true), 0);
    EXPECT_EQ(MainController::ComposeMaxLength(400, true), 0);
    EXPECT_EQ(MainController::ComposeMaxLength(400, false), 0);
    // The caption keeps everything up to and including the first full-width semicolon, then the
    // new count. Without a semicolon only the new part remains.
    EXPECT_EQ(MainController::ComposeLengthCaption("无分号", 5), "短消息正文长度5字)");
    EXPECT_EQ(MainController::ComposeLengthCaption("a；b；c", 5), "a；短消息正文长度5字)");
}

// Leaving a page calls its release hook. The recipient tree is released only when the picker is
// visible.
TEST(MainController, LeavingAPageReleasesWhatItHeld) {
    struct Case {
        int page;
        bool pickerVisible;
        QStringList calls;
    } const cases[] = {
        {0, false, {"ReleaseCardPage"}},
        {1, false, {"ReleasePhrasePage"}},
        {2, true, {"RecipientPickerVisible", "ReleaseRecipientTree"}},
        {2, false, {"RecipientPickerVisible"}},
        {3, false, {"ReleasePendingList"}},
        {4, false, {"ClearRecordLists"}},
        {5, false, {}},
        {6, false, {}},
        {7, false, {"ReleaseTimedList"}},
        {8, false, {"ReleaseReminderList"}},
        {9, false, {}},
        {12, false, {}},
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        rig.hooks.RecipientPickerVisible = [&] { return k.pickerVisible; };
        rig.controller->selectPage(k.page);
        // The target page is 10, or 11 when leaving 10, so the move is always to a different page.
        const int next = k.page == 10 ? 11 : 10;
        EXPECT_EQ(rig.callsOf([&] { rig.controller->selectPage(next); }), k.calls) << k.page;
    }
    // The first page shown leaves nothing behind.
    ControllerRig rig;
    // The first selectPage after construction has no previous page to release.
    EXPECT_TRUE(rig.callsOf([&] { rig.controller->selectPage(0); }).isEmpty());
}

// Entering tab 0 loads batches, 2 the timed list, 3 the pending list, 4 resets the query page and
// 5 sets report dates. Leaving 3 releases the pending list and leaving 4 clears the record lists.
TEST(MainController, RecordTabsLoadWhenChosenAndReleaseWhenLeft) {
    struct Case {
        int from, to;
        QStringList calls;
    } const cases[] = {
        {0, 1, {}},
        {1, 0, {"LoadSendBatches"}},
        {0, 2, {"LoadTimedList"}},
        {2, 3, {"LoadPendingList"}},
        {3, 4, {"ReleasePendingList", "ResetQueryPage"}},
        {4, 5, {"ClearRecordLists", "SetReportDates"}},
        {2, 0, {"LoadSendBatches"}},  // leaving the timed list releases nothing
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        rig.controller->recordTabChanged(k.from);
        EXPECT_EQ(rig.callsOf([&] { rig.controller->recordTabChanged(k.to); }), k.calls) << k.from << "->" << k.to;
    }
    ControllerRig rig;
    bool cleared = false;
    rig.hooks.ResetQueryPage = [&](bool clear) { cleared = clear; };
    rig.controller->recordTabChanged(4);
    // The query page reset is asked to clear.
    EXPECT_TRUE(cleared);
}

// Seven commands give six hook calls: 大图标 209 has no handler. Both option captions reach
// mnuOption, and 短信发送 goes to mnuSM or mnuDSm by its id.
TEST(MainController, CommandsReachTheirHooks) {
    ControllerRig rig;
    const QStringList calls = rig.callsOf([&] {
        rig.controller->execute("数据备份", 101);
        rig.controller->execute("选项", 142);
        rig.controller->execute("选项(&C)", 903);
        rig.controller->execute("短信发送", 214);
        rig.controller->execute("短信发送", 704);
        rig.controller->execute("目录向上移", 304);
        rig.controller->execute("大图标", 209);
    });
    EXPECT_EQ(calls, (QStringList{"mnuBak", "mnuOption", "mnuOption", "mnuSM", "mnuDSm", "mnuUpCL"}));
}

// The about and tips windows are requested through dialogRequested with the form's name instead of
// being opened by the controller.
TEST(MainController, FrameCommandsAskForTheirWindows) {
    ControllerRig rig;
    QSignalSpy dialogs(rig.controller.get(), &MainController::dialogRequested);
    rig.controller->execute("关于(&A)", 504);
    rig.controller->execute("使用建议", 141);
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs[0].at(0).toString(), "frmAbout");
    EXPECT_EQ(dialogs[1].at(0).toString(), "frmVote");
}

// The web site and mail links open the user's programs; where none takes the address, a box
// says so and gives the address.
TEST(MainController, LinksOpenOrSayThatNothingCouldOpenThem) {
    const struct {
        const char* caption;
        int id;
        const char* scheme;
        QString notOpened;
    } cases[] = {
        {"访问我们的网站(&W)", 502, "https",
         QStringLiteral("没有找到可以打开网站的浏览器，请用浏览器访问：\n") + MainController::kWebSite},
        {"发邮件给我们(&E)", 503, "mailto",
         QStringLiteral("没有找到可以新建邮件的邮件程序，请发邮件到：\n") + MainController::kMailAddress},
    };
    for (const auto& k : cases) {
        for (const bool opens : {true, false}) {
            SCOPED_TRACE(std::string(k.caption) + (opens ? " opens" : " no program"));
            ControllerRig rig;
            rig.urlsOpen = opens;
            rig.controller->execute(k.caption, k.id);
            // Opening is attempted once whether or not it succeeds. rig.urlsOpen decides the
            // outcome.
            ASSERT_EQ(rig.urlsOpened.size(), 1);
            EXPECT_EQ(rig.urlsOpened[0].scheme(), k.scheme);
            if (opens) {
                EXPECT_TRUE(rig.prompter.shown().empty());
            } else {
                ASSERT_EQ(rig.prompter.shown().size(), 1u);
                EXPECT_EQ(rig.prompter.shown()[0].kind, "warning");
                EXPECT_EQ(rig.prompter.shown()[0].text, k.notOpened);
            }
        }
    }
}

// With no help file, a warning names the file and helpRequested is not emitted. Once an empty file
// exists in the rig's home folder, the signal carries its path.
TEST(MainController, HelpNamesTheMissingFileOrOpensIt) {
    ControllerRig rig;
    QSignalSpy help(rig.controller.get(), &MainController::helpRequested);
    rig.controller->execute("内容(&C)", 501);
    ASSERT_EQ(rig.prompter.shown().size(), 1u);
    EXPECT_EQ(rig.prompter.shown()[0].kind, "warning");
    EXPECT_EQ(rig.prompter.shown()[0].text, "帮助文件(Orlo商务短信系统帮助.chm)不存在");
    EXPECT_EQ(help.count(), 0);

    QFile f(rig.home.file(MainController::kHelpFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    rig.controller->execute("内容(&C)", 501);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.first().at(0).toString(), f.fileName());
}

// Without an online login, even when offline, the login warning is shown. Online but not connected
// gives the connection warning. Otherwise only ShowMonthlyBill runs.
TEST(MainController, MonthlyBillNeedsALoginAndAConnection) {
    struct Case {
        bool online, offline, connected;
        const char* warning;  // nullptr: the bill window opens
    } const cases[] = {
        {false, true, true, "当前没有登录，本功能只能在登录状态下进行。"},
        {false, false, true, "当前没有登录，本功能只能在登录状态下进行。"},
        {true, false, false, "请确保您已经连上Internet"},
        {true, false, true, nullptr},
    };
    for (const Case& k : cases) {
        ControllerRig rig;
        gOnline = k.online;
        gOffline = k.offline;
        rig.online = k.connected;
        const QStringList calls = rig.callsOf([&] { rig.controller->execute("帐单查询", 140); });
        if (k.warning) {
            EXPECT_EQ(rig.prompter.texts(), QStringList{QString::fromUtf8(k.warning)});
            EXPECT_TRUE(calls.isEmpty());
        } else {
            EXPECT_TRUE(rig.prompter.texts().isEmpty());
            EXPECT_EQ(calls, QStringList{"ShowMonthlyBill"});
        }
    }
}

// The window is disabled before the account window hook runs and enabled after it, so the hook
// sees exactly one false.
TEST(MainController, AccountWindowRunsWithTheMainWindowDisabled) {
    ControllerRig rig;
    QList<bool> enabled;
    QObject::connect(rig.controller.get(), &MainController::windowEnabledChanged, [&](bool on) { enabled << on; });
    bool disabledDuring = false;
    rig.hooks.ShowAccountWindow = [&] { disabledDuring = enabled == QList<bool>{false}; };
    rig.controller->execute("帐户管理", 901);
    EXPECT_TRUE(disabledDuring);
    EXPECT_EQ(enabled, (QList<bool>{false, true}));
}

// queryClose(true) stands for the close box: it asks an OK/Cancel question. Cancel returns false
// and leaves the timers running.
TEST(MainController, CloseBoxAsksAndCancelKeepsTheWindowRunning) {
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    rig.prompter.pushAnswer(MsgAnswer::Cancel);
    // The queued answer survives clear, which empties only the recorded boxes; the test relies on
    // this.
    rig.prompter.clear();
    EXPECT_FALSE(rig.controller->queryClose(true));
    ASSERT_EQ(rig.prompter.shown().size(), 1u);
    const auto& box = rig.prompter.shown()[0];
    EXPECT_EQ(box.text, "您确定要退出系统吗？");
    EXPECT_EQ(box.title, "退出");
    EXPECT_EQ(box.kind, "question");
    EXPECT_EQ(box.buttons, MsgButtons::OkCancel);
    EXPECT_EQ(gExitPrompt, "您确定要退出系统吗？");
    EXPECT_EQ(rig.exits, 0);
    for (QTimer* t : {&rig.controller->tmrHb(), &rig.controller->tmrRev(), &rig.controller->tmrPlan()})
        EXPECT_TRUE(t->isActive());

    rig.prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(rig.controller->queryClose(true));
    // A close by code asks nothing.
    rig.prompter.clear();
    // queryClose(false) stands for a close by code: it returns true without asking.
    EXPECT_TRUE(rig.controller->queryClose(false));
    EXPECT_TRUE(rig.prompter.shown().empty());

    // After a close-box quit, unloaded asks the exit with keepMain true.
    rig.controller->unloaded();
    EXPECT_EQ(rig.exitKeepMain, QList<bool>{true});
}

// The exit command asks its own question, different from the close box's. Cancel keeps the program
// running; OK followed by unloaded asks the exit with keepMain false.
TEST(MainController, ExitCommandConfirmedShutsDownOnce) {
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    rig.prompter.pushAnswer(MsgAnswer::Cancel);
    rig.controller->execute("退出(&X)", 104);
    EXPECT_EQ(rig.exits, 0);
    EXPECT_EQ(rig.prompter.texts(), QStringList{"您确定要退出程序吗？"});

    rig.prompter.pushAnswer(MsgAnswer::Ok);
    rig.controller->execute("退出(&X)", 104);
    // The shutdown unloads the window, whose unload finds the shutdown under way.
    rig.controller->unloaded();
    EXPECT_EQ(rig.exitKeepMain, QList<bool>{false});
}

TEST(MainController, QuittingInATurnOfLongWorkStopsItAndEndsOnlyOnceItHasUnwound) {
    // The close box (Alt+F4) or the exit command, served inside a read's turn: the read is
    // asked to stop, nothing closes under it, no tick starts meanwhile, a second close asks
    // nothing; once the read has unwound the window closes by code, or the shutdown runs.
    for (const bool byCommand : {false, true}) {
        ControllerRig rig;
        loginOnline();
        rig.controller->load();
        MainController& c = *rig.controller;
        QSignalSpy unload(&c, &MainController::unloadRequested);
        bool closeRefused = false;
        int promptsAfterQuit = -1;
        {
            // The WorkScope registers a long read. Its stop flag is raised when a quit is
            // confirmed during it.
            WorkScope read(nullptr);
            // The single shot runs inside the loop turned below, that is, within the read's turn.
            QTimer::singleShot(0, &c, [&] {
                rig.prompter.pushAnswer(MsgAnswer::Ok);
                if (byCommand)
                    c.execute("退出(&X)", 104);
                else
                    closeRefused = !c.queryClose(true);
                rig.prompter.clear();
                // Once a quit is waiting, a second close box is refused and a second exit command
                // asks nothing.
                EXPECT_FALSE(c.queryClose(true));
                c.execute("退出(&X)", 104);
                promptsAfterQuit = int(rig.prompter.shown().size());
            });
            // The read's hook turns the loop until it is told to stop.
            for (int turns = 0; !read.stopRequested() && turns < 100000; ++turns) QCoreApplication::processEvents();
            EXPECT_TRUE(read.stopRequested()) << byCommand;
            EXPECT_EQ(closeRefused, !byCommand);
            EXPECT_EQ(promptsAfterQuit, 0);
            EXPECT_TRUE(c.quitWaiting());
            // All five working timers stop while the quit waits.
            for (QTimer* t : {&c.tmrHb(), &c.tmrBt(), &c.tmrRev(), &c.tmrTSend(), &c.tmrPlan()})
                EXPECT_FALSE(t->isActive());
            QCoreApplication::processEvents();
            EXPECT_EQ(rig.exits, 0);
            EXPECT_EQ(unload.count(), 0);
        }
        EXPECT_EQ(rig.exits, 0);  // not from the read's own frames
        // The read's scope has ended, so this turn of the loop lets the waiting quit go ahead.
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.quitWaiting());
        if (byCommand) {
            EXPECT_EQ(rig.exitKeepMain, QList<bool>{false}) << byCommand;
        } else {
            EXPECT_EQ(unload.count(), 1);
            EXPECT_TRUE(c.queryClose(false));  // the close by code then goes through
        }
    }
}

// A close confirmed during the heartbeat's service call is refused for now. unloadRequested comes
// only after the tick ends.
TEST(MainController, ACloseDuringATicksWaitLetsTheTickEndFirst) {
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    MainController& c = *rig.controller;
    QSignalSpy unload(&c, &MainController::unloadRequested);
    bool closed = true;
    // duringHeartBeat runs inside the fake service's heartbeat call.
    rig.service.duringHeartBeat = [&] {
        rig.prompter.pushAnswer(MsgAnswer::Ok);
        closed = c.queryClose(true);
    };
    c.tmrHbTimer();
    EXPECT_FALSE(closed);
    EXPECT_EQ(unload.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return unload.count() == 1; }, 1000));
    EXPECT_EQ(rig.exits, 0);  // the window's own close runs the shutdown
}

TEST(MainController, QuittingWhileTheStoreIsHeldWaitsUntilItIsFree) {
    // A close in the turn of a save that holds the store (an import's, a restore's) that
    // registered no work of its own: the store is not closed under it.
    ControllerRig rig;
    loginOnline();
    rig.controller->load();
    MainController& c = *rig.controller;
    QSignalSpy unload(&c, &MainController::unloadRequested);
    rig.storeHeld = true;
    rig.prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_FALSE(c.queryClose(true));
    QTest::qWait(3 * kStoreFreeCheckMs);
    EXPECT_EQ(unload.count(), 0);
    EXPECT_TRUE(c.quitWaiting());
    rig.storeHeld = false;
    // The unload must follow once storeHeld clears; the 60 s limit only bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unload.count() == 1; }, 60000));
    EXPECT_TRUE(c.queryClose(false));
}

// Already online: the login command warns and opens no login window, so rig.logins stays 0.
TEST(MainController, ReloginWhileLoggedInOpensNoLoginWindow) {
    ControllerRig rig;
    loginOnline();
    rig.controller->execute("登录", 100);
    EXPECT_EQ(rig.logins, 0);
    EXPECT_EQ(rig.prompter.texts(), QStringList{"系统已经登录"});
    EXPECT_EQ(rig.prompter.shown()[0].kind, "warning");
}

// The first login attempt fails, so nothing is rebuilt and the card page stays. The second
// succeeds through onLogin, which runs InitSrv. It then expects rebuilt columns, the card page
// released, the compose page, and taskItemSelected(0).
TEST(MainController, ReloginThatSucceedsRebuildsAndReturnsToCompose) {
    ControllerRig rig;
    loginOffline();
    rig.controller->load();
    rig.controller->taskItemClick(MainController::kItemCards);
    // The login window fails first, then succeeds online.
    rig.controller->execute("登录", 100);
    EXPECT_EQ(rig.logins, 1);
    EXPECT_FALSE(gRebuildColumns);
    EXPECT_EQ(rig.controller->currentPage(), MainController::kCardPage);

    rig.onLogin = [&] {
        gOnline = true;
        gOffline = false;
        rig.controller->InitSrv();  // the login window's hand-over
    };
    QSignalSpy items(rig.controller.get(), &MainController::taskItemSelected);
    const QStringList calls = rig.callsOf([&] { rig.controller->execute("登录", 100); });
    EXPECT_TRUE(gRebuildColumns);
    EXPECT_EQ(rig.controller->currentPage(), MainController::kComposePage);
    EXPECT_TRUE(rig.controller->accountCommandsEnabled());
    EXPECT_EQ(rig.controller->stateText(), "已登录");
    EXPECT_TRUE(rig.controller->tmrHb().isActive());
    EXPECT_EQ(calls, (QStringList{"ReloadCardColumns", "ReleaseCardPage", "SetSendViewEnabled", "SetTRevPreEnabled"}));
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.first().at(0).toInt(), 0);
}

// activateFirstTaskItem selects the compose item and its page, signalling the item once.
TEST(MainController, DataClearingReturnsToTheFirstTaskItem) {
    ControllerRig rig;
    rig.controller->taskItemClick(MainController::kItemReminders);
    QSignalSpy items(rig.controller.get(), &MainController::taskItemSelected);
    rig.controller->activateFirstTaskItem();
    EXPECT_EQ(rig.controller->currentPage(), MainController::kComposePage);
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.first().at(0).toInt(), MainController::kItemCompose);
}

// securityText follows gEncrypt as it stands when InitSrv runs.
TEST(MainController, SecurityPaneNamesTheMode) {
    ControllerRig rig;
    gEncrypt = true;
    rig.controller->InitSrv();
    EXPECT_EQ(rig.controller->securityText(), "安全模式：加密模式");
    gEncrypt = false;
    rig.controller->InitSrv();
    EXPECT_EQ(rig.controller->securityText(), "安全模式：普通模式");
}

// ---- History purge -------------------------------------------------------------------------------

struct PurgeCase {
    const char* what;
    QVariant stored;  // the HisDate/Date setting before the load; invalid: none
    // Days to keep; 0 disables the purge.
    qint16 hisSave;
    // Whether the archive hook runs before the purge.
    bool hisBak;
    // Result returned by the archive hook.
    bool archiveOk;
    // Result returned by the fake store's purge.
    bool purgeOk;
    bool archived;
    bool purged;
    // The HisDate/Date value expected after load.
    QString dateAfter;
};

class HistoryPurge : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(HistoryPurge, PurgesSentRecordsWhenDue) {
    const PurgeCase& k = GetParam();
    ControllerRig rig;  // today is 2024-03-15
    loginOffline();
    gHisSave = k.hisSave;
    gHisBak = k.hisBak;
    // Without a stored value the setting is left absent, as on a first start.
    if (k.stored.isValid()) rig.settings.setValue("HisDate", "Date", k.stored);
    int archives = 0;
    rig.hooks.BackupHistoryToExcel = [&] {
        ++archives;
        return k.archiveOk;
    };
    rig.store.purgeResult = k.purgeOk;
    rig.controller->load();
    EXPECT_EQ(archives > 0, k.archived) << k.what;
    EXPECT_EQ(rig.store.purges > 0, k.purged) << k.what;
    EXPECT_EQ(rig.settings.value("HisDate", "Date").toString(), k.dateAfter) << k.what;
    // The purge comes before the timers start.
    EXPECT_LT(rig.calls.indexOf("BackupHistoryToExcel"), rig.calls.indexOf("SetTRevPreEnabled")) << k.what;
}

// From 2024-03-15 with 30 days, 2024-02-15 (29 days) is not due and 2024-02-14 (30 days) is. A
// missing, unreadable or empty date is reset to today without purging. A future date is kept. A
// failed archive or purge keeps the old date so a later load tries again.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryPurge,
    ::testing::Values(
        PurgeCase{"first start", QVariant(), 30, false, true, true, false, false, "2024-03-15"},
        PurgeCase{"unreadable date", QVariant("15/02/2024"), 30, false, true, true, false, false, "2024-03-15"},
        PurgeCase{"empty date", QVariant(""), 30, false, true, true, false, false, "2024-03-15"},
        PurgeCase{"not yet due", QVariant("2024-02-15"), 30, false, true, true, false, false, "2024-02-15"},
        PurgeCase{"due", QVariant("2024-02-14"), 30, false, true, true, false, true, "2024-03-15"},
        PurgeCase{"long overdue", QVariant("2020-01-01"), 7, false, true, true, false, true, "2024-03-15"},
        PurgeCase{"date in the future", QVariant("2025-01-01"), 30, false, true, true, false, false, "2025-01-01"},
        PurgeCase{"archived first", QVariant("2024-02-14"), 30, true, true, true, true, true, "2024-03-15"},
        PurgeCase{"archive failed", QVariant("2024-02-14"), 30, true, false, true, true, false, "2024-02-14"},
        PurgeCase{"purge failed", QVariant("2024-02-14"), 30, false, true, false, false, true, "2024-02-14"},
        PurgeCase{"days setting 0", QVariant("2020-01-01"), 0, false, true, true, false, false, "2020-01-01"},
        PurgeCase{"days setting 1", QVariant("2024-03-14"), 1, false, true, true, false, true, "2024-03-15"}));

// With no archive hook set, the default hook returns false, so the purge waits and the date is
// kept.
TEST(MainController, ArchiveNotBuiltYetPostponesThePurge) {
    ControllerRig rig;
    loginOffline();
    gHisBak = true;
    rig.settings.setValue("HisDate", "Date", "2024-01-01");
    rig.controller->load();
    EXPECT_EQ(rig.store.purges, 0);
    EXPECT_EQ(rig.settings.value("HisDate", "Date").toString(), "2024-01-01");
}

// With the shutdown already begun, load calls no hook, starts no reminder timer and asks the
// service nothing.
TEST(MainController, NothingRunsWhenTheShutdownHasBegun) {
    ControllerRig rig;
    loginOnline();
    gExiting = true;
    rig.controller->load();
    EXPECT_TRUE(rig.calls.isEmpty());
    EXPECT_FALSE(rig.controller->tmrPlan().isActive());
    EXPECT_EQ(rig.service.userInfos, 0);
}

// The controller minimises to the tray only when told a tray exists.
TEST(MainController, MinimisesIntoTheTrayOnlyWhereThereIsOne) {
    ControllerRig rig;
    EXPECT_TRUE(rig.controller->minimiseToTray(true));
    EXPECT_FALSE(rig.controller->minimiseToTray(false));
}

// Unset hooks return false or empty and still notify the observer. A throwing hook is caught: a
// bool hook then returns false, and the BackupHistoryToExcel failure is written to that day's
// error log with its message.
TEST(PageHooks, UnsetHooksDoNothingAndThrowingHooksAreContained) {
    TempHome home;  // the error log goes there
    PageHooks hooks;
    QStringList seen;
    hooks.observer = [&](const QString& n) { seen << n; };
    EXPECT_FALSE(hooks.RecipientPickerVisible());
    EXPECT_FALSE(hooks.BackupHistoryToExcel());
    EXPECT_FALSE(hooks.tmrRevTimer([](bool) {}));  // unset: the tick has ended
    EXPECT_TRUE(hooks.ComposeText().isEmpty());
    hooks.LoadCardPage();
    hooks.LoadCardPage = [] { throw std::runtime_error("boom"); };
    hooks.LoadCardPage();
    hooks.BackupHistoryToExcel = []() -> bool { throw std::runtime_error("disk full"); };
    EXPECT_FALSE(hooks.BackupHistoryToExcel());
    EXPECT_EQ(seen, (QStringList{"RecipientPickerVisible", "BackupHistoryToExcel", "tmrRevTimer", "ComposeText",
                                 "LoadCardPage", "LoadCardPage", "BackupHistoryToExcel"}));
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("KWT-frmMain-BackupHistoryToExcel:0 disk full"));
    // commandHook finds hooks by handler name, and gives nullptr for mnuLogin.
    ASSERT_NE(hooks.commandHook("mnuUpCL"), nullptr);
    EXPECT_EQ(hooks.commandHook("mnuLogin"), nullptr);
}

}  // namespace
