// The send timer's tick against the service emulator, with a standing clock and a real store:
// timed rows in their minute, the pending run with its stock check, the expiry marks, and the
// frame's guard against a second tick while the first one waits.

#include "client/common/Ansi.h"
#include "client/common/WorkScope.h"
#include "client/schedule/KeptRows.h"
#include "client/schedule/TSendController.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "client/widgets/InputHold.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <new>
#include <optional>

namespace tavo {
namespace {

// Shows boxes through a scripted prompter and lets a test act while a box is "open".
class HookedPrompter : public IPrompter {
public:
    explicit HookedPrompter(ScriptedPrompter& inner) : m_inner(inner) {}
    std::function<void(const QString&)> whileShown;

    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override {
        const MsgAnswer a = m_inner.message(text, title, icon, buttons);
        if (whileShown) whileShown(text);
        return a;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }

private:
    ScriptedPrompter& m_inner;
};

// A transport whose replies come only when the test says: what the user does while a
// request waits is done between two answers.
class HeldFetcher final : public IUrlFetcher {
public:
    struct Waiting {
        QPointer<QObject> context;
        QUrl url;
        ReplyHandler done;
    };
    QList<Waiting> waiting;
    int started = 0;

    HttpReply get(const QUrl&) override { return {}; }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return {}; }
    void start(QObject* context, const QByteArray&, const QUrl& url, const QByteArray&, const QByteArray&,
               ReplyHandler done) override {
        ++started;
        waiting << Waiting{context, url, std::move(done)};
    }
    // Answers the oldest waiting request with body.
    void answer(const QString& body) {
        ASSERT_FALSE(waiting.isEmpty());
        Waiting w = waiting.takeFirst();
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = body.toLatin1();
        if (w.context) w.done(r);
    }
    bool waitForRequest(int n) {
        return QTest::qWaitFor([&] { return started >= n; }, 5000);
    }
};

const QString kAnnounce = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
const QString kExpiredBox = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

class TSendControllerTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        tsend = std::make_unique<TSendController>(TSendController::Deps{
            hooked,
            clock,
            *ds,
            &fetcher,
            [this] { return connected; },
            [this] { ++busy; },
            [this] { --busy; },
            [this] { ++listClears; },
            [this] {
                // 'T' throws as a wait or a save over a large table that runs out of memory,
                // 'F' answers that the store is free; then `held` answers.
                if (heldScript.isEmpty()) return held;
                if (heldScript.takeFirst() == 'T') throw std::bad_alloc();
                return false;
            },
            {},
        });
    }
    void TearDown() override {
        tsend.reset();
        ServiceStoreFixture::TearDown();
    }
    // A tick that fell due at t, run to its end.
    TSendController::TickReport tickAt(const QDateTime& t) { return runTick(*tsend, t); }
    TSendController::TickReport runTick(TSendController& c, const QDateTime& t) {
        clock.set(t);
        std::optional<TSendController::TickReport> report;
        EXPECT_TRUE(c.tmrTSend_Timer(t, [&](const TSendController::TickReport& r) { report = r; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 30000));
        return report.value_or(TSendController::TickReport{});
    }
    int sendRequests() { return int(emu().requests(QStringLiteral("SendSMS")).size()); }

    HookedPrompter hooked{prompter};
    bool connected = true;
    int busy = 0;
    int listClears = 0;
    bool held = false;
    QList<char> heldScript;
    std::unique_ptr<TSendController> tsend;
};

