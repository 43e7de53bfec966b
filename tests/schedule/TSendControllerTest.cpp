// The send timer's tick against the service emulator, with a standing clock and a real store:
// timed rows in their minute, the pending run with its stock check, the expiry marks, and the
// frame's guard against a second tick while the first one waits.

#include "client/schedule/TSendController.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QJsonObject>

#include <functional>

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
            [this] { return enabled; },
            [this](bool on) { enabled = on; },
            [this] { ++busy; },
            [this] { --busy; },
            {},
            [this] { ++listClears; },
        });
    }
    void TearDown() override {
        tsend.reset();
        ServiceStoreFixture::TearDown();
    }
    TSendController::TickReport tickAt(const QDateTime& t) {
        clock.set(t);
        return tsend->tmrTSend_Timer();
    }
    int sendRequests() { return int(emu().requests(QStringLiteral("SendSMS")).size()); }

    HookedPrompter hooked{prompter};
    bool connected = true;
    bool enabled = true;
    int busy = 0;
    int listClears = 0;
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
    EXPECT_TRUE(enabled);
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
    EXPECT_TRUE(enabled);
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
        EXPECT_TRUE(enabled);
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
// that falls while another waits in a box does nothing.
TEST_F(TSendControllerTest, SecondTickWhileTheFirstWaitsSendsNothing) {
    login();
    stockAnswer(10);
    for (int i = 1; i <= 3; ++i) addRecord(QStringLiteral("1380000000%1").arg(i), QStringLiteral("待发"), 0, at(9, 0));

    PageHooks hooks;
    MainEnvironment env;
    env.prompter = &hooked;
    env.clock = &clock;
    env.hooks = &hooks;
    MainController main(env);
    hooks.tmrTSendTimer = [this] { tsend->tmrTSend_Timer(); };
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
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(sendRequests(), 3);
    EXPECT_EQ(prompter.texts(), (QStringList{kAnnounce, QStringLiteral("待发短信发送完毕")}));
    EXPECT_EQ(count(QStringLiteral("State=1")), 3);
}

TEST(TSendStateAfter, CodeTable) {
    const QList<QPair<int, int>> table{{0, 1},    {2002, 2}, {2003, 2}, {9001, 2}, {9005, 2}, {9006, 2},
                                       {9099, 2}, {9000, 0}, {2202, 0}, {1, 0},    {-1, 0}};
    for (const auto& [code, state] : table) EXPECT_EQ(TSendController::StateAfter(code), state) << code;
}

}  // namespace
}  // namespace tavo
