// The main window's timers each keep their own time: the frame's real controller with a
// standing clock moved by the test, the real send and reminder ticks over a real store and the
// service emulator. While the reminder pop-up or a send tick's box is open the other timers
// run; a timed row is sent when the send timer fell in its minute, however long the program's
// own waits held the tick, and expires when none fell there (a sleep).

#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/TSendController.h"
#include "client/schedule/frmWarn.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace tavo {
namespace {

const QString kAnnounce = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
const QString kExpiredBox = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");
using Tick = MainController::Tick;

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

class TimersBesideEachOtherTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        login();
        if (HasFatalFailure()) return;
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{prompter,
                                  clock,
                                  *ds,
                                  &fetcher,
                                  [] { return true; },
                                  {},
                                  {},
                                  {},
                                  [this] { return held; },
                                  [this](const QDateTime& minute) { return main->sendTimerFellIn(minute); }});
        plan = std::make_unique<PlanTimerController>(
            PlanTimerController::Deps{*ds,
                                      clock,
                                      nullptr,
                                      // The pop-up stays open until the test closes it.
                                      [this](const RecordsetPtr&, std::function<void()> closed) {
                                          ++popups;
                                          closeWarn = std::move(closed);
                                      },
                                      {},
                                      [this] { return main->planTickTime(); },
                                      [this] { return held; }});
        hooks.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        hooks.tmrPlanTimer = [this] { plan->tmrPlan_Timer(); };
        hooks.tmrRevTimer = [this](const PageHooks::TickEnd& ended) {
            ++polls;
            // The reply comes from the event loop.
            QTimer::singleShot(0, main.get(), [ended] { ended(true); });
            return true;
        };
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.service = &service;
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        env.storeHeld = [this] { return held; };
        main = std::make_unique<MainController>(std::move(env));
        gRevSpace = 1;
    }
    void TearDown() override {
        main.reset();
        ServiceStoreFixture::TearDown();
    }

    // The timers fall as they would from `from` on (each at its own interval, the send timer
    // first 5 s after it starts) until `to`, the clock moving 5 s at a time; after each step
    // whatever can run has run. Returns false when something hung.
    bool runTimers(const QDateTime& from, const QDateTime& to) {
        for (QDateTime t = from; t < to; t = t.addSecs(5)) {
            clock.set(t);
            const qint64 s = m_start.isValid() ? m_start.secsTo(t) : 0;
            if (!m_start.isValid()) m_start = t;
            if (s > 0 && s % 50 == 0) main->tmrHbTimer();
            if (s > 0 && s % 15 == 0) main->tmrRevTimer();
            if (s % 50 == 5) main->tmrTSendTimer();
            if (s > 0 && s % 40 == 0) main->tmrPlanTimer();
            if (!settle()) return false;
        }
        clock.set(to);
        return true;
    }
    // Every tick has done what it can: none runs or waits, but for the send tick waiting in
    // an open box and the ticks waiting for a held store.
    bool settle() {
        return QTest::qWaitFor(
            [&] {
                for (Tick t : {Tick::Hb, Tick::Rev, Tick::Bt, Tick::Plan, Tick::TSend}) {
                    if (main->tickRunning(t) && !(t == Tick::TSend && !prompter.openBoxes().isEmpty())) return false;
                    if (!main->tickRunning(t) && main->tickQueued(t) && !held) return false;
                }
                return true;
            },
            30000);
    }
    int sendsTo(const QString& number) {
        int n = 0;
        for (const QString& text : requestTexts(QStringLiteral("SendSMS")))
            if (text.contains(QStringLiteral("&Phone=") + number + QLatin1Char('&'))) ++n;
        return n;
    }
    qint64 addTask(const QDateTime& when, const QString& content) {
        RecordsetPtr rs = ds->GetRs(QStringLiteral("TaskPlan"));
        rs->addNew();
        rs->setValue(u"PlanDate", when);
        rs->setValue(u"Content", content);
        EXPECT_TRUE(ds->DatSave(QStringLiteral("TaskPlan"), rs));
        return rs->integer(u"ID");
    }

    test::FakeService service;
    PageHooks hooks;
    std::unique_ptr<TSendController> tsend;
    std::unique_ptr<PlanTimerController> plan;
    std::unique_ptr<MainController> main;
    std::function<void()> closeWarn;
    bool held = false;
    int popups = 0;
    int polls = 0;
    QDateTime m_start;
};

