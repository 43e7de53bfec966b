// The compose page's preview send and the main window's send tick: the frame's real controller
// with a standing clock moved by the test, the real send tick over a real store and the service
// emulator, and the compose controller tied to the frame as the page is (its keyword check and
// batch link scripted). The preview's send holds the tick while it runs; however it ends, the
// pending row and the timed row that fell due meanwhile go out after it, once each.

#include "client/common/Session.h"
#include "client/schedule/TSendController.h"
#include "client/send/ComposeController.h"
#include "client/send/InstallComposePage.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/SendFakes.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QTest>

#include <functional>

namespace tavo {
namespace {

using Tick = MainController::Tick;

const QString kExpiredBox = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");
const QString kOk = QStringLiteral("OK:0:70:67:100");
// How long the ticks are given to end.
constexpr int kSettleMs = 10000;

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

class PreviewSendTickTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        login();
        if (HasFatalFailure()) return;
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
    }
    // A frame, its send tick and the compose page's controller, all new.
    void build() {
        compose.reset();
        main.reset();
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{prompter,
                                  clock,
                                  *ds,
                                  &fetcher,
                                  [] { return true; },
                                  [] {},
                                  {},
                                  {},
                                  [] { return false; },
                                  [this](const QDateTime& minute) { return main->sendTimerFellIn(minute); }});
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.service = &service;
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        env.storeHeld = [] { return false; };
        main = std::make_unique<MainController>(std::move(env));
        hooks.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        // The check's time limit is the frame's, as on the page.
        ComposeController::Deps deps{
            prompter, clock, keyword, batch, cards, [](const QString& t) { return t; }, [] {}, &main->TmrKeyWord()};
        compose = makeComposeController(deps, *main);
        compose->recipients().setYield([] {});
        compose->Form_Load();
        hooks.TmrKeyWordTimer = [this] { compose->TmrKeyWord_Timer(); };
        // The timer runs with an hour's interval: only the test makes it fall.
        main->tmrTSend().start(3600 * 1000);
    }
    void TearDown() override {
        compose.reset();
        main.reset();
        tsend.reset();
        ServiceStoreFixture::TearDown();
    }

    int sendsTo(const QString& number) {
        int n = 0;
        for (const QString& text : requestTexts(QStringLiteral("SendSMS")))
            if (text.contains(QStringLiteral("&Phone=") + number + QLatin1Char('&'))) ++n;
        return n;
    }
    // The send timer falls at `when`; whatever may run then has run.
    bool fallAt(const QDateTime& when) {
        clock.set(when);
        main->tmrTSendTimer();
        return test::SettleTicks(*main, kSettleMs);
    }

    test::FakeService service;
    PageHooks hooks;
    std::unique_ptr<TSendController> tsend;
    std::unique_ptr<MainController> main;
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    test::FakeCardDirectory cards;
    std::unique_ptr<ComposeController> compose;
};

// The preview's send starts at 10:01:50 and, when it waits for the keyword check, ends at 10:03;
// the timer falls in 10:02, the timed row's minute. A pending row waits too.
TEST_F(PreviewSendTickTest, ThePendingAndTimedRowsGoOnceAfterThePreviewsSendHoweverItEnds) {
    enum class End { Reply, TimeLimit, Now };
    struct Case {
        const char* name;
        bool timed;      // 定时发送, for tomorrow 09:00
        QTime sendTime;  // 定时发送 for today at this time instead
        bool batchSent;  // what the batch link reports
        End end;
        QString reply;
        int batches;  // batches handed to the link
    } cases[] = {
        {"sent", false, {}, true, End::Reply, kOk, 1},
        {"sent as a timed send", true, {}, true, End::Reply, kOk, 1},
        {"refused by the keyword check", false, {}, true, End::Reply, QStringLiteral("NO:a:b:"), 0},
        {"refused for want of stock", false, {}, true, End::Reply, QStringLiteral("OK:0:70:67:0"), 0},
        {"refused for a send time gone by", false, QTime(9, 0), true, End::Now, {}, 0},
        {"failed in the batch link", false, {}, false, End::Reply, kOk, 1},
        {"failed with a reply of no known form", false, {}, true, End::Reply, QStringLiteral("??"), 0},
        {"failed with a reply that cannot be read", false, {}, true, End::Reply, QStringLiteral("OK:0:70000:67:1"), 0},
        {"timed out", false, {}, true, End::TimeLimit, {}, 0},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build();
        const QString pendingTo = QStringLiteral("1380000%1").arg(2 * n, 4, 10, QLatin1Char('0'));
        const QString timedTo = QStringLiteral("1380000%1").arg(2 * n + 1, 4, 10, QLatin1Char('0'));
        ++n;
        clock.set(at(10, 1, 50));
        const qint64 pending = addRecord(pendingTo, QStringLiteral("待发"), 0, at(9, 0));
        const qint64 timed = addRecord(timedTo, QStringLiteral("定时"), 3, at(10, 2));
        batch.result = k.batchSent;
        batch.batches.clear();
        compose->recipients().txtRev_Change(QStringLiteral("13900000009"));
        compose->txtTCt_Change(QStringLiteral("下午三点开会"));
        compose->chkTime_Click(k.timed || k.sendTime.isValid());
        if (k.timed) {
            compose->setSendDate(at(10, 0).date().addDays(1));
            compose->setSendTime(QTime(9, 0));
        } else if (k.sendTime.isValid()) {
            compose->setSendDate(at(10, 0).date());
            compose->setSendTime(k.sendTime);
        }

        compose->previewConfirmed();
        ASSERT_EQ(compose->awaitingKeyword(), k.end != End::Now);
        if (k.end != End::Now) {
            // The timer falls in the timed row's minute while the check is awaited: the tick waits.
            clock.set(at(10, 2, 10));
            main->tmrTSendTimer();
            EXPECT_TRUE(main->tickQueued(Tick::TSend) && !main->tickRunning(Tick::TSend));
            QTest::qWait(20);
            EXPECT_EQ(sendsTo(pendingTo) + sendsTo(timedTo), 0) << "nothing goes beside the send";
            clock.set(at(10, 3));
            if (k.end == End::Reply)
                keyword.reply(k.reply);
            else
                main->TmrKeyWordTimer();
            EXPECT_TRUE(test::SettleTicks(*main, kSettleMs)) << "the tick ran after the send";
        } else {
            EXPECT_TRUE(fallAt(at(10, 2, 10))) << "the tick ran after the send";
        }
        EXPECT_FALSE(compose->awaitingKeyword());
        EXPECT_EQ(batch.batches.size(), k.batches);
        if (k.batches > 0) {
            EXPECT_EQ(batch.batches[0].SendT, k.timed ? 1 : 0);
        }

        // The send has ended: both rows went, and the next falls send neither again.
        EXPECT_EQ(sendsTo(pendingTo), 1);
        EXPECT_EQ(sendsTo(timedTo), 1);
        for (const QDateTime& t : {at(10, 3, 5), at(10, 3, 55), at(10, 4, 45)}) EXPECT_TRUE(fallAt(t));
        EXPECT_EQ(sendsTo(pendingTo), 1);
        EXPECT_EQ(sendsTo(timedTo), 1);
        EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1);
        EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
        EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
        prompter.clear();
    }
}

}  // namespace
}  // namespace tavo