TEST_F(TSendControllerTest, TimedRowGoesOutOnceInItsMinute) {
    login();
    const qint64 id = addRecord(QStringLiteral("13800000001"), QStringLiteral("会议改到三点"), 3, at(14, 20));

    tickAt(at(14, 19, 58));
    EXPECT_EQ(sendRequests(), 0);
    EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 3);

    tickAt(at(14, 20, 35));
    EXPECT_EQ(
        requestTexts(QStringLiteral("SendSMS")),
        QStringList{QStringLiteral("ActiveID=") + gActiveID + QStringLiteral("&Phone=13800000001&SMS=会议改到三点")});
    EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(id, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 14:20:00"));

    tickAt(at(14, 20, 50));
    EXPECT_EQ(sendRequests(), 1);
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(TSendControllerTest, MissedMinuteWithoutConnectionMarksTimedRows) {
    login();
    connected = false;
    const qint64 local = addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 3, at(14, 20));
    const qint64 accepted = addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 4, at(14, 20, 0));
    const qint64 refused = addRecord(QStringLiteral("13800000003"), QStringLiteral("c"), 5, at(14, 19));
    const qint64 acceptedLater = addRecord(QStringLiteral("13800000004"), QStringLiteral("d"), 4, at(14, 21, 0));
    const qint64 localLater = addRecord(QStringLiteral("13800000005"), QStringLiteral("e"), 3, at(14, 22));

    const auto report = tickAt(at(14, 21, 3));
    EXPECT_EQ(report.requests, 0);
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{kExpiredBox});
    EXPECT_EQ(field(local, QStringLiteral("State")).toInt(), 3);
    EXPECT_EQ(field(local, QStringLiteral("Num")).toInt(), 9000);
    EXPECT_EQ(field(accepted, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(refused, QStringLiteral("State")).toInt(), 2);
    EXPECT_EQ(field(acceptedLater, QStringLiteral("State")).toInt(), 4);  // only from 14:22:00
    EXPECT_TRUE(field(localLater, QStringLiteral("Num")).isNull());

    // Once marked, the row gives no second box and is never sent, connection or not.
    connected = true;
    prompter.clear();
    tickAt(at(14, 21, 40));
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(sendRequests(), 0);
    EXPECT_EQ(field(acceptedLater, QStringLiteral("State")).toInt(), 4);
    tickAt(at(14, 22, 0));
    EXPECT_EQ(field(acceptedLater, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(sendRequests(), 1);  // localLater, in its minute
}

TEST_F(TSendControllerTest, OfflineModeSendsNothingButStillMarks) {
    gOffline = true;
    addRecord(QStringLiteral("13800000001"), QStringLiteral("p"), 0, at(9, 0));
    const qint64 timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("t"), 3, at(14, 20));
    tickAt(at(14, 20, 30));
    EXPECT_TRUE(emu().log().isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{kExpiredBox});
    EXPECT_EQ(field(timed, QStringLiteral("Num")).toInt(), 9000);
    EXPECT_EQ(listClears, 0);
}

TEST_F(TSendControllerTest, TimedSendResults) {
    // 0 sends, the listed failures fail, anything else leaves the row; a row left in state 3
    // past its minute is marked expired by the same tick.
    struct Case {
        int code;
        int state;
        bool expired;
    };
    const Case cases[] = {{0, 1, false}, {2002, 2, false}, {9006, 2, false}, {9000, 3, true}, {4711, 3, true}};
    login();
    for (const Case& c : cases) {
        ASSERT_TRUE(emu().setScript(QJsonArray{QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", c.code}}}));
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        const qint64 id = addRecord(QStringLiteral("13800000001"), QStringLiteral("x"), 3, at(14, 20));
        tickAt(at(14, 20, 30));
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), c.state) << c.code;
        EXPECT_EQ(field(id, QStringLiteral("Num")).toInt() == 9000, c.expired) << c.code;
    }
}

TEST_F(TSendControllerTest, PendingRunStockShortFailsEveryRow) {
    login();
    stockAnswer(3);
    QList<qint64> ids;
    for (int i = 1; i <= 4; ++i)
        ids << addRecord(QStringLiteral("1380000000%1").arg(i), QStringLiteral("待发"), 0, at(9, 0));
    tickAt(at(14, 20, 7));
    EXPECT_EQ(prompter.texts(), (QStringList{kAnnounce, QStringLiteral("待发列表中的发送任务因短信余量不足而不能发送"),
                                             QStringLiteral("待发短信发送失败")}));
    EXPECT_EQ(sendRequests(), 0);
    for (qint64 id : ids) {
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 2);
        EXPECT_EQ(field(id, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 14:20:07"));
    }
    EXPECT_EQ(listClears, 1);
    EXPECT_EQ(busy, 0);
}

TEST_F(TSendControllerTest, PendingRunWithEnoughStockSendsEachRow) {
    login();
    stockAnswer(4);
    for (int i = 1; i <= 4; ++i) addRecord(QStringLiteral("1380000000%1").arg(i), QStringLiteral("待发"), 0, at(9, 0));
    tickAt(at(14, 20, 7));
    EXPECT_EQ(sendRequests(), 4);
    EXPECT_EQ(prompter.texts(), (QStringList{kAnnounce, QStringLiteral("待发短信发送完毕")}));
    EXPECT_EQ(count(QStringLiteral("State=1 AND SendDate='2026-07-09 14:20:07'")), 4);
    EXPECT_EQ(busy, 0);
}

TEST_F(TSendControllerTest, PendingRunStockQueryFailures) {
    struct Case {
        int code;
        QStringList boxes;
    };
    const Case cases[] = {
        {9000, {kAnnounce, QStringLiteral("当前用户没有登录，请登录以后再发送短信")}},
        {9099, {kAnnounce, QStringLiteral("网络出现未知错误，请稍后再试")}},
        {1234, {kAnnounce}},
    };
    login();
    addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    for (const Case& c : cases) {
        ASSERT_TRUE(emu().clearScript());
        stockAnswer(0, c.code);
        prompter.clear();
        listClears = 0;
        tickAt(at(14, 20, 7));
        EXPECT_EQ(prompter.texts(), c.boxes) << c.code;
        EXPECT_EQ(count(QStringLiteral("State=0")), 1) << c.code;  // stays pending
        EXPECT_EQ(listClears, 1);
        EXPECT_EQ(busy, 0);
    }
    EXPECT_EQ(sendRequests(), 0);
}

TEST_F(TSendControllerTest, RowsThatCannotGoAreNotSent) {
    login();
    addCard(QStringLiteral("13800000002"), 1);  // unsubscribed
    addCard(QStringLiteral("13800000003"), 2);  // invalid
    addCard(QStringLiteral("13800000004"), 0);
    const qint64 noNumber = addRecord(QString(), QStringLiteral("无号码"), 0, at(9, 0));
    const qint64 noText = addRecord(QStringLiteral("13800000001"), QString(), 0, at(9, 0));
    const qint64 unsubscribed = addRecord(QStringLiteral("13800000002"), QStringLiteral("x"), 0, at(9, 0));
    const qint64 invalidTimed = addRecord(QStringLiteral("13800000003"), QStringLiteral("y"), 3, at(14, 20));
    const qint64 fine = addRecord(QStringLiteral("13800000004"), QStringLiteral("z"), 0, at(9, 0));
    tickAt(at(14, 20, 7));
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 1);
    EXPECT_EQ(field(fine, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(noNumber, QStringLiteral("State")).toInt(), 0);
    EXPECT_EQ(field(noText, QStringLiteral("State")).toInt(), 0);
    EXPECT_EQ(field(noNumber, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 09:00:00"));
    for (qint64 id : {unsubscribed, invalidTimed}) {
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 2);
        EXPECT_EQ(field(id, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 14:20:07"));
    }
}

TEST_F(TSendControllerTest, RowCancelledWhileTheAnnouncementIsOpenIsNotSent) {
    login();
    const qint64 keep = addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 0, at(9, 0));
    const qint64 gone = addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 0, at(9, 0));
    hooked.whileShown = [&](const QString& text) {
        if (text == kAnnounce) db().exec(QStringLiteral("DELETE FROM tblSendSM WHERE ID=%1").arg(gone));
    };
    tickAt(at(14, 20, 7));
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 1);
    EXPECT_EQ(field(keep, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(count(), 1);
}

// The frame's timer around the tick: the first tick after 5 s, then every 50 s, and a tick
// that falls while another waits in a box runs after it, sending nothing twice.
TEST_F(TSendControllerTest, SecondTickWhileTheFirstWaitsRunsAfterItAndSendsNothingTwice) {
    login();
    stockAnswer(10);
    for (int i = 1; i <= 3; ++i) addRecord(QStringLiteral("1380000000%1").arg(i), QStringLiteral("待发"), 0, at(9, 0));

    PageHooks hooks;
    MainEnvironment env;
    env.prompter = &hooked;
    env.clock = &clock;
    env.hooks = &hooks;
    MainController main(env);
    hooks.tmrTSendTimer = [this, &main](const PageHooks::TickEnd& ended) {
        return tsend->tmrTSend_Timer(main.tickDue(MainController::Tick::TSend),
                                     [ended](const TSendController::TickReport&) { ended(true); });
    };
    int inner = 0;
    hooked.whileShown = [&](const QString& text) {
        if (text == kAnnounce) {
            ++inner;
            main.tmrTSendTimer();
        }
    };
    EXPECT_EQ(main.tmrTSend().interval(), 5000);
    clock.set(at(14, 20, 7));
    main.tmrTSendTimer();
    EXPECT_EQ(main.tmrTSend().interval(), 50000);
    // The tick that fell meanwhile was queued once and runs after the first: nothing is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.tickRunning() && !tsend->running(); }, 30000));
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.tickRunning(); }, 30000));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(sendRequests(), 3);
    EXPECT_EQ(prompter.texts(), (QStringList{kAnnounce, QStringLiteral("待发短信发送完毕")}));
    EXPECT_EQ(count(QStringLiteral("State=1")), 3);
}

// ---- What the user does while a tick waits for the service -----------------------------------

class TSendWhileWaiting : public TSendControllerTest {
protected:
    void SetUp() override {
        TSendControllerTest::SetUp();
        login();
        held_tsend = std::make_unique<TSendController>(TSendController::Deps{
            hooked, clock, *ds, &heldFetcher, [] { return true; }, [] {}, [] {}, [] {}, [this] { return held; }, {}});
    }
    void TearDown() override {
        held_tsend.reset();
        TSendControllerTest::TearDown();
    }
    // Starts a tick due at t; the test answers its requests.
    void start(const QDateTime& t) {
        clock.set(t);
        ended = false;
        ASSERT_TRUE(held_tsend->tmrTSend_Timer(t, [this](const TSendController::TickReport& r) {
            report = r;
            ended = true;
        }));
    }
    bool waitEnd() {
        return QTest::qWaitFor([&] { return ended; }, 5000);
    }

    HeldFetcher heldFetcher;
    std::unique_ptr<TSendController> held_tsend;
    TSendController::TickReport report;
    bool ended = false;
};

TEST_F(TSendWhileWaiting, RowsDeletedOrChangedMeanwhileAreNeitherSentNorWrittenOver) {
    // Two timed rows in one minute; while the first one's request waits, the second is
    // deleted (清空, 取消发送) or brought back failed with another text (a restore).
    struct Case {
        const char* what;
        std::function<void(qint64 id)> change;
        int stateAfter;  // of the second row; -1: gone
        QString contentAfter;
    };
    const Case cases[] = {
        {"deleted", [&](qint64 id) { db().exec(QStringLiteral("DELETE FROM tblSendSM WHERE ID=%1").arg(id)); }, -1, {}},
        {"changed",
         [&](qint64 id) {
             db().exec(QStringLiteral("UPDATE tblSendSM SET State=2, Content='新的' WHERE ID=%1").arg(id));
         },
         2, QStringLiteral("新的")},
    };
    for (const Case& c : cases) {
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        heldFetcher.waiting.clear();
        heldFetcher.started = 0;
        const qint64 first = addRecord(QStringLiteral("13800000001"), QStringLiteral("一"), 3, at(14, 20));
        const qint64 second = addRecord(QStringLiteral("13800000002"), QStringLiteral("旧的"), 3, at(14, 20, 30));
        start(at(14, 20, 40));
        ASSERT_TRUE(heldFetcher.waitForRequest(1)) << c.what;
        c.change(second);
        heldFetcher.answer(QStringLiteral("0"));
        ASSERT_TRUE(waitEnd()) << c.what;
        EXPECT_EQ(heldFetcher.started, 1) << c.what;  // the second row never went out
        EXPECT_EQ(field(first, QStringLiteral("State")).toInt(), 1) << c.what;
        if (c.stateAfter < 0) {
            EXPECT_EQ(count(QStringLiteral("ID=%1").arg(second)), 0) << c.what;
        } else {
            EXPECT_EQ(field(second, QStringLiteral("State")).toInt(), c.stateAfter) << c.what;
            EXPECT_EQ(field(second, QStringLiteral("Content")).toString(), c.contentAfter) << c.what;
            EXPECT_TRUE(field(second, QStringLiteral("Num")).isNull()) << c.what;
        }
        EXPECT_TRUE(report.saved) << c.what;
    }
}

TEST_F(TSendWhileWaiting, AReplyWhileTheStoreIsHeldWaitsAndRowsDueMeanwhileGoOutAfter) {
    // A restore started from the menu while the tick's request waits runs from the event loop,
    // not inside the tick; the tick takes its next step only once the store is free.
    const qint64 first = addRecord(QStringLiteral("13800000001"), QStringLiteral("一"), 3, at(14, 20));
    start(at(14, 20, 40));
    ASSERT_TRUE(heldFetcher.waitForRequest(1));
    held = true;
    heldFetcher.answer(QStringLiteral("0"));
    QTest::qWait(300);
    EXPECT_FALSE(ended);
    EXPECT_EQ(field(first, QStringLiteral("State")).toInt(), 3);  // nothing written under the holder
    held = false;
    ASSERT_TRUE(waitEnd());
    EXPECT_EQ(field(first, QStringLiteral("State")).toInt(), 1);
}

TEST_F(TSendWhileWaiting, TheWindowTakesInputWhileATickWaitsOnASilentService) {
    // Neither the main window nor a box is held while a timed row's request waits: a click on
    // the window lands, and a box opened meanwhile is answered and closed at once.
    addRecord(QStringLiteral("13800000001"), QStringLiteral("一"), 3, at(14, 20));
    QWidget window;
    QPushButton button(QStringLiteral("发送"), &window);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    start(at(14, 20, 40));
    ASSERT_TRUE(heldFetcher.waitForRequest(1));
    EXPECT_EQ(InputHolds(&window), 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("数据恢复成功"), QMessageBox::Ok,
                    &window);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QMessageBox::Ok);
    EXPECT_FALSE(ended);
    heldFetcher.answer(QStringLiteral("0"));
    EXPECT_TRUE(waitEnd());
}

TEST_F(TSendControllerTest, ATickJudgesExpiryByWhenItFellDueNotByItsWaits) {
    login();
    stockAnswer(10);
    addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    const qint64 next = addRecord(QStringLiteral("13800000002"), QStringLiteral("下一分钟"), 3, at(14, 21, 20));
    // The tick fell due at 14:20:55; its announcement was answered only at 14:21:10.
    hooked.whileShown = [&](const QString& text) {
        if (text == kAnnounce) clock.set(at(14, 21, 10));
    };
    clock.set(at(14, 20, 55));
    std::optional<TSendController::TickReport> first;
    ASSERT_TRUE(tsend->tmrTSend_Timer(at(14, 20, 55), [&](const auto& r) { first = r; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 30000));
    EXPECT_EQ(first->expired, 0);
    EXPECT_TRUE(field(next, QStringLiteral("Num")).isNull());
    hooked.whileShown = nullptr;
    // The tick of its own minute sends it.
    tickAt(at(14, 21, 45));
    EXPECT_EQ(field(next, QStringLiteral("State")).toInt(), 1);
    EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
}

TEST_F(TSendControllerTest, ATickHeldByTheProgramsOwnWaitSendsWhatCameDueMeanwhile) {
    // The timer fell at 14:20:55 and at 14:21:45 while the store held the tick; let go at
    // 14:21:50, it sends the row of 14:21:20. A row of a minute without a fall expires.
    login();
    const qint64 row = addRecord(QStringLiteral("13800000001"), QStringLiteral("等待之后"), 3, at(14, 21, 20));
    const qint64 missed = addRecord(QStringLiteral("13800000002"), QStringLiteral("无人"), 3, at(14, 19, 10));
    const QList<QDateTime> falls{at(14, 20), at(14, 21)};
    TSendController held(TSendController::Deps{prompter,
                                               clock,
                                               *ds,
                                               &fetcher,
                                               [] { return true; },
                                               {},
                                               {},
                                               {},
                                               {},
                                               [&](const QDateTime& t) {
                                                   return falls.contains(
                                                       QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())));
                                               }});
    const auto report = runTick(held, at(14, 21, 50));
    EXPECT_EQ(field(row, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(missed, QStringLiteral("Num")).toInt(), 9000);
    EXPECT_EQ(sendRequests(), 1);
    EXPECT_EQ(report.expired, 1);
}

TEST_F(TSendControllerTest, AMinuteNoTickFellInExpiresItsRowsAndNeverSendsThemLate) {
    struct Case {
        const char* what;
        QList<QDateTime> due;
        QDateTime tick;
    };
    const Case cases[] = {
        {"a missed minute", {at(10, 5)}, at(10, 6, 1)},
        {"an eight-hour sleep",
         {at(11, 0), at(12, 0), at(13, 0), at(14, 0), at(15, 0), at(16, 0), at(17, 0)},
         at(18, 0, 0)},
    };
    login();
    for (const Case& c : cases) {
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        prompter.clear();
        const int before = sendRequests();
        for (const QDateTime& d : c.due) addRecord(QStringLiteral("13800000001"), QStringLiteral("x"), 3, d);
        const auto report = tickAt(c.tick);
        EXPECT_EQ(sendRequests(), before) << c.what;
        EXPECT_EQ(report.expired, c.due.size()) << c.what;
        EXPECT_EQ(prompter.texts(), QStringList{kExpiredBox}) << c.what;
        EXPECT_EQ(count(QStringLiteral("State=3 AND Num=9000")), c.due.size()) << c.what;
    }
}

TEST_F(TSendControllerTest, AQuitWhileTheAnnouncementIsOpenEndsTheTickUnanswered) {
    // The box stays open, nobody answers it: the quit still gets the tick's end, and nothing
    // is sent after the quit.
    login();
    const qint64 id = addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    prompter.holdBoxes(true);
    TSendController own(TSendController::Deps{prompter, clock, *ds, &fetcher, [] { return true; }, {}, {}, {}, {}, {}});
    clock.set(at(14, 20, 7));
    bool ended = false;
    ASSERT_TRUE(own.tmrTSend_Timer(at(14, 20, 7), [&](const TSendController::TickReport&) { ended = true; }));
    ASSERT_EQ(prompter.openBoxes(), QStringList{kAnnounce});
    QObject quit;
    bool quitGoesOn = false;
    WorkScope::stopAll(&quit, [&] { quitGoesOn = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitGoesOn; }, 5000));
    EXPECT_TRUE(ended);
    EXPECT_EQ(sendRequests(), 0);
    EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 0);
    prompter.answerBox();  // a late answer is not heard
    EXPECT_EQ(sendRequests(), 0);
}