TEST_F(TimersBesideEachOtherTest, WhileTheReminderIsOpenAnHourTheOtherTimersKeepTheirTime) {
    const qint64 task = addTask(at(10, 0, 30), QStringLiteral("开会"));
    const QList<QPair<QString, QDateTime>> rows = {{QStringLiteral("13800000001"), at(10, 10)},
                                                   {QStringLiteral("13800000002"), at(10, 25)},
                                                   {QStringLiteral("13800000003"), at(10, 40, 30)}};
    QList<qint64> ids;
    for (const auto& [number, when] : rows) ids << addRecord(number, QStringLiteral("定时"), 3, when);

    ASSERT_TRUE(runTimers(at(10, 0), at(10, 1)));
    ASSERT_EQ(popups, 1);
    ASSERT_TRUE(plan->showing());
    const int beats = service.heartBeats, polled = polls;
    // Each timed row goes out in its own minute, with the pop-up open.
    for (int i = 0; i < rows.size(); ++i) {
        const QDateTime minute =
            QDateTime(rows[i].second.date(), QTime(rows[i].second.time().hour(), rows[i].second.time().minute()));
        ASSERT_TRUE(runTimers(clock.now(), minute)) << i;
        EXPECT_EQ(sendsTo(rows[i].first), 0) << i;
        ASSERT_TRUE(runTimers(minute, minute.addSecs(60))) << i;
        EXPECT_EQ(sendsTo(rows[i].first), 1) << i;
        EXPECT_EQ(field(ids[i], QStringLiteral("State")).toInt(), 1) << i;
    }
    ASSERT_TRUE(runTimers(clock.now(), at(11, 1)));
    // Heartbeats every 50 s and a poll every 15 s for the hour the pop-up was open.
    EXPECT_EQ(service.heartBeats - beats, 72);
    EXPECT_EQ(polls - polled, 240);
    EXPECT_EQ(popups, 1);
    EXPECT_FALSE(prompter.texts().contains(kExpiredBox));

    // Closed an hour later: the task was found in its own minute.
    ASSERT_TRUE(closeWarn);
    closeWarn();
    EXPECT_FALSE(plan->showing());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT State FROM tblSendPlan WHERE ID=?"), {task}).toString(),
              QStringLiteral("已提醒"));
}

TEST_F(TimersBesideEachOtherTest, APendingBoxOpenAcrossATimedRowsMinuteSendsTheRowOnceAfterIt) {
    stockAnswer(10);
    const qint64 pending = addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    const qint64 timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(10, 2));
    prompter.holdBoxes(true);
    ASSERT_TRUE(runTimers(at(10, 0), at(10, 0, 10)));
    ASSERT_EQ(prompter.openBoxes(), QStringList{kAnnounce});
    // Three minutes with the box open: the heartbeat and the poll go on.
    const int beats = service.heartBeats;
    ASSERT_TRUE(runTimers(clock.now(), at(10, 3, 10)));
    EXPECT_EQ(service.heartBeats - beats, 3);
    EXPECT_EQ(prompter.openBoxes(), QStringList{kAnnounce});
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 0);

    // Answered: the boxes after it answer themselves.
    prompter.holdBoxes(false);
    ASSERT_TRUE(prompter.answerBox());
    ASSERT_TRUE(runTimers(clock.now(), at(10, 6)));
    EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1);
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 1);
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
    EXPECT_TRUE(field(timed, QStringLiteral("Num")).isNull());
    EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
}

