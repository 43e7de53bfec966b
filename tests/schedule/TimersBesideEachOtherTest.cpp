// The main window's timers each keep their own time: the frame's real controller with a
// standing clock moved by the test, the real send and reminder ticks over a real store and the
// service emulator. While the reminder pop-up or a send tick's box is open the other timers
// run; a timed row is sent when the send timer fell in its minute, however long the program's
// own waits held the tick (a wall clock set back meanwhile included), and expires when none
// fell there (a sleep). A step of a tick that throws ends that tick, never the program.

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/schedule/BtController.h"
#include "client/schedule/DirectSendHandlers.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/TSendController.h"
#include "client/schedule/frmWarn.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ServiceStoreFixture.h"
#include "tests/support/ShownWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <new>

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
                                  [this] { scripted(QStringLiteral("busyCursor")); },
                                  {},
                                  {},
                                  [this] { return scripted(QStringLiteral("storeHeld"), held); },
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
        makeMain();
        gRevSpace = 1;
    }
    // A controller of its own (the frame's, with the window: for a direct send), its ticks
    // those above.
    void makeMain(bool withWindow = false) {
        window.reset();
        bareMain.reset();
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.service = &service;
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        env.storeHeld = [this] { return held; };
        if (withWindow) {
            window = std::make_unique<frmMain>(std::move(env));
            main = &window->controller();
        } else {
            bareMain = std::make_unique<MainController>(std::move(env));
            main = bareMain.get();
        }
        PageHooks& h = withWindow ? window->hooks() : hooks;
        h.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        h.tmrPlanTimer = [this] { plan->tmrPlan_Timer(); };
        h.tmrRevTimer = [this](const PageHooks::TickEnd& ended) {
            ++polls;
            // The reply comes from the event loop.
            QTimer::singleShot(0, main, [ended] { ended(true); });
            return true;
        };
        m_start = {};
    }
    void TearDown() override {
        window.reset();
        bareMain.reset();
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
    // What the next calls of a collaborator of the send tick do, where the test scripts them:
    // 'T' throws as a read or save of a large table that runs out of memory, 'H' answers that
    // the store is held, 'F' that it is free. Unscripted calls answer otherwise.
    bool scripted(const QString& name, bool otherwise = false) {
        QList<char>& steps = script[name];
        if (steps.isEmpty()) return otherwise;
        const char step = steps.takeFirst();
        if (step == 'T') throw std::bad_alloc();
        return step == 'H';
    }
    QString errorLog() { return test::readText(ErrorLogPath(QDate::currentDate())); }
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
    std::unique_ptr<frmMain> window;
    std::unique_ptr<MainController> bareMain;
    MainController* main = nullptr;
    std::function<void()> closeWarn;
    QHash<QString, QList<char>> script;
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

// A box and the pop-up stacked on each other, in either order: the one beneath stays in sight
// (its title and left edge), each keeps its own colours, and the pop-up is a fixed tool window
// without minimise and maximise buttons.
TEST_F(TimersBesideEachOtherTest, ABoxAndThePopUpStackedStayInSightInTheirOwnColours) {
    QWidget window;
    window.setGeometry(30, 30, 720, 540);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtPrompter boxes;
    QObject context;
    const QString text = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
    const auto openBox = [&] {
        boxes.openMessage(text, kProgramTitle, MsgIcon::Information, MsgButtons::Ok, &context, {});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
        return static_cast<QMessageBox*>(nullptr);
    };
    const auto textColour = [](QMessageBox* b) {
        return b->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->palette().color(QPalette::WindowText);
    };
    QMessageBox* alone = openBox();
    ASSERT_NE(alone, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alone));
    const QColor ownText = textColour(alone);
    const QColor ownBackground = alone->palette().color(QPalette::Window);
    alone->done(0);
    QTest::qWait(10);

    RecordsetPtr due = ds->GetRs(QStringLiteral("TaskPlan"));
    due->addNew();
    due->setValue(u"PlanDate", at(10, 0));
    due->setValue(u"Content", QStringLiteral("开会"));
    for (const bool popupFirst : {true, false}) {
        SCOPED_TRACE(popupFirst ? "a box over the pop-up" : "the pop-up over a box");
        QPointer<QMessageBox> box;
        QPointer<frmWarn> warn;
        if (!popupFirst) box = openBox();
        warn = frmWarn::MeShow(&window, due, at(10, 0, 10), {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(warn));
        if (popupFirst) box = openBox();
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QWidget* lower = popupFirst ? static_cast<QWidget*>(warn) : box.data();
        QWidget* upper = popupFirst ? static_cast<QWidget*>(box) : warn.data();
        EXPECT_EQ(StackBase(upper), lower);
        const int title = upper->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, upper);
        EXPECT_GE(upper->frameGeometry().top() - lower->frameGeometry().top(), title);
        EXPECT_GE(upper->frameGeometry().left() - lower->frameGeometry().left(), title);
        EXPECT_EQ(textColour(box), ownText);
        EXPECT_EQ(box->palette().color(QPalette::Window), ownBackground);

        const Qt::WindowFlags flags = warn->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(warn->minimumSize(), warn->maximumSize());
        box->done(0);
        warn->done(0);
        QTest::qWait(10);
    }
}