// ---- What the service took, and texts it cannot take ----------------------------------------

TEST_F(TSendControllerTest, WhatTheServiceTookGoesOutOnceWhenTheFailedTicksSaveThrowsToo) {
    // The step after the service's answer throws, and so does the save on the tick's way out:
    // nothing is written. The next tick writes the answer and does not send the row again.
    struct Case {
        const char* what;
        int state;
        QDateTime sendDate;
        QList<char> script;  // the store's answers from the first reply on ('F': the stock's reply)
        QString sendDateAfter;
    };
    const Case cases[] = {
        {"timed", 3, at(14, 20), {'T', 'T'}, QStringLiteral("2026-07-09 14:20:00")},
        {"pending", 0, at(9, 0), {'F', 'T', 'T'}, QStringLiteral("2026-07-09 14:20:30")},
    };
    login();
    stockAnswer(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        prompter.clear();
        const int before = sendRequests();
        const qint64 id = addRecord(QStringLiteral("13800000001"), QStringLiteral("会议改到三点"), c.state, c.sendDate);
        heldScript = c.script;
        const auto failed = tickAt(at(14, 20, 30));
        EXPECT_TRUE(heldScript.isEmpty()) << "the step and the save threw";
        EXPECT_FALSE(failed.saved);
        EXPECT_EQ(sendRequests(), before + 1);
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), c.state) << "nothing written yet";

        prompter.clear();
        const auto next = tickAt(at(14, 21, 10));
        EXPECT_TRUE(next.saved);
        EXPECT_EQ(next.requests, 0);
        EXPECT_EQ(sendRequests(), before + 1) << "sent once in all";
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 1);
        EXPECT_EQ(field(id, QStringLiteral("SendDate")).toString(), c.sendDateAfter);
        EXPECT_TRUE(field(id, QStringLiteral("Num")).isNull()) << "not marked expired";
        EXPECT_TRUE(prompter.texts().isEmpty());
    }
}

