// The compose page inside the real main window: the window's load and its task-panel item
// reach the page through the hooks, and the page switches the window's timer.
#include "client/common/Session.h"
#include "client/send/ComposeController.h"
#include "client/send/ComposePage.h"
#include "client/send/InstallComposePage.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// The main window's environment for a session that is not online.
MainEnvironment offlineEnvironment(IPrompter& prompter, const IClock& clock) {
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    return env;
}

// Only the prompter, the clock and isOnline are set; the rest of MainEnvironment keeps its
// defaults, and isOnline always answers false, so every test here runs without an online login.
TEST(ComposePageInMainWindow, LoadItemClickAndRefusal) {
    test::TempHome home;
    const QString trace = home.file(QStringLiteral("trace.txt"));
    // The trace file is read at the end of the test to find the refusal text, so the variable must
    // be set before the window exists; both variables are unset at the end so later tests don't
    // see them.
    qputenv("TAVOSMS_MSGTRACE", trace.toUtf8());
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    // The session is reset before the signature is set, so the reset does not wipe it; it is reset
    // again after the scope so no state reaches the next test.
    ResetSession();
    gSignature = QStringLiteral("签名");

    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 25)));
    const MainEnvironment env = offlineEnvironment(prompter, clock);
    {
        // The window lives in its own block so it is destroyed before the session is reset and the
        // variables are unset.
        frmMain window(env);
        // The page has to be installed before the window's load and before pageWidget is looked
        // up; otherwise the cast gives nullptr and the test stops.
        installComposePage(window);
        auto* page = qobject_cast<ComposePage*>(window.pageWidget(MainController::kComposePage));
        ASSERT_NE(page, nullptr);
        window.load();

        // Nothing is typed yet, so the body length is 0 against the limit of 300.
        EXPECT_EQ(page->lblTil13->text(), QStringLiteral("(内容限长300；短消息正文长度0字)"));
        EXPECT_EQ(page->dtpSend->date(), QDate(2026, 3, 10));
        EXPECT_FALSE(page->xpSendView->isEnabled()) << "no preview without an online login";
        // The directory picker is on the page but hidden, so the frame never loads it.
        auto* tvwML = page->findChild<QTreeWidget*>(QStringLiteral("tvwML"));
        ASSERT_NE(tvwML, nullptr);
        EXPECT_FALSE(tvwML->isVisible());
        EXPECT_FALSE(window.hooks().RecipientPickerVisible());
        EXPECT_EQ(tvwML->topLevelItemCount(), 0);

        page->txtTCt->setPlainText(QStringLiteral("abc"));
        window.controller().taskItemClick(MainController::kItemCompose);
        // The count of 7 is 4 more than the 3 characters typed, the same 4 by which the limit
        // drops from 300 to 296.
        EXPECT_EQ(page->lblTil13->text(), QStringLiteral("(内容限长300；短消息正文长度7字)"));
        EXPECT_EQ(page->controller().maxLength(), 296);
        // The clock stands at 14:25, so the send time is the next whole hour, 15:00.
        EXPECT_EQ(page->dtpSendT->time(), QTime(15, 0));
        EXPECT_EQ(page->dtpSend->minimumDate(), QDate(2026, 3, 10));

        // The timer is stopped first so that finding it active afterwards proves the refused send
        // started it.
        window.controller().tmrTSend().stop();
        page->xpTSend->click();
        EXPECT_TRUE(window.controller().tmrTSend().isActive()) << "the refusal switches the timed lists on";
        EXPECT_TRUE(test::readText(trace).contains(QStringLiteral("当前没有登录，不能发送短消息")));
        // The timers are stopped while the window still exists, before it is destroyed.
        window.controller().stopTimers();
    }
    ResetSession();
    qunsetenv("TAVOSMS_MSGTRACE");
    qunsetenv("TAVOSMS_AUTOANSWER");
}