// ---- Boxes and the pop-up over a window the program closes -------------------------------------

// The real boxes, the real pop-up and the birthday tick; the batch window a stand-in the test
// closes by code, as the batch link closes its window when the batch ends.
class StackedOnAClosedWindowTest : public TimersBesideEachOtherTest {
protected:
    void SetUp() override {
        TimersBesideEachOtherTest::SetUp();
        if (HasFatalFailure()) return;
        frame.resize(640, 480);
        frameButton = new QPushButton(QStringLiteral("发送"), &frame);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{boxes,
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
                                      [this](const RecordsetPtr& due, std::function<void()> closed) {
                                          ++popups;
                                          frmWarn::MeShow(&frame, due, clock.now(), std::move(closed));
                                      },
                                      {},
                                      [this] { return main->planTickTime(); },
                                      [this] { return held; }});
        settings = std::make_unique<SettingsStore>(home.file(QStringLiteral("TavoSMS.ini")));
        bt = std::make_unique<BtController>(
            BtController::Deps{boxes, clock, *ds, *settings, &fetcher, [] { return true; }, [this] { return held; }});
        hooks.tmrBtTimer = [this](const PageHooks::TickEnd& ended) {
            return bt->tmrBt_Timer([ended](const BtController::TickReport&) { ended(true); });
        };
        gBtdAuto = true;
        gBtdSend = QStringLiteral("08:30");
        gInTil = 0;
        gSignature.clear();
    }
    void TearDown() override {
        bt.reset();
        TimersBesideEachOtherTest::TearDown();
    }

    void addBirthday(const QString& number, const QDate& born) {
        RecordsetPtr cards = ds->GetRs(QStringLiteral("CardData"));
        cards->addNew();
        cards->setValue(u"Name", number);
        cards->setValue(u"CellPhone", number);
        cards->setValue(u"State", 0);
        cards->setValue(u"Birthday", QDateTime(born, QTime(0, 0)));
        ASSERT_TRUE(ds->DatSave(QStringLiteral("CardData"), cards));
    }
    // Answers the boxes that come until the tick has ended.
    bool answerBoxesUntilEnded(Tick tick) {
        return QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) test::okOf(b)->click();
                return !main->tickRunning(tick);
            },
            20000);
    }

    QWidget frame;
    QPushButton* frameButton = nullptr;
    QtPrompter boxes;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<BtController> bt;
};