TEST_F(TSendControllerTest, WhatTheServiceTookIsWrittenByAQuitBeforeTheNextTick) {
    // The tick's save fails; the user quits before the next fall. The quit waits for what the
    // service took to be written, so the next start, a new controller over the same store,
    // does not send the row again.
    struct Case {
        const char* what;
        int state;
        QDateTime sendDate;
        QList<char> script;  // the store's answers from the first reply on ('F': the stock's reply)
        QString sendDateAfter;
    };
    const Case cases[] = {
        {"timed", 3, at(14, 20), {'T', 'T'}, QStringLiteral("2026-07-09 14:20:00")},
        {"pending", 0, at(9, 0), {'F', 'T', 'T'}, QStringLiteral("2026-07-09 14:20:30")},
    };
    login();
    stockAnswer(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        const int before = sendRequests();
        const qint64 id = addRecord(QStringLiteral("13800000001"), QStringLiteral("会议改到三点"), c.state, c.sendDate);
        tsend = std::make_unique<TSendController>(TSendController::Deps{hooked,
                                                                        clock,
                                                                        *ds,
                                                                        &fetcher,
                                                                        [] { return true; },
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        [this] {
                                                                            if (heldScript.isEmpty()) return held;
                                                                            if (heldScript.takeFirst() == 'T')
                                                                                throw std::bad_alloc();
                                                                            return false;
                                                                        },
                                                                        {}});
        heldScript = c.script;
        const auto failed = tickAt(at(14, 20, 30));
        ASSERT_TRUE(heldScript.isEmpty()) << "the step and the save threw";
        ASSERT_FALSE(failed.saved);
        ASSERT_EQ(sendRequests(), before + 1);

        QObject quit;
        bool quitGoesOn = false;
        WorkScope::stopAll(&quit, [&] { quitGoesOn = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return quitGoesOn; }, 5000));
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 1) << "written before the program ends";
        EXPECT_EQ(field(id, QStringLiteral("SendDate")).toString(), c.sendDateAfter);
        EXPECT_EQ(WorkScope::running(), 0);

        // The next start.
        tsend.reset();
        TSendController next(
            TSendController::Deps{hooked, clock, *ds, &fetcher, [] { return true; }, {}, {}, {}, {}, {}});
        prompter.clear();
        const auto after = runTick(next, at(14, 21, 10));
        EXPECT_EQ(after.requests, 0);
        EXPECT_EQ(sendRequests(), before + 1) << "sent once in all";
        EXPECT_EQ(field(id, QStringLiteral("State")).toInt(), 1);
        EXPECT_TRUE(prompter.texts().isEmpty());
    }
}