TEST(ComposePageInMainWindow, TheSendTimeIsTheNextWholeHourFromTheStart) {
    test::TempHome home;
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    // The second case crosses midnight: 23:17 gives 00:00 on the next day, so both the date and
    // the time move.
    const struct {
        QDateTime now;
        QDate date;
        QTime time;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(10, 17)), QDate(2026, 3, 10), QTime(11, 0)},
        {QDateTime(QDate(2026, 3, 10), QTime(23, 17)), QDate(2026, 3, 11), QTime(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        // Each pass builds a new window, so the session is reset each time and no state from the
        // earlier case carries over.
        ResetSession();
        ScriptedPrompter prompter;
        FixedClock clock(c.now);
        const MainEnvironment env = offlineEnvironment(prompter, clock);
        frmMain window(env);
        installComposePage(window);
        auto* page = qobject_cast<ComposePage*>(window.pageWidget(MainController::kComposePage));
        ASSERT_NE(page, nullptr);
        window.load();  // right after the login, before any task item is clicked
        EXPECT_EQ(page->dtpSend->date(), c.date);
        EXPECT_EQ(page->dtpSendT->time(), c.time);
        EXPECT_EQ(page->controller().sendDate(), c.date);
        EXPECT_EQ(page->controller().sendTime(), c.time);
        // The task item keeps it so.
        window.controller().taskItemClick(MainController::kItemCompose);
        EXPECT_EQ(page->dtpSend->date(), c.date);
        EXPECT_EQ(page->dtpSendT->time(), c.time);
        // The window is destroyed at the end of each pass, so its timers are stopped first.
        window.controller().stopTimers();
    }
    ResetSession();
    qunsetenv("TAVOSMS_AUTOANSWER");
}

TEST(ComposePageInMainWindow, TheSendWindowOwnsTheNumberImportWindowItOpens) {
    test::TempHome home;
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    ResetSession();
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 25)));
    const MainEnvironment env = offlineEnvironment(prompter, clock);
    {
        frmMain window(env);
        installComposePage(window);
        window.setGeometry(20, 20, 760, 560);
        window.show();
        window.hooks().ShowSendWindow(SendWindowRequest{});
        QWidget* sendWindow = nullptr;
        // The send window is looked up among the top-level widgets by its object name, because it
        // is not a child of the main window.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmSend") && top->isVisible()) sendWindow = top;
        ASSERT_NE(sendWindow, nullptr);
        auto* load = sendWindow->findChild<QPushButton*>(QStringLiteral("xpTInRev"));
        ASSERT_NE(load, nullptr);

        // "加载": the import window is the send window's, and stays usable while the main
        // window is disabled and enabled again by its timers.
        QString import;
        QWidget* importOwner = nullptr;
        bool usable = false;
        // The zero-delay callback runs inside the modal loop that the click opens, so
        // activeModalWidget is the import window; if no modal window is open it returns early and
        // the checks below fail.
        QTimer::singleShot(0, [&] {
            QWidget* importWindow = QApplication::activeModalWidget();
            if (!importWindow) return;
            import = importWindow->objectName();
            importOwner = importWindow->parentWidget();
            window.setEnabled(false);
            QCoreApplication::processEvents();
            // The main window is disabled and the events are processed first; the import window
            // only stays enabled if it does not hang under the main window.
            usable = importWindow->isEnabled();
            window.setEnabled(true);
            // Closing the import window ends its modal loop, so the click returns and the checks
            // can run.
            importWindow->close();
        });
        load->click();
        EXPECT_EQ(import, QStringLiteral("FrmAddClNum"));
        EXPECT_EQ(importOwner, sendWindow);
        EXPECT_TRUE(usable);
        EXPECT_TRUE(sendWindow->isEnabled());
        sendWindow->close();
        window.controller().stopTimers();
    }
    ResetSession();
    qunsetenv("TAVOSMS_AUTOANSWER");
}

}  // namespace
}  // namespace tavo
