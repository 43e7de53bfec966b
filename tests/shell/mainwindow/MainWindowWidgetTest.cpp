// The main window as a widget, offscreen: what an offline entry shows, the task panel, the
// bars, the close box and the tray.

#include "client/common/WorkScope.h"
#include "client/shell/mainwindow/CommandBars.h"
#include "client/shell/mainwindow/TaskPanel.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/ShownWindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tavo;
using namespace tavo::test;

namespace {

// The window system's close box cannot be pressed from a test (Qt marks only its own close
// events as the user's), so this window is told when a close stands for the close box.
class CloseBoxWindow : public frmMain {
public:
    using frmMain::frmMain;
    bool closeBox = false;
    // The offscreen platform has no system tray; a test gives the window one.
    std::optional<bool> tray;

protected:
    bool closedByUser(const QCloseEvent*) const override { return closeBox; }
    bool trayAvailable() const override { return tray ? *tray : frmMain::trayAvailable(); }
};

// A main window over fakes; hook calls are recorded in `calls`.
struct WindowRig : MainFakes {
    QStringList calls;
    QList<bool> exits;
    std::unique_ptr<CloseBoxWindow> window;

    WindowRig() {
        ResetSession();
        MainEnvironment env = environment();
        env.isOnline = [] { return true; };
        env.exitApplication = [this](bool keepMain) {
            exits << keepMain;
            gExiting = true;
        };
        window = std::make_unique<CloseBoxWindow>(std::move(env));
        window->hooks().observer = [this](const QString& n) { calls << n; };
    }
    ~WindowRig() {
        window.reset();
        ResetSession();
    }
};

QStringList enabledStates(CommandBars& bars) {
    QStringList out;
    for (int id : {901, 902, 401}) out << QStringLiteral("m%1=%2").arg(id).arg(bars.menuAction(id)->isEnabled());
    for (int id : {101, 140}) out << QStringLiteral("t%1=%2").arg(id).arg(bars.toolAction(id)->isEnabled());
    return out;
}

TEST(frmMain, OfflineEntryShowsOfflineAndDisablesTheAccountCommands) {
    WindowRig rig;
    loginOffline();
    rig.window->load();
    frmMain& w = *rig.window;
    EXPECT_EQ(w.statusPaneText(0), "脱机");
    EXPECT_EQ(w.statusPaneText(1), "");
    EXPECT_EQ(w.statusPaneText(2), "安全模式：普通模式");
    EXPECT_EQ(enabledStates(w.commandBars()), (QStringList{"m901=0", "m902=0", "m401=0", "t101=0", "t140=0"}));
    EXPECT_TRUE(w.commandBars().menuAction(100)->isEnabled());
    EXPECT_TRUE(w.commandBars().toolAction(142)->isEnabled());
    EXPECT_TRUE(w.controller().tmrPlan().isActive());
    EXPECT_FALSE(w.controller().tmrHb().isActive());
    EXPECT_EQ(w.currentPage(), MainController::kComposePage);
    EXPECT_EQ(w.taskPanel()->currentItem(), MainController::kItemCompose);
    EXPECT_FALSE(w.recordTabs()->isTabVisible(MainController::kReportTab));
    EXPECT_EQ(w.windowTitle(), "Orlo-Quenda");
}

TEST(frmMain, OnlineEntryEnablesTheAccountCommandsAndShowsReportsWhenGranted) {
    WindowRig rig;
    loginOnline();
    gIsReport = 1;
    gEncrypt = true;
    rig.window->load();
    frmMain& w = *rig.window;
    EXPECT_EQ(w.statusPaneText(0), "已登录");
    EXPECT_EQ(w.statusPaneText(2), "安全模式：加密模式");
    EXPECT_EQ(enabledStates(w.commandBars()), (QStringList{"m901=1", "m902=1", "m401=1", "t101=1", "t140=1"}));
    EXPECT_TRUE(w.recordTabs()->isTabVisible(MainController::kReportTab));
}

TEST(frmMain, BarsHoldTheMenusShortcutsAndTheNoticeBox) {
    WindowRig rig;
    frmMain& w = *rig.window;
    CommandBars& bars = w.commandBars();
    EXPECT_EQ(bars.menuAction(100)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(bars.menuAction(104)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(bars.toolAction(142)->text(), "选项");
    EXPECT_EQ(bars.toolAction(142)->toolTip(), "选项");
    EXPECT_EQ(bars.toolAction(142)->data().toInt(), 142);
    // The card page reaches menu 400's items by position and finds 粘贴名片 disabled.
    ASSERT_NE(w.contextMenuItem(400, 7), nullptr);
    EXPECT_EQ(w.contextMenuItem(400, 7)->text(), "粘贴名片(&P)");
    EXPECT_FALSE(w.contextMenuItem(400, 7)->isEnabled());
    EXPECT_EQ(w.contextMenuItem(400, 9)->text(), "短信发送");
    EXPECT_EQ(w.contextMenuItem(400, 10), nullptr);
    EXPECT_EQ(w.contextMenuItem(401, 5)->data().toInt(), 305);
    EXPECT_EQ(w.contextMenu(404)->title(), "发送记录");
    EXPECT_EQ(w.contextMenu(398), nullptr);
    EXPECT_TRUE(w.publicNotice()->isReadOnly());

    // Executing a bar's action runs the handler its caption names.
    bars.toolAction(142)->trigger();
    w.contextMenuItem(401, 4)->trigger();
    w.contextMenuItem(403, 4)->trigger();
    EXPECT_EQ(rig.calls, (QStringList{"mnuOption", "mnuUpCL", "mnuDSm"}));

    rig.prompter.pushAnswer(MsgAnswer::Cancel);
    bars.menuAction(104)->trigger();
    EXPECT_EQ(rig.prompter.texts(), QStringList{"您确定要退出程序吗？"});
    EXPECT_TRUE(rig.exits.isEmpty());
}

TEST(frmMain, TaskPanelItemsSelectTheirPagesAndCallTheirHooks) {
    WindowRig rig;
    loginOffline();
    frmMain& w = *rig.window;
    w.load();
    w.show();
    QListWidget* items = w.taskPanel()->list();
    // Each click also releases what the page left behind held.
    struct Case {
        int row;
        int page;
        QStringList hooks;
    } const cases[] = {
        {1, 0, {"LoadCardPage"}},
        {2, 4, {"chkQefClick", "LoadSendBatches", "ReleaseCardPage", "ursRevInitUser"}},
        {3, 8, {"LoadReminderList", "ClearRecordLists"}},
        {0,
         6,
         {"RecipientPickerVisible", "SetSendMinDate", "SetSendTime", "ComposeSalutation", "ComposeText",
          "ComposeLengthCaption", "SetComposeLengthCaption", "SetComposeMaxLength", "ReleaseReminderList"}},
    };
    for (const Case& c : cases) {
        rig.calls.clear();
        const QRect r = items->visualItemRect(items->item(c.row));
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(w.currentPage(), c.page) << c.row;
        EXPECT_EQ(rig.calls, c.hooks) << c.row;
        EXPECT_EQ(w.taskPanel()->currentItem(), items->item(c.row)->data(Qt::UserRole).toInt());
    }
}

TEST(frmMain, PagesAndRecordTabsTakeTheirWidgets) {
    WindowRig rig;
    loginOffline();
    frmMain& w = *rig.window;
    w.load();
    auto* compose = new QLabel("compose page");
    w.setPageWidget(6, compose);
    EXPECT_EQ(w.pageWidget(6), compose);
    EXPECT_EQ(w.currentPage(), 6);

    // The record lists come with their columns.
    ListModel* sendList = w.listModel("lvwSendLst");
    ASSERT_NE(sendList, nullptr);
    EXPECT_EQ(sendList->columnTotal(), 4);
    EXPECT_EQ(sendList->column(3).text, "短信内容");
    EXPECT_EQ(w.listView("lvwPlan")->header()->sectionSize(2), 6900 / 15);
    for (const char* name : {"lvwMain", "lvwSub", "lvwQef", "lvwSendLst", "lvwTSendLst", "lvwPlan"})
        EXPECT_NE(w.listView(name), nullptr) << name;

    // Choosing record tabs reaches the hooks; replacing a tab's content chooses nothing.
    rig.calls.clear();
    w.recordTabs()->setCurrentIndex(3);
    w.setRecordTabWidget(2, new QLabel("timed"));
    EXPECT_EQ(rig.calls, QStringList{"LoadPendingList"});
    EXPECT_EQ(w.recordTabs()->currentIndex(), 3);
    EXPECT_EQ(w.recordTabs()->tabText(2), "定时记录");
}

TEST(frmMain, CloseBoxCancelKeepsTheWindowAndOkUnloadsIt) {
    WindowRig rig;
    loginOnline();
    frmMain& w = *rig.window;
    w.load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    rig.prompter.pushAnswer(MsgAnswer::Cancel);
    rig.window->closeBox = true;
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(rig.prompter.texts(), QStringList{"您确定要退出系统吗？"});
    EXPECT_TRUE(w.controller().tmrHb().isActive());
    EXPECT_TRUE(rig.exits.isEmpty());

    rig.prompter.pushAnswer(MsgAnswer::Ok);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rig.exits, QList<bool>{true});
}

// Alt+F4 served inside a read's turn: the window stays shown while the read stops and
// unwinds, then closes by itself and the shutdown runs once; one question, no other box.
TEST(frmMain, TheCloseBoxInAReadsTurnClosesOnlyOnceTheReadHasStopped) {
    WindowRig rig;
    loginOnline();
    frmMain& w = *rig.window;
    w.load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    {
        WorkScope read(nullptr);
        QTimer::singleShot(0, &w, [&] {
            rig.prompter.pushAnswer(MsgAnswer::Ok);
            rig.window->closeBox = true;
            w.close();
            rig.window->closeBox = false;  // only that one close came from the close box
        });
        for (int turns = 0; !read.stopRequested() && turns < 100000; ++turns) QCoreApplication::processEvents();
        EXPECT_TRUE(read.stopRequested());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(rig.exits.isEmpty());
    }
    EXPECT_TRUE(w.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rig.exits, QList<bool>{true});
    EXPECT_EQ(rig.prompter.texts(), QStringList{"您确定要退出系统吗？"});
}

// A menu command and a quit in the turns of one directory read: a confirmed quit, by the
// close box or by 退出 waiting before it, drops the command whichever came first, and the
// shutdown runs once; a quit cancelled in its box leaves the command to run once the read has
// unwound.
TEST(frmMain, ACommandGivenInAReadDoesNotRunAfterAQuitConfirmedInIt) {
    enum Step { Backup, Options, CloseBox, Exit };
    struct Case {
        const char* what;
        QList<Step> steps;
        MsgAnswer answer;
        const char* hook;
        QString question;
        QList<bool> exits;
    };
    const QString closeQuestion = QStringLiteral("您确定要退出系统吗？");
    const QString exitQuestion = QStringLiteral("您确定要退出程序吗？");
    const Case cases[] = {
        {"数据备份, then the close box", {Backup, CloseBox}, MsgAnswer::Ok, "mnuBak", closeQuestion, {true}},
        {"选项, then the close box", {Options, CloseBox}, MsgAnswer::Ok, "mnuOption", closeQuestion, {true}},
        {"the close box, then 数据备份", {CloseBox, Backup}, MsgAnswer::Ok, "mnuBak", closeQuestion, {true}},
        {"退出, then 数据备份", {Exit, Backup}, MsgAnswer::Ok, "mnuBak", exitQuestion, {false}},
        {"数据备份, then the close box cancelled", {Backup, CloseBox}, MsgAnswer::Cancel, "mnuBak", closeQuestion, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRig rig;
        loginOnline();
        frmMain& w = *rig.window;
        w.load();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        rig.calls.clear();
        rig.prompter.pushAnswer(c.answer);
        const auto give = [&](Step step) {
            switch (step) {
                case Backup:
                    w.commandBars().menuAction(101)->trigger();
                    break;
                case Options:
                    w.commandBars().menuAction(903)->trigger();
                    break;
                case Exit:
                    w.commandBars().menuAction(104)->trigger();
                    break;
                case CloseBox:
                    rig.window->closeBox = true;
                    w.close();
                    rig.window->closeBox = false;
                    break;
            }
        };
        {
            WorkScope read(nullptr, WorkScope::Store::Held, {}, WorkScope::Kind::View);
            QTimer::singleShot(0, &w, [&] {
                for (const Step step : c.steps) give(step);
            });
            for (int turns = 0; !read.stopRequested() && turns < 100000; ++turns) QCoreApplication::processEvents();
            ASSERT_TRUE(read.stopRequested());
        }
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(rig.prompter.texts(), QStringList{c.question});
        EXPECT_EQ(rig.exits, c.exits);
        EXPECT_EQ(rig.calls.count(c.hook), c.exits.isEmpty() ? 1 : 0);
        // The close box's quit closes the window (this rig's shutdown closes nothing).
        if (c.question == closeQuestion) {
            EXPECT_EQ(w.isVisible(), c.exits.isEmpty());
        }
        EXPECT_FALSE(WorkScope::commandsWaiting());
    }
}

TEST(frmMain, ACloseByCodeAsksNothing) {
    WindowRig rig;
    loginOnline();
    frmMain& w = *rig.window;
    w.load();
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(rig.prompter.texts().isEmpty());
    EXPECT_EQ(rig.exits, QList<bool>{true});
}

TEST(frmMain, MinimisesNormallyWhereThereIsNoTray) {
    WindowRig rig;
    loginOffline();
    frmMain& w = *rig.window;
    w.load();
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.showMinimized();
    QCoreApplication::processEvents();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(w.trayIcon()->isVisible());
        w.RestoreFromTray();
        EXPECT_TRUE(w.isMaximized());
    } else {
        EXPECT_FALSE(w.trayIcon()->isVisible());
        EXPECT_TRUE(w.isMinimized());
    }
}

// A box or the reminder pop-up open on the window goes into the tray with it (the window
// manager minimises it with its owner): the tray brings the window back, and the box above it,
// shown, taking the input, answered first. Never both hidden with the tray refusing.
TEST(frmMain, TheTrayBringsTheWindowBackWithWhatIsOpenOnIt) {
    WindowRig rig;
    loginOffline();
    CloseBoxWindow& w = *rig.window;
    w.tray = true;
    w.load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QtPrompter boxes;  // as the program's: it speaks for the window in front
    QObject context;
    int answers = 0;
    const QString text = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
    boxes.openMessage(text, kProgramTitle, MsgIcon::Information, MsgButtons::Ok, &context,
                      [&answers](MsgAnswer) { ++answers; });
    QPointer<QMessageBox> box = shownBox(text);
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    gWarnShown = true;  // as while the reminder pop-up is open
    const auto warnShown = qScopeGuard([] { gWarnShown = false; });

    w.showMinimized();
    box->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000)) << "not in the tray";
    EXPECT_TRUE(w.trayIcon()->isVisible());
    w.RestoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.trayIcon()->isVisible());
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && !box->isMinimized(); }, 2000))
        << "the box did not come back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 2000))
        << "the box does not take the input";
    EXPECT_EQ(QGuiApplication::modalWindow(), box->windowHandle());
    ASSERT_TRUE(clickReaches(okOf(box)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 2000));
}