// Another program holds the store (BEGIN EXCLUSIVE on its own connection) from after the tick's
// sends through the quit: neither the tick's save nor the quit's can write what the service
// took. The quit keeps it in the file beside the store and names the rows; the next start
// writes them in before its first tick, which sends nothing: each row went once in all, and
// the timed row is recorded as sent, not as expired.
TEST_F(TSendControllerTest, WhatTheServiceTookOutlivesAQuitWhileAnotherProgramHoldsTheStore) {
    login();
    stockAnswer(10);
    const qint64 timed = addRecord(QStringLiteral("13800000001"), QStringLiteral("会议改到三点"), 3, at(14, 20));
    const qint64 pending = addRecord(QStringLiteral("13800000002"), QStringLiteral("明天见\t（待发）"), 0, at(9, 0));
    const QString kept = KeptRowsFile(path);
    SqliteDb other;
    ASSERT_TRUE(other.open(path));
    bool locked = false;
    tsend = std::make_unique<TSendController>(TSendController::Deps{hooked,
                                                                    clock,
                                                                    *ds,
                                                                    &fetcher,
                                                                    [] { return true; },
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    [&] {
                                                                        // Both sent: the other
                                                                        // program takes the store.
                                                                        if (!locked && sendRequests() == 2)
                                                                            locked = other.exec("BEGIN EXCLUSIVE");
                                                                        return false;
                                                                    },
                                                                    {},
                                                                    kept});
    const auto failed = tickAt(at(14, 20, 30));
    ASSERT_TRUE(locked);
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.requests, 2);

    prompter.clear();
    QObject quit;
    bool quitGoesOn = false;
    WorkScope::stopAll(&quit, [&] { quitGoesOn = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitGoesOn; }, 15000));
    EXPECT_EQ(WorkScope::running(), 0);
    ASSERT_TRUE(QFileInfo::exists(kept)) << "kept beside the store before the program ends";
    ASSERT_EQ(prompter.texts().size(), 1);
    const QString told = prompter.texts()[0];
    EXPECT_TRUE(told.contains(QStringLiteral("定时短信（发往13800000001，定于2026-07-09 14:20）")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("待发短信（发往13800000002）"))) << told.toStdString();
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 3) << "the store was held all along";

    // The next start: a new controller over the same store, the store free.
    tsend.reset();
    TSendController next(
        TSendController::Deps{hooked, clock, *ds, &fetcher, [] { return true; }, {}, {}, {}, {}, {}, kept});
    prompter.clear();
    const auto after = runTick(next, at(14, 21, 10));
    EXPECT_EQ(after.requests, 0);
    EXPECT_EQ(after.expired, 0);
    EXPECT_EQ(sendRequests(), 2) << "each row sent once in all";
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
    EXPECT_TRUE(field(timed, QStringLiteral("Num")).isNull());
    EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(pending, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 14:20:30"));
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(kept)) << "written in, the file goes";
}