TEST_F(StackedOnAClosedWindowTest, EachOutlivesTheBatchWindowAndEveryTimerGoesOn) {
    stockAnswer(10);
    QString longGreeting;
    for (int i = 0; i < 128; ++i) longGreeting += QChar(u'甲' + i % 20);
    gBtdContent = longGreeting;  // three parts: the greeting asks first
    const QString question = QStringLiteral("短信内容超长，将拆分为3条进行发送，您确定要发送吗？");
    addTask(at(10, 0), QStringLiteral("开会"));
    const qint64 pending = addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    addBirthday(QStringLiteral("13800000009"), QDate(1985, 7, 9));

    // The batch window is up, modal, when the reminder, the send tick's announcement and the
    // greeting's question come: each stacks on the one in front.
    auto* batch = new QDialog(&frame);
    batch->setWindowModality(Qt::ApplicationModal);
    batch->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(batch));
    clock.set(at(10, 0, 5));
    main->tmrPlanTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow<frmWarn>() != nullptr; }, 10000));
    main->tmrTSendTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownBox(kAnnounce) != nullptr; }, 10000));
    main->tmrBtTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownBox(question) != nullptr; }, 10000));
    const QPointer<frmWarn> warn = test::shownWindow<frmWarn>();
    const QPointer<QMessageBox> announce = test::shownBox(kAnnounce), ask = test::shownBox(question);

    // The batch ends: the program closes and deletes its window.
    batch->done(QDialog::Accepted);
    delete batch;
    QTest::qWait(50);
    ASSERT_TRUE(warn && announce && ask) << "destroyed with the batch window";
    EXPECT_TRUE(warn->isVisible());
    EXPECT_TRUE(announce->isVisible());
    EXPECT_TRUE(ask->isVisible());
    EXPECT_FALSE(test::clickReaches(frameButton)) << "the main window is held while they are open";

    // Each is answered by the user, the newest first, and its tick goes on.
    ASSERT_TRUE(test::clickReaches(test::okOf(ask)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->tickRunning(Tick::Bt); }, 20000));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000009")), 3);
    ASSERT_TRUE(announce);
    ASSERT_TRUE(test::clickReaches(test::okOf(announce)));
    ASSERT_TRUE(answerBoxesUntilEnded(Tick::TSend));
    EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1);
    ASSERT_TRUE(warn);
    ASSERT_TRUE(test::clickReaches(warn->xbOk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plan->showing() && !main->tickRunning(Tick::Plan); }, 10000));
    EXPECT_TRUE(test::clickReaches(frameButton));

    // Later: a reminder, a timed row and the next day's greeting each go out.
    gBtdContent = QStringLiteral("祝您生日快乐");
    addTask(at(10, 3), QStringLiteral("复诊"));
    const qint64 timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(10, 4));
    addBirthday(QStringLiteral("13800000008"), QDate(1990, 7, 10));
    clock.set(at(10, 3, 5));
    main->tmrPlanTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow<frmWarn>() != nullptr; }, 10000)) << "no later reminder";
    EXPECT_EQ(popups, 2);
    ASSERT_TRUE(test::clickReaches(test::shownWindow<frmWarn>()->xbOk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plan->showing() && !main->tickRunning(Tick::Plan); }, 10000));
    clock.set(at(10, 4, 5));
    main->tmrTSendTimer();
    ASSERT_TRUE(answerBoxesUntilEnded(Tick::TSend));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 1) << "no later timed row";
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
    clock.set(QDateTime(QDate(2026, 7, 10), QTime(9, 0)));
    main->tmrBtTimer();
    ASSERT_TRUE(answerBoxesUntilEnded(Tick::Bt));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000008")), 1) << "no later greeting";
}

// ---- A step of a tick that throws ------------------------------------------------------------

