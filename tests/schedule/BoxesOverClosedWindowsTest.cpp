// A tick's box, a box that waits, the reminder pop-up and the greeting's question open over
// whatever window is in front, and the program closes that window meanwhile (the batch window when
// its batch ends, the progress window when its work ends, the re-login window once logged in, a
// box beneath), while the main window stays shown, is minimised, goes into the tray or comes back
// from it: once the main window is back each is shown, not minimised, in front of it, stacked in
// the order it came, the newest taking the input, is answered, and its tick goes on. The real
// send, reminder and birthday ticks over a real store and the service emulator, the real
// progress window and re-login window.

#include "client/common/Session.h"
#include "client/schedule/BtController.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/TSendController.h"
#include "client/schedule/frmWarn.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ServiceStoreFixture.h"
#include "tests/support/ShownWindows.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace tavo {
namespace {

const QString kAnnounce = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
const QString kQuestion = QStringLiteral("短信内容超长，将拆分为3条进行发送，您确定要发送吗？");
const QString kWaiting = QStringLiteral("请先选择要导入的文件");
const QString kBirthdayNumber = QStringLiteral("13800000009");
using Tick = MainController::Tick;

QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

// Where the main window is while the window beneath goes: shown all along; minimised to the task
// bar and restored; going into the tray with the windows open and brought back; in the tray before
// any opened and brought back; in the tray and back before the window beneath goes.
enum class MainState { Shown, Minimised, GoingIntoTray, InTray, RestoredFromTray };
// The window the program closes by code, in front when the ticks open their windows.
enum class Beneath { BatchWindow, ProgressWindow, ReLoginWindow, Box };
// What opens first over it; the other three follow, each over the one before.
enum class First { TickBox, WaitingBox, PopUp, Question };

struct Row {
    MainState state;
    Beneath beneath;
    First first;
};

std::string rowName(const testing::TestParamInfo<Row>& info) {
    static const char* const state[] = {"Shown", "Minimised", "GoingIntoTray", "InTray", "RestoredFromTray"};
    static const char* const beneath[] = {"BatchWindow", "ProgressWindow", "ReLoginWindow", "Box"};
    static const char* const first[] = {"TickBox", "WaitingBox", "PopUp", "Question"};
    return std::string(state[int(info.param.state)]) + "_" + beneath[int(info.param.beneath)] + "_" +
           first[int(info.param.first)] + "First";
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (int s = 0; s < 5; ++s)
        for (int b = 0; b < 4; ++b)
            for (int f = 0; f < 4; ++f) rows.push_back(Row{MainState(s), Beneath(b), First(f)});
    return rows;
}

class BoxesOverClosedWindowsTest : public test::ServiceStoreFixture, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        login();
        if (HasFatalFailure()) return;
        frame.setGeometry(20, 20, 700, 520);
        frameButton = new QPushButton(QStringLiteral("发送"), &frame);
        frame.setCentralWidget(frameButton);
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
                                  [] { return false; },
                                  [this](const QDateTime& minute) { return main->sendTimerFellIn(minute); }});
        plan = std::make_unique<PlanTimerController>(
            PlanTimerController::Deps{*ds,
                                      clock,
                                      nullptr,
                                      [this](const RecordsetPtr& due, std::function<void()> closed) {
                                          frmWarn::MeShow(&frame, due, clock.now(), std::move(closed));
                                      },
                                      {},
                                      [this] { return main->planTickTime(); },
                                      [] { return false; }});
        settings = std::make_unique<SettingsStore>(home.file(QStringLiteral("TavoSMS.ini")));
        bt = std::make_unique<BtController>(
            BtController::Deps{boxes, clock, *ds, *settings, &fetcher, [] { return true; }, [] { return false; }});
        gBtdAuto = true;
        gBtdSend = QStringLiteral("08:30");
        gInTil = 0;
        gSignature.clear();
        gRevSpace = 1;

        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.service = &service;
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        env.storeHeld = [] { return false; };
        hooks.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        hooks.tmrPlanTimer = [this] { plan->tmrPlan_Timer(); };
        hooks.tmrBtTimer = [this](const PageHooks::TickEnd& ended) {
            return bt->tmrBt_Timer([ended](const BtController::TickReport&) { ended(true); });
        };
        main = std::make_unique<MainController>(std::move(env));
    }
    void TearDown() override {
        test::closeShownDialogs();
        if (frmPbar::isLoaded()) frmPbar::unload();
        main.reset();
        bt.reset();
        plan.reset();
        tsend.reset();
        ServiceStoreFixture::TearDown();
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
    void addTask(const QDateTime& when, const QString& content) {
        RecordsetPtr rs = ds->GetRs(QStringLiteral("TaskPlan"));
        rs->addNew();
        rs->setValue(u"PlanDate", when);
        rs->setValue(u"Content", content);
        ASSERT_TRUE(ds->DatSave(QStringLiteral("TaskPlan"), rs));
    }
    int sendsTo(const QString& number) {
        int n = 0;
        for (const QString& text : requestTexts(QStringLiteral("SendSMS")))
            if (text.contains(QStringLiteral("&Phone=") + number + QLatin1Char('&'))) ++n;
        return n;
    }
    // Opens the window beneath, in front of the main window; closes it as the program does.
    QWidget* openBeneath(Beneath kind) {
        switch (kind) {
            case Beneath::BatchWindow: {
                // As the batch link makes its window: frameless, a child of the window it was
                // sent from, modal while its batch runs, deleted when it ends.
                auto* batch = new QDialog(&frame, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
                batch->setFixedSize(379, 87);
                batch->setWindowModality(Qt::ApplicationModal);
                batch->show();
                return batch;
            }
            case Beneath::ProgressWindow: {
                frmPbar* bar = frmPbar::instance();
                bar->setText(QStringLiteral("正在导入数据，请稍候..."));
                bar->show();
                bar->activateWindow();
                return bar;
            }
            case Beneath::ReLoginWindow: {
                auto* login = new frmLogin(true, &frame);
                login->setWindowModality(Qt::ApplicationModal);
                login->show();
                return login;
            }
            case Beneath::Box:
                boxes.openWarn(QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看"), nullptr, {});
                return QApplication::activeModalWidget();
        }
        return nullptr;
    }
    void closeBeneath(Beneath kind, QWidget* w) {
        switch (kind) {
            case Beneath::BatchWindow:
                static_cast<QDialog*>(w)->done(QDialog::Accepted);
                delete w;
                break;
            case Beneath::ProgressWindow:
                frmPbar::unload();
                break;
            case Beneath::ReLoginWindow:
                static_cast<QDialog*>(w)->done(QDialog::Accepted);
                delete w;
                break;
            case Beneath::Box:
                // Blocked by the ones stacked on it, it is closed by the program.
                static_cast<QMessageBox*>(w)->done(0);
                break;
        }
    }

    // The main window goes to the task bar, or into the tray (minimised, then hidden, as the main
    // window does where there is a tray); the window manager minimises the windows stacked on it
    // with it.
    void minimiseMain(bool intoTray) {
        frame.showMinimized();
        for (const QPointer<QWidget>& w : opened)
            if (w && w->isVisible()) w->showMinimized();
        if (intoTray) frame.hide();
        QTest::qWait(20);
    }
    // The main window comes back as the tray's click or the task bar brings it.
    void restoreMain(bool fromTray) {
        frame.showNormal();
        if (fromTray) frame.raise();
        frame.activateWindow();
    }

    // Runs the tick whose window this is; returns that window once it is shown. A box that waits
    // is not opened here (see openFrom).
    QWidget* open(First which) {
        switch (which) {
            case First::WaitingBox:
                return nullptr;
            case First::TickBox:
                main->tmrTSendTimer();
                return QTest::qWaitFor([] { return test::shownBox(kAnnounce) != nullptr; }, 10000)
                           ? test::shownBox(kAnnounce)
                           : nullptr;
            case First::PopUp:
                main->tmrPlanTimer();
                return QTest::qWaitFor([] { return test::shownWindow<frmWarn>() != nullptr; }, 10000)
                           ? test::shownWindow<frmWarn>()
                           : nullptr;
            case First::Question:
                main->tmrBtTimer();
                return QTest::qWaitFor([] { return test::shownBox(kQuestion) != nullptr; }, 10000)
                           ? test::shownBox(kQuestion)
                           : nullptr;
        }
        return nullptr;
    }
    // Answers it as the user does; its tick goes on to its end.
    void answer(First which, QWidget* w) {
        switch (which) {
            case First::TickBox: {
                // Deleted once answered: a later box may take its address.
                const QPointer<QWidget> announce(w);
                ASSERT_TRUE(test::clickReaches(test::okOf(static_cast<QMessageBox*>(w)))) << test::describeShown();
                // Its later boxes (the send's result) are answered as they come; the other
                // ticks' stay open.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        for (QWidget* t : QApplication::topLevelWidgets())
                            if (auto* b = qobject_cast<QMessageBox*>(t);
                                b && b->isVisible() && b != announce && b->text() != kQuestion && b->text() != kWaiting)
                                test::okOf(b)->click();
                        return !main->tickRunning(Tick::TSend);
                    },
                    20000));
                EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1) << "the pending row was not sent";
                break;
            }
            case First::PopUp:
                ASSERT_TRUE(test::clickReaches(static_cast<frmWarn*>(w)->xbOk)) << test::describeShown();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !plan->showing() && !main->tickRunning(Tick::Plan); }, 10000));
                break;
            case First::WaitingBox:
                // Its loop ends once the caller has unwound to it.
                ASSERT_TRUE(test::clickReaches(test::okOf(static_cast<QMessageBox*>(w)))) << test::describeShown();
                EXPECT_FALSE(w->isVisible());
                break;
            case First::Question:
                ASSERT_TRUE(test::clickReaches(test::okOf(static_cast<QMessageBox*>(w)))) << test::describeShown();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !main->tickRunning(Tick::Bt); }, 20000));
                EXPECT_EQ(sendsTo(kBirthdayNumber), 3) << "the greeting did not go out";
                break;
        }
    }

    QMainWindow frame;
    QPushButton* frameButton = nullptr;
    QtPrompter boxes;  // as the program's: no window of its own, the one in front
    test::FakeService service;
    PageHooks hooks;
    std::unique_ptr<TSendController> tsend;
    std::unique_ptr<PlanTimerController> plan;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<BtController> bt;
    std::unique_ptr<MainController> main;
    qint64 pending = 0;
    QList<QPointer<QWidget>> opened;
};