// The file of what the service took reads back as written, texts with TABs and line ends
// included; anything else (cut short, another form, a field that is not what it should be) is
// refused whole.
TEST(KeptRows, ReadBackAsWrittenAndRefusedWholeOtherwise) {
    const QList<KeptRow> rows = {
        {7, QStringLiteral("13800000001"), QStringLiteral("a\tb\nc%d\r"), at(14, 20), 3, {}, 1, {}, {}},
        {9, QStringLiteral(" 1380 "), QString::fromUtf16(u"\uFEFF吉\U00020BB7"), QDateTime(), 0, 9000, 2,
         at(14, 20, 30), 9000},
    };
    const QByteArray bytes = FormatKeptRows(rows);
    EXPECT_EQ(ParseKeptRows(bytes), rows);
    EXPECT_EQ(ParseKeptRows(FormatKeptRows({})), QList<KeptRow>());
    const QByteArray refused[] = {
        bytes.left(bytes.size() - 1),
        bytes.left(bytes.indexOf('\n') + 5),
        QByteArray(),
        QByteArray("TavoSMS kept rows 2\n"),
        QByteArray(bytes).replace("\tend\n", "\n"),
        QByteArray(bytes).replace("\t3\t", "\t3x\t"),
        QByteArray(bytes).replace("2026-07-09T14:20:00.000", "2026-07-09 14:20"),
        QByteArray(bytes).replace("\n7\t", "\n+7\t"),
    };
    for (const QByteArray& b : refused) EXPECT_FALSE(ParseKeptRows(b).has_value()) << b.toStdString();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("StanDard.mdb.taken"));
    EXPECT_EQ(ReadKeptRows(file), QList<KeptRow>()) << "no file: nothing kept";
    ASSERT_TRUE(WriteKeptRows(file, rows));
    EXPECT_EQ(ReadKeptRows(file), rows);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("StanDard.mdb.taken")});
    // A folder where the file goes: nothing is placed, and that is said.
    EXPECT_FALSE(WriteKeptRows(dir.path(), rows));
}