TEST_F(TimersBesideEachOtherTest, ASendTickStepThatThrowsEndsTheTickWithWhatTheServiceTookSaved) {
    // Each step after a tick's first runs from the event loop; each case throws in one of them,
    // after the service took the 10:01 row. The other rows go with the timer's next falls.
    struct Case {
        const char* step;
        const char* collaborator;
        QList<char> script;
    };
    const QList<Case> cases = {
        {"the send's reply", "storeHeld", {'T'}},
        {"the announcement's answer", "busyCursor", {'T'}},
        {"a store wait's work", "storeHeld", {'H', 'F', 'T'}},
    };
    stockAnswer(10);
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.step);
        // A controller and numbers of the case's own.
        ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM tblSendSM")));
        QFile::remove(ErrorLogPath(QDate::currentDate()));
        makeMain();
        const auto number = [i](int n) { return QStringLiteral("13800%1%2").arg(i).arg(n, 5, 10, QLatin1Char('0')); };
        const QString first = number(1), second = number(2), pending = number(3);
        const qint64 firstId = addRecord(first, QStringLiteral("定时一"), 3, at(10, 1));
        const qint64 secondId = addRecord(second, QStringLiteral("定时二"), 3, at(10, 2));
        ASSERT_TRUE(runTimers(at(10, 0), at(10, 1)));
        // A pending row, so the tick of 10:01 asks its announcement after the timed row.
        const qint64 pendingId = addRecord(pending, QStringLiteral("待发"), 0, at(9, 0));
        const QString collaborator = QString::fromLatin1(c.collaborator);
        script[collaborator] = c.script;

        ASSERT_TRUE(runTimers(at(10, 1), at(10, 2)));
        // The boxes answer themselves from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.openBoxes().isEmpty() && settle(); }, 5000));
        EXPECT_TRUE(script[collaborator].isEmpty()) << "the step ran";
        EXPECT_FALSE(main->tickRunning(Tick::TSend));
        EXPECT_EQ(sendsTo(first), 1);
        EXPECT_EQ(field(firstId, QStringLiteral("State")).toInt(), 1) << "what the service took is saved";
        EXPECT_EQ(sendsTo(pending), 0);
        EXPECT_TRUE(errorLog().contains(QStringLiteral("KWT-frmMain-tmrTSend_Timer:7 ")));

        // The next falls run: the later row and the pending one go, nothing goes twice.
        ASSERT_TRUE(runTimers(at(10, 2), at(10, 4)));
        EXPECT_EQ(sendsTo(first), 1);
        EXPECT_EQ(sendsTo(second), 1);
        EXPECT_EQ(field(secondId, QStringLiteral("State")).toInt(), 1);
        EXPECT_EQ(sendsTo(pending), 1);
        EXPECT_EQ(field(pendingId, QStringLiteral("State")).toInt(), 1);
        EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
    }
}

TEST_F(TimersBesideEachOtherTest, AHeartbeatStepThatThrowsEndsTheTickAndTheNextFallRuns) {
    // The heartbeat's own steps, each from the event loop: its start (the request going out)
    // and its answer (the state shown).
    for (const bool inAnswer : {false, true}) {
        SCOPED_TRACE(inAnswer ? "the answer" : "the start");
        QFile::remove(ErrorLogPath(QDate::currentDate()));
        makeMain();
        bool thrown = false;
        const auto throwOnce = [&] {
            if (thrown) return;
            thrown = true;
            throw std::bad_alloc();
        };
        service.heartBeatCode = inAnswer ? 9000 : 0;
        if (inAnswer)
            QObject::connect(main, &MainController::stateTextChanged, main, throwOnce);
        else
            service.duringHeartBeat = throwOnce;
        const int beats = service.heartBeats;
        QTimer::singleShot(0, main, [&] { main->tmrHbTimer(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return thrown && !main->tickRunning(Tick::Hb); }, 2000));
        EXPECT_TRUE(errorLog().contains(QStringLiteral("KWT-frmMain-tmrHb_Timer:7 ")));

        QTimer::singleShot(0, main, [&] { main->tmrHbTimer(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heartBeats == beats + 2 && main->ticksIdle(); }, 2000));
        service.duringHeartBeat = {};
    }
}

// ---- A user's direct send --------------------------------------------------------------------

TEST_F(TimersBesideEachOtherTest, ATimedRowDueDuringADirectSendGoesAfterItOnce) {
    makeMain(true);
    DirectSendHandlers direct(*window, prompter, clock, *ds);
    window->hooks().ComposeDirectInput = [] {
        DirectSendInput in;
        in.recipients = {{QStringLiteral("13900000009"), QStringLiteral("王经理")}};
        in.text = QStringLiteral("下午三点开会");
        return in;
    };
    const qint64 timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(10, 2));
    ASSERT_TRUE(runTimers(at(10, 0), at(10, 1, 55)));
    // The timer runs (an hour's interval: only the test makes it fall).
    main->tmrTSend().start(3600 * 1000);

    // The send takes from 10:01:55 to 10:03: the timer falls in 10:02 meanwhile, as it does
    // whenever it runs.
    bool fell = false, tickWaits = false;
    QTimer::singleShot(0, window.get(), [&] {
        clock.set(at(10, 2, 10));
        if (main->tmrTSend().isActive()) {
            main->tmrTSendTimer();
            fell = true;
        }
        tickWaits = main->tickQueued(Tick::TSend) && !main->tickRunning(Tick::TSend);
        clock.set(at(10, 3));
    });
    EXPECT_EQ(direct.xpSend_Click().outcome, DirectSend::Outcome::Sent);
    EXPECT_TRUE(fell);
    EXPECT_TRUE(tickWaits) << "the send tick waits for the direct send";
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 0);
    EXPECT_EQ(requestTexts(QStringLiteral("SendLongMessSMS")).size(), 1);

    // Once the send has ended the tick runs, the row goes, and only once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->ticksIdle(); }, 5000));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 1);
    ASSERT_TRUE(runTimers(at(10, 3), at(10, 5)));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 1);
    EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
    EXPECT_TRUE(field(timed, QStringLiteral("Num")).isNull());
    EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
}