// A window that waits (the batch window, a box in its own loop) is modal to the main window,
// not to the program: the title bar's minimise puts the window into the tray as at any other
// time, and the tray brings it back.
TEST(frmMain, TheWindowGoesIntoTheTrayWhateverWaitsOnIt) {
    WindowRig rig;
    loginOffline();
    CloseBoxWindow& w = *rig.window;
    w.tray = true;
    w.load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QDialog batch(&w, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    batch.setAttribute(Qt::WA_ShowModal);  // as exec() makes it
    WaitOnMainWindow(&batch);
    EXPECT_EQ(batch.windowModality(), Qt::WindowModal);
    batch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&batch));
    w.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000)) << "not in the tray";
    EXPECT_TRUE(w.trayIcon()->isVisible());
    w.RestoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    batch.done(0);
}

// A picture of the offline main window for a person to look at: written only when
// TAVO_SCREENSHOT names a file.
TEST(frmMain, Screenshot) {
    const QString file = qEnvironmentVariable("TAVO_SCREENSHOT");
    if (file.isEmpty()) GTEST_SKIP() << "TAVO_SCREENSHOT not set";
    WindowRig rig;
    loginOffline();
    frmMain& w = *rig.window;
    w.load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(file));
    rig.window->taskPanel()->list()->setCurrentRow(2);
    w.controller().taskItemClick(MainController::kItemRecords);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QFileInfo(file).path() + "/" + QFileInfo(file).completeBaseName() + "-records.png"));
}

}  // namespace