TEST_F(TSendControllerTest, RowsWithCharactersTheCodePageCannotCarryAreKeptBackAndNamedOnce) {
    // Texts from an older store or a restored backup: sent, they would arrive with "?" for the
    // characters. They stay unsent, the box names each row and its characters once, and the
    // other rows of the tick go.
    login();
    stockAnswer(10);
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    const QString pendingText = yoshi + QStringLiteral("田您好（待发）");
    const QString timedText = QStringLiteral("陈先生您好") + yoshi + QStringLiteral("（定时）");
    const qint64 pending = addRecord(QStringLiteral("13800000001"), pendingText, 0, at(9, 0));
    const qint64 timed = addRecord(QStringLiteral("13800000002"), timedText, 3, at(14, 20));
    const qint64 pendingFine =
        addRecord(QStringLiteral("13800000003"), QStringLiteral("吉田您好（待发）"), 0, at(9, 0));
    const qint64 timedFine =
        addRecord(QStringLiteral("13800000004"), QStringLiteral("陈先生您好（定时）"), 3, at(14, 20));

    tickAt(at(14, 20, 30));
    const QString send = QStringLiteral("ActiveID=") + gActiveID + QStringLiteral("&Phone=%1&SMS=%2");
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")),
              (QStringList{send.arg(QStringLiteral("13800000004"), QStringLiteral("陈先生您好（定时）")),
                           send.arg(QStringLiteral("13800000003"), QStringLiteral("吉田您好（待发）"))}));
    const QString keptBack = QStringLiteral("定时短信（发往13800000002，定于2026-07-09 14:20）：") +
                             UnsendableText(timedText) + QStringLiteral("\n待发短信（发往13800000001）：") +
                             UnsendableText(pendingText);
    EXPECT_EQ(prompter.texts(), (QStringList{keptBack, kAnnounce, kExpiredBox, QStringLiteral("待发短信发送完毕")}));
    EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 0) << "still pending";
    EXPECT_EQ(field(pending, QStringLiteral("SendDate")).toString(), QStringLiteral("2026-07-09 09:00:00"));
    // Its minute is over without a send: marked as one that took no effect, never as sent.
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 3);
    EXPECT_EQ(field(timed, QStringLiteral("Num")).toInt(), 9000);
    EXPECT_EQ(field(pendingFine, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(field(timedFine, QStringLiteral("State")).toInt(), 1);

    // The next ticks neither send them nor name them again, nor announce a pending run.
    for (const QDateTime& t : {at(14, 21, 10), at(14, 22, 0)}) {
        prompter.clear();
        tickAt(t);
        EXPECT_TRUE(prompter.texts().isEmpty());
        EXPECT_EQ(sendRequests(), 2);
        EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 0);
    }

    // A text changed and still unsendable is a new text to name.
    const QString changed = QStringLiteral("\u2122田您好");
    db().exec(QStringLiteral("UPDATE tblSendSM SET Content=? WHERE ID=?"), {changed, pending});
    prompter.clear();
    tickAt(at(14, 22, 50));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("待发短信（发往13800000001）：") + UnsendableText(changed)});
    EXPECT_EQ(sendRequests(), 2);
}

TEST(TSendStateAfter, CodeTable) {
    const QList<QPair<int, int>> table{{0, 1},    {2002, 2}, {2003, 2}, {9001, 2}, {9005, 2}, {9006, 2},
                                       {9099, 2}, {9000, 0}, {2202, 0}, {1, 0},    {-1, 0}};
    for (const auto& [code, state] : table) EXPECT_EQ(TSendController::StateAfter(code), state) << code;
}

}  // namespace
}  // namespace tavo