TEST_P(BoxesOverClosedWindowsTest, EachComesBackInFrontInItsOrderIsAnsweredAndItsTickGoesOn) {
    const Row row = GetParam();
    stockAnswer(10);
    QString longGreeting;
    for (int i = 0; i < 128; ++i) longGreeting += QChar(u'甲' + i % 20);
    gBtdContent = longGreeting;  // three parts: the greeting asks first
    addTask(at(10, 0), QStringLiteral("开会"));
    pending = addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(9, 0));
    addBirthday(kBirthdayNumber, QDate(1985, 7, 9));
    clock.set(at(10, 0, 5));
    const test::ShowOrder order;

    if (row.state == MainState::InTray) minimiseMain(true);
    QPointer<QWidget> beneath = openBeneath(row.beneath);
    ASSERT_TRUE(beneath);
    ASSERT_TRUE(QTest::qWaitForWindowActive(beneath));
    // Each window over the one before it, the first over the window beneath.
    QList<First> kinds;
    for (int i = 0; i < 4; ++i) kinds << First((int(row.first) + i) % 4);
    std::optional<MsgAnswer> waited;

    // Once all are open: the main window goes and comes back around the window beneath going.
    const auto beneathGoes = [&] {
        switch (row.state) {
            case MainState::Shown:
                closeBeneath(row.beneath, beneath);
                break;
            case MainState::Minimised:
                minimiseMain(false);
                closeBeneath(row.beneath, beneath);
                QTest::qWait(20);
                restoreMain(false);
                break;
            case MainState::GoingIntoTray:
                minimiseMain(true);
                closeBeneath(row.beneath, beneath);
                QTest::qWait(20);
                restoreMain(true);
                break;
            case MainState::InTray:
                closeBeneath(row.beneath, beneath);
                QTest::qWait(20);
                restoreMain(true);
                break;
            case MainState::RestoredFromTray:
                minimiseMain(true);
                restoreMain(true);
                QTest::qWait(20);
                closeBeneath(row.beneath, beneath);
                break;
        }
        QTest::qWait(50);
        ASSERT_FALSE(beneath && beneath->isVisible()) << "the window beneath did not close";
        ASSERT_TRUE(frame.isVisible());
        ASSERT_FALSE(frame.isMinimized());
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(opened[i]) << i << " gone with the window beneath";
        // The window system gives the newest the keyboard.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == opened[3]->windowHandle(); }, 2000))
            << "the newest does not take the input";
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(opened[i]->isVisible());
            EXPECT_FALSE(opened[i]->isMinimized());
            EXPECT_EQ(opened[i]->parentWidget(), &frame);
            // In front of the main window as the window system is told: its transient parent is
            // the window it now stands on, shown, and it was put in front after that window last
            // was (shown anew, or raised as it came back).
            QWidget* under = i == 0 ? static_cast<QWidget*>(&frame) : opened[i - 1].data();
            EXPECT_EQ(StackBase(opened[i]), under);
            ASSERT_NE(opened[i]->windowHandle(), nullptr);
            EXPECT_EQ(opened[i]->windowHandle()->transientParent(), under->windowHandle());
            EXPECT_TRUE(under->isVisible());
            EXPECT_GT(order.lastInFront(opened[i]), order.lastInFront(under)) << "not in front of the one beneath";
        }
        EXPECT_EQ(QGuiApplication::modalWindow(), opened[3]->windowHandle()) << "the newest is not answered first";
        for (int i = 0; i < 3; ++i) {
            if (auto* box = qobject_cast<QMessageBox*>(opened[i].data())) {
                EXPECT_FALSE(test::clickReaches(test::okOf(box))) << i << " answerable before the newest";
            }
        }
        EXPECT_FALSE(test::clickReaches(frameButton)) << "the main window is held while they are open";
        // A box that comes now stacks on the newest.
        const QList<QMessageBox*> before = test::shownWindows<QMessageBox>();
        boxes.openMessage(QStringLiteral("第5个"), kProgramTitle, MsgIcon::Information, MsgButtons::Ok, &frame, {});
        QPointer<QMessageBox> fifth;
        for (QMessageBox* b : test::shownWindows<QMessageBox>())
            if (!before.contains(b)) fifth = b;
        ASSERT_TRUE(fifth);
        EXPECT_EQ(StackBase(fifth), opened[3].data());
        fifth->done(0);
        QTest::qWait(10);

        // Each is answered by the user, the newest first, and its tick goes on.
        for (int i = 3; i >= 0; --i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(opened[i]);
            answer(kinds[i], opened[i]);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(test::clickReaches(frameButton)) << test::describeShown();
    };

    // Opens the windows from the i-th on; a box that waits runs its own loop, in which the rest
    // of the run goes on.
    std::function<void(int)> openFrom = [&](int i) {
        if (i == kinds.size()) {
            beneathGoes();
            return;
        }
        const auto opens = [&, i](QWidget* w) {
            opened << w;
            ASSERT_TRUE(opened.last()) << "did not open";
            ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.last()));
            EXPECT_EQ(StackBase(opened.last()), i == 0 ? beneath.data() : opened[i - 1].data());
            openFrom(i + 1);
        };
        if (kinds[i] != First::WaitingBox) {
            opens(open(kinds[i]));
            return;
        }
        // Asked by the code of the window in front, for that window.
        QtPrompter asking(i == 0 ? beneath.data() : opened[i - 1].data());
        QTimer::singleShot(0, [&, opens] {
            opens(test::shownBox(kWaiting));
            // A failure on the way leaves this loop (and the rest) to end.
            if (HasFatalFailure()) test::closeShownDialogs();
        });
        waited = asking.message(kWaiting, kProgramTitle, MsgIcon::Information);
    };
    openFrom(0);
    if (HasFatalFailure()) return;
    EXPECT_EQ(waited, MsgAnswer::Ok) << "the box that waits did not return its answer";

    // Later, the next reminder still comes.
    addTask(at(10, 3), QStringLiteral("复诊"));
    clock.set(at(10, 3, 5));
    main->tmrPlanTimer();
    ASSERT_TRUE(QTest::qWaitFor([] { return test::shownWindow<frmWarn>() != nullptr; }, 10000)) << "no later reminder";
    ASSERT_TRUE(test::clickReaches(test::shownWindow<frmWarn>()->xbOk)) << test::describeShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plan->showing() && !main->tickRunning(Tick::Plan); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(EachMainWindowStateAndWindowTheProgramCloses, BoxesOverClosedWindowsTest,
                         testing::ValuesIn(allRows()), rowName);

// The pop-up is a fixed tool window, and the window manager is told it has a title and a close
// button and no minimise or maximise button.
TEST(ReminderFrame, ThePopUpHasNoMinimiseOrMaximiseButton) {
    QMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<frmWarn> warn = frmWarn::MeShow(&window, RecordsetPtr(), at(10, 0, 10), {});
    ASSERT_TRUE(warn);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(warn));
    for (const Qt::WindowFlags flags : {warn->windowFlags(), warn->windowHandle()->flags()}) {
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "the toolkit adds its own buttons";
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    }
    EXPECT_EQ(warn->minimumSize(), warn->maximumSize());
    warn->done(0);
}

}  // namespace
}  // namespace tavo
