// The timed list's tab as a user sees it: the columns, the rows in mixed states, the buttons
// below; a picture of it is written beside the build for looking at.

#include "client/common/Session.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/schedule/SendListPage.h"
#include "client/schedule/SendListsController.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/InputHold.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "client/widgets/SetupListColumns.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace tavo {
namespace {

class SendListPageTest : public test::ServiceStoreFixture {};

TEST_F(SendListPageTest, TimedListWithMixedStates) {
    ListModel pending, timed;
    SetupListColumns([&](const QString& name) -> ListModel* {
        if (name == QLatin1String("lvwTSendLst")) return &timed;
        if (name == QLatin1String("lvwSendLst")) return &pending;
        return nullptr;
    });
    SendListsController lists(SendListsController::Deps{prompter, *ds, pending, timed, {}});
    auto* view = new ListView;
    view->setListModel(&timed);
    SendListPage page(
        view, QStringLiteral("xpTCSend"), QStringLiteral("xpTCls"), [&] { lists.xpTCSend_Click(); },
        [&] { lists.xpTCls_Click(); });
    page.resize(900, 320);

    const QDateTime base(QDate(2026, 7, 9), QTime(14, 20));
    addRecord(QStringLiteral("13800000001"), QStringLiteral("周五下午三点开会，请准时参加"), 3, base);
    addRecord(QStringLiteral("13800000002"), QStringLiteral("本月水费已出账"), 4, base.addSecs(3600));
    addRecord(QStringLiteral("13800000003"), QStringLiteral("快递已到前台"), 5, base.addSecs(-3600));
    addRecord(QStringLiteral("13800000004"), QStringLiteral("会议改期"), 3, base.addSecs(-7200), 9000);
    lists.LoadTimedList();
    page.show();

    ASSERT_EQ(timed.count(), 4);
    EXPECT_EQ(timed.headerData(0, Qt::Horizontal).toString(), QStringLiteral("定时状态"));
    EXPECT_EQ(timed.data(timed.index(2, 1)).toString(), QStringLiteral("26-07-09 14:20"));
    EXPECT_EQ(timed.item(0).text, QStringLiteral("已过期"));
    EXPECT_EQ(page.cancelButton()->objectName(), QStringLiteral("xpTCSend"));
    EXPECT_EQ(page.clearButton()->text(), QStringLiteral("清空列表"));

    const QString shot =
        QDir(qEnvironmentVariable("TAVO_BINARY_DIR", QDir::tempPath())).filePath(QStringLiteral("timed-list.png"));
    EXPECT_TRUE(page.grab().save(shot));

    // The buttons reach the commands.
    prompter.pushAnswer(MsgAnswer::Cancel);
    page.clearButton()->click();
    EXPECT_EQ(prompter.texts(),
              QStringList{QStringLiteral("您确定要清空定时列表吗？（已有的定时短信还是会按时发送。）")});
    EXPECT_EQ(timed.count(), 4);
}

// A direct send turns the event loop as it queues its messages: the window takes no input
// then, even once enabled by a timer's tick, and a second send started there by code is
// dropped, so each number is queued once.
TEST_F(SendListPageTest, ADirectSendQueuesEachNumberOnceWhateverIsPressedMeanwhile) {
    ResetSession();
    gOffline = true;
    // The window's own boxes answer themselves.
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    {
        frmMain window(env);
        installSchedulePages(window);
        window.hooks().ComposeDirectInput = [] {
            DirectSendInput in;
            for (int i = 0; i < 400; ++i)
                in.recipients.append({QString::number(13800000000LL + i), QStringLiteral("名%1").arg(i)});
            in.text = QStringLiteral("明天上午九点开会");
            return in;
        };
        auto* send = window.findChild<QPushButton*>(QStringLiteral("xpSend"));
        ASSERT_NE(send, nullptr);
        window.show();
        int turns = 0;
        QString inside;
        QTimer::singleShot(0, &window, [&] {
            ++turns;
            inside = QStringLiteral("enabled=%1 holds=%2").arg(window.isEnabled()).arg(InputHolds(&window));
            window.setEnabled(true);
            QTest::mouseClick(send, Qt::LeftButton);
            send->click();
        });
        send->click();
        EXPECT_EQ(turns, 1);
        EXPECT_EQ(inside, QStringLiteral("enabled=0 holds=1"));
        EXPECT_EQ(count(QStringLiteral("State=0")), 400);
        EXPECT_EQ(count(QStringLiteral("State=0 AND RevCode='13800000007'")), 1);
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(InputHolds(&window), 0);
        window.controller().stopTimers();
    }
    qunsetenv("TAVOSMS_AUTOANSWER");
    ResetSession();
}

}  // namespace
}  // namespace tavo