// The compose page's send, a resend and the quota window hold the tick the same way, through
// one hold: while held, the timer falls and the row's minute is recorded; let go, the row goes
// once. The hold goes with its object, and letting go alone leaves a stopped timer stopped.
TEST_F(TimersBesideEachOtherTest, AHeldSendTickSendsTheRowDueMeanwhileOnceItIsLetGo) {
    enum class LetGo { SwitchOn, Release, Destroy };
    for (const LetGo letGo : {LetGo::SwitchOn, LetGo::Release, LetGo::Destroy}) {
        SCOPED_TRACE(int(letGo));
        makeMain(true);
        const QString number = QStringLiteral("1380000001%1").arg(int(letGo));
        const qint64 timed = addRecord(number, QStringLiteral("定时"), 3, at(10, 2));
        ASSERT_TRUE(runTimers(at(10, 0), at(10, 1, 55)));
        main->tmrTSend().start(3600 * 1000);
        auto hold = std::make_unique<SendTickHold>(*main);
        hold->set(false);
        hold->set(false);  // held once however often asked
        clock.set(at(10, 2, 10));
        main->tmrTSendTimer();
        EXPECT_TRUE(main->tickQueued(Tick::TSend) && !main->tickRunning(Tick::TSend));
        clock.set(at(10, 3));
        if (letGo == LetGo::Release) main->tmrTSend().stop();
        switch (letGo) {
            case LetGo::SwitchOn:
                hold->set(true);
                break;
            case LetGo::Release:
                hold->release();
                break;
            case LetGo::Destroy:
                hold.reset();
                break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->ticksIdle(); }, 5000));
        EXPECT_EQ(sendsTo(number), 1);
        EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
        EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
        EXPECT_EQ(main->tmrTSend().isActive(), letGo != LetGo::Release);
        hold.reset();
    }
}

// ---- The wall clock set back while a tick waits -------------------------------------------------

TEST_F(TimersBesideEachOtherTest, AClockSetBackDuringAHeldBoxSendsTheRowOfARepeatedMinuteOnce) {
    stockAnswer(10);
    const qint64 early = addRecord(QStringLiteral("13800000001"), QStringLiteral("定时一"), 3, at(9, 58));
    ASSERT_TRUE(runTimers(at(9, 57), at(9, 59, 50)));
    ASSERT_EQ(sendsTo(QStringLiteral("13800000001")), 1);
    // The tick of 10:00 holds its announcement open.
    prompter.holdBoxes(true);
    addRecord(QStringLiteral("13800000003"), QStringLiteral("待发"), 0, at(9, 0));
    ASSERT_TRUE(runTimers(at(9, 59, 50), at(10, 0, 30)));
    ASSERT_EQ(prompter.openBoxes(), QStringList{kAnnounce});

    // The wall clock is set back a minute and a half; 09:58 and 09:59 come round again, and
    // the timer falls in both. A row for 09:59 is made meanwhile.
    const qint64 later = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时二"), 3, at(9, 59));
    ASSERT_TRUE(runTimers(at(9, 58, 30), at(9, 59, 40)));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 0);

    prompter.holdBoxes(false);
    ASSERT_TRUE(prompter.answerBox());
    ASSERT_TRUE(runTimers(at(9, 59, 40), at(10, 2)));
    EXPECT_EQ(sendsTo(QStringLiteral("13800000002")), 1);
    EXPECT_EQ(field(later, QStringLiteral("State")).toInt(), 1);
    EXPECT_TRUE(field(later, QStringLiteral("Num")).isNull());
    EXPECT_EQ(sendsTo(QStringLiteral("13800000001")), 1);
    EXPECT_EQ(field(early, QStringLiteral("State")).toInt(), 1);
    EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
}

}  // namespace
}  // namespace tavo