TEST(MainWindowRoutines, SwapImageAndClearImage) {
    WindowRig rig;
    frmMain& w = *rig.window;
    QPixmap red(8, 8), blue(4, 4);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    QLabel sourceRed, sourceBlue, a, b;
    sourceRed.setPixmap(red);
    sourceBlue.setPixmap(blue);

    const struct {
        const char* step;
        std::function<void()> act;
        QSize a, b;  // picture sizes afterwards (empty: no picture)
        QLabel* remembered;
    } steps[] = {
        {"into a from red", [&] { w.SwapImage(&a, &sourceRed); }, {8, 8}, {}, &a},
        {"into b from blue: a is cleared", [&] { w.SwapImage(&b, &sourceBlue); }, {}, {4, 4}, &b},
        {"into b again from red", [&] { w.SwapImage(&b, &sourceRed); }, {}, {8, 8}, &b},
        {"clear: the remembered one", [&] { w.ClearImage(); }, {}, {}, &b},
        {"clear again: nothing to clear", [&] { w.ClearImage(); }, {}, {}, &b},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(a.pixmap().size(), s.a.isEmpty() ? QSize(0, 0) : s.a);
        EXPECT_EQ(b.pixmap().size(), s.b.isEmpty() ? QSize(0, 0) : s.b);
        EXPECT_EQ(w.rememberedImage(), s.remembered);
    }
    EXPECT_EQ(sourceRed.pixmap().size(), QSize(8, 8)) << "the source keeps its picture";

    {
        QLabel gone;
        w.SwapImage(&gone, &sourceBlue);
    }
    w.ClearImage();  // the remembered label no longer exists: nothing happens
    EXPECT_EQ(w.rememberedImage(), nullptr);
}