TEST_F(TimersBesideEachOtherTest, ASleepWhileATickWaitsForTheStoreExpiresTheSleepsRows) {
    QList<qint64> ids;
    for (int h = 11; h <= 17; ++h) ids << addRecord(QStringLiteral("13800000001"), QStringLiteral("x"), 3, at(h, 0));
    ASSERT_TRUE(runTimers(at(10, 0), at(10, 1)));
    // A backup holds the store; the send timer falls and its tick waits for the store.
    held = true;
    ASSERT_TRUE(runTimers(at(10, 1), at(10, 1, 50)));
    ASSERT_TRUE(main->tickQueued(Tick::TSend));
    // The machine sleeps until 18:00; the store comes free as it wakes.
    clock.set(at(18, 0, 2));
    held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->tickQueued(Tick::TSend) && !main->tickRunning(Tick::TSend); },
                                10 * kStoreFreeCheckMs));
    ASSERT_TRUE(runTimers(at(18, 0, 5), at(18, 2)));
    EXPECT_EQ(emu().requests(QStringLiteral("SendSMS")).size(), 0);
    EXPECT_EQ(count(QStringLiteral("State=3 AND Num=9000")), 7);
    EXPECT_EQ(prompter.texts(), QStringList{kExpiredBox});
}

// ---- The reminder pop-up and a dialog the user opens -------------------------------------------

// A modal dialog of the user's, as the backup window is.
struct UserDialog {
    explicit UserDialog(QWidget* owner) : dialog(owner) {
        dialog.setWindowTitle(QStringLiteral("数据备份"));
        button = new QPushButton(QStringLiteral("取消"), &dialog);
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::reject);
        dialog.setWindowModality(Qt::ApplicationModal);
    }
    QDialog dialog;
    QPushButton* button;
};

bool answerable(QWidget* w) {
    // A click reaches a window only when no modal window blocks it.
    return !QApplication::activeModalWidget() || QApplication::activeModalWidget() == w->window();
}
bool onTop(QWidget* w) {
    return w->windowHandle() && w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST_F(TimersBesideEachOtherTest, AReminderAndTheBackupDialogAreBothAnswerableInEitherOrder) {
    for (const bool dialogFirst : {true, false}) {
        SCOPED_TRACE(dialogFirst ? "the dialog opens first" : "the reminder shows first");
        QWidget window;
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        RecordsetPtr due = ds->GetRs(QStringLiteral("TaskPlan"));
        due->addNew();
        due->setValue(u"PlanDate", at(10, 0));
        due->setValue(u"Content", QStringLiteral("开会"));
        bool closed = false;
        UserDialog backup(&window);
        QPointer<frmWarn> warn;
        if (dialogFirst) backup.dialog.show();
        warn = frmWarn::MeShow(&window, due, at(10, 0, 10), [&] { closed = true; });
        if (!dialogFirst) backup.dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(warn));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backup.dialog));

        if (dialogFirst) {
            // Stacked on the dialog: the reminder is answered first, then the dialog.
            EXPECT_TRUE(answerable(warn)) << "the reminder";
            EXPECT_TRUE(onTop(warn));
            QTest::mouseClick(warn->xbOk, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
            EXPECT_TRUE(answerable(&backup.dialog)) << "the dialog";
            QTest::mouseClick(backup.button, Qt::LeftButton);
            EXPECT_FALSE(backup.dialog.isVisible());
        } else {
            // The dialog opened later takes the input and the reminder does not stay above it;
            // once the dialog is answered the reminder is on top again and answerable.
            EXPECT_TRUE(answerable(&backup.dialog)) << "the dialog";
            EXPECT_FALSE(onTop(warn));
            QTest::mouseClick(backup.button, Qt::LeftButton);
            EXPECT_FALSE(backup.dialog.isVisible());
            ASSERT_TRUE(QTest::qWaitFor([&] { return warn && onTop(warn); }, 2000));
            EXPECT_TRUE(answerable(warn)) << "the reminder";
            QTest::mouseClick(warn->xbOk, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
        }
        EXPECT_FALSE(gWarnShown);
    }
}

}  // namespace
}  // namespace tavo
