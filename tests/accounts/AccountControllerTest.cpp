// The account window's logic with a scripted service: opening, the grid, delete, reset, add.
#include "client/accounts/AccountController.h"
#include "client/accounts/AccountGridModel.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "tests/accounts/AccountFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each test starts from a reset session marked online, and a service holding two sub-accounts and
// one administrator-named account. The controller's callbacks read the fixture's online and added
// fields, so tests can change them after building.
class AccountControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        gOnline = true;
        service.accounts = {{QStringLiteral("sub_01"), QStringLiteral("100")},
                            {QStringLiteral("SysAdmin2"), QStringLiteral("800")},
                            {QStringLiteral("sub_07"), QStringLiteral("250")}};
        service.info.userName = QStringLiteral("演示企业");
        service.info.totalAccounts = QStringLiteral("5");
    }
    AccountController make() {
        // A fresh controller on each call; the lambdas capture this, so later changes to online
        // and added are seen by controllers already built.
        return AccountController({prompter, service, grid, [this] { return online; }, [this] { return added; }});
    }

    ScriptedPrompter prompter;
    test::FakeAccountService service;
    AccountGridModel grid;
    bool online = true;
    QString added;
};

TEST_F(AccountControllerTest, AdministratorNamesGetTheirKindAndNoLink) {
    // Every name contains "admin" in some letter case and position; each must show the
    // administrator kind, an empty link column and no link.
    for (const char* name : {"superAdmin", "SysAdmin2", "Admin01", "myADMIN", "admin"}) {
        grid.setAccounts({{QString::fromLatin1(name), QStringLiteral("1")}});
        EXPECT_EQ(grid.data(grid.index(0, 1)).toString(), QStringLiteral("管理员帐户(不能修改)")) << name;
        EXPECT_EQ(grid.data(grid.index(0, 3)).toString(), QString()) << name;
        EXPECT_FALSE(grid.hasLink(0));
    }
    grid.setAccounts({{QStringLiteral("sub_07"), QStringLiteral("250")}});
    EXPECT_EQ(grid.data(grid.index(0, 1)).toString(), QStringLiteral("子帐户"));
    EXPECT_EQ(grid.data(grid.index(0, 3)).toString(), QStringLiteral("分配"));
    // The link column is blue, and on the hovered row it turns darker and underlined.
    EXPECT_EQ(grid.data(grid.index(0, 3), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    grid.setHoverRow(0);
    EXPECT_EQ(grid.data(grid.index(0, 3), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 128));
    EXPECT_TRUE(grid.data(grid.index(0, 3), Qt::FontRole).value<QFont>().underline());
}

TEST_F(AccountControllerTest, OpeningShowsTheWindowOnlyWithListAndDetails) {
    auto c = make();
    EXPECT_TRUE(c.open());
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(c.detailCaption(18), QStringLiteral("用户名称：演示企业"));
    EXPECT_EQ(c.detailCaption(26), QStringLiteral("可授权用户数：5"));

    // Each row fails open() at a later gate: the offline flag, then not logged in, no connection,
    // the list call's code and the details call's code. The calls field records how far the
    // service was reached.
    struct Case {
        bool offline, loggedIn, connected;
        qint32 list, info;
        QStringList texts;
        QStringList calls;
    } cases[] = {
        {true, true, true, 0, 0, {QStringLiteral("当前没有登录，本功能只能在登录状态下进行。")}, {}},
        {false, false, true, 0, 0, {QStringLiteral("当前没有登录，本功能只能在登录状态下进行。")}, {}},
        {false, true, false, 0, 0, {QStringLiteral("请确保您已经连上Internet")}, {}},
        {false,
         true,
         true,
         9000,
         0,
         {QStringLiteral("当前没有登录，请登录后再试:服务器")},
         {QStringLiteral("GetAccounts")}},
        {false, true, true, 4601, 0, {QStringLiteral("权限不够")}, {QStringLiteral("GetAccounts")}},
        // An unexpected code still asks for the details, but the window is not shown.
        {false, true, true, 77, 0, {}, {QStringLiteral("GetAccounts"), QStringLiteral("GetUserInfo")}},
        {false,
         true,
         true,
         77,
         9000,
         {QStringLiteral("当前没有登录，请登录后再试")},
         {QStringLiteral("GetAccounts"), QStringLiteral("GetUserInfo")}},
        {false,
         true,
         true,
         0,
         4401,
         {QStringLiteral("权限不够")},
         {QStringLiteral("GetAccounts"), QStringLiteral("GetUserInfo")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.texts.join(QLatin1Char('|')).toStdString());
        // These flags are set on every row and never reset between rows, so each row must give all
        // three.
        gOffline = k.offline;
        gOnline = k.loggedIn;
        online = k.connected;
        service.accountsCode = k.list;
        service.infoCode = k.info;
        service.calls.clear();
        prompter.clear();
        // A fresh controller per row, so nothing from an earlier open carries over.
        EXPECT_FALSE(make().open());
        EXPECT_EQ(prompter.texts(), k.texts);
        EXPECT_EQ(service.calls, k.calls);
    }
}

TEST_F(AccountControllerTest, ADeletedBalanceGoesToTheAdministratorRowWhereverItStands) {
    auto c = make();
    ASSERT_TRUE(c.open());
    prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(c.deleteAccount(2));
    EXPECT_EQ(prompter.texts(),
              (QStringList{QStringLiteral("您确定要删除子帐户【sub_07】吗？"), QStringLiteral("帐户删除成功")}));
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.account(1), QStringLiteral("SysAdmin2"));
    // Deleting sub_07 (250) adds its balance to SysAdmin2 (800), giving 1050, even though that row
    // sits in the middle. sub_01 keeps 100.
    EXPECT_EQ(grid.balance(1), QStringLiteral("1050"));
    EXPECT_EQ(grid.balance(0), QStringLiteral("100"));
    // After the delete, the details are read again.
    EXPECT_EQ(service.calls.last(), QStringLiteral("GetUserInfo"));
}

// A stray Enter on the delete question keeps the account: the question opens on 取消.
TEST_F(AccountControllerTest, EnterOnTheDeleteQuestionKeepsTheAccount) {
    auto c = make();
    ASSERT_TRUE(c.open());
    const int rows = grid.rowCount();
    service.calls.clear();
    prompter.clear();
    prompter.pushEnter();
    EXPECT_TRUE(c.deleteAccount(2));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您确定要删除子帐户【sub_07】吗？")});
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(grid.rowCount(), rows);
}

TEST_F(AccountControllerTest, WithoutAnAdministratorRowTheListIsReadAgain) {
    service.accounts = {{QStringLiteral("sub_01"), QStringLiteral("100")},
                        {QStringLiteral("sub_07"), QStringLiteral("250")}};
    auto c = make();
    ASSERT_TRUE(c.open());
    // This is the list the controller reads back after the delete. With no administrator row to
    // take the balance, the controller reloads the list and then the details.
    service.accounts = {{QStringLiteral("sub_01"), QStringLiteral("100")}};
    service.calls.clear();
    EXPECT_TRUE(c.deleteAccount(1));
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("DelAccount sub_07"), QStringLiteral("GetAccounts"),
                                          QStringLiteral("GetUserInfo")}));
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.balance(0), QStringLiteral("100"));
}

TEST_F(AccountControllerTest, DeleteRefusesTheAdministratorAndStopsOnCancelOrRefusal) {
    auto c = make();
    ASSERT_TRUE(c.open());
    service.calls.clear();
    // Row 1 is SysAdmin2: the delete is refused with a message before any question or service
    // call, yet deleteAccount still returns true.
    EXPECT_TRUE(c.deleteAccount(1));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("管理员帐户不能删除")});
    prompter.clear();
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_TRUE(c.deleteAccount(0));
    EXPECT_TRUE(service.calls.isEmpty());
    prompter.clear();
    // A failing delete code makes deleteAccount return false and shows that code's message; the
    // grid keeps all three rows.
    service.delCode = 4202;
    EXPECT_FALSE(c.deleteAccount(0));  // the grid does not get the focus back
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("没有该帐户"));
    EXPECT_EQ(grid.rowCount(), 3);
}

TEST_F(AccountControllerTest, ResetAsksNothingAndReportsTheInitialPassword) {
    auto c = make();
    ASSERT_TRUE(c.open());
    // Row 1 is the administrator, so the reset is refused with a message.
    c.resetPassword(1);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("管理员帐户不能清除密码")});
    prompter.clear();
    c.resetPassword(2);
    // No question is asked before the call; the only message is the success report.
    EXPECT_EQ(service.calls.last(), QStringLiteral("ModifyAccount sub_07 "));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("帐户密码成功恢复成初始密码：qwhz3150")});
    prompter.clear();
    // With the session logged out, the reset shows the login message.
    gOnline = false;
    c.resetPassword(2);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有登录，请登录后再试")});
}

TEST_F(AccountControllerTest, AnAddedAccountGetsARowAndTheDetailsAreReadAgain) {
    auto c = make();
    ASSERT_TRUE(c.open());
    service.calls.clear();
    // added is still empty, so the add callback reports nothing and neither the grid nor the
    // service is touched.
    c.addAccount();  // nothing added
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_TRUE(service.calls.isEmpty());
    added = QStringLiteral("newsub1");
    c.addAccount();
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.account(3), QStringLiteral("newsub1"));
    EXPECT_EQ(grid.kind(3), QStringLiteral("子帐户"));
    EXPECT_EQ(grid.balance(3), QStringLiteral("0"));
    EXPECT_TRUE(grid.hasLink(3));
    // The new row gets a zero balance and the sub-account kind; only the details are read again,
    // not the list.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("GetUserInfo")});
}

TEST(AddBalances, NumbersAddAndOtherTextCountsAsZero) {
    EXPECT_EQ(AddBalances(QStringLiteral("800"), QStringLiteral("250")), QStringLiteral("1050"));
    // Surrounding spaces are trimmed, and an empty text counts as zero.
    EXPECT_EQ(AddBalances(QStringLiteral(" 800 "), QStringLiteral("")), QStringLiteral("800"));
    // 3000000000 is past the 32-bit int range yet sums exactly, so the addition works in a wider
    // type.
    EXPECT_EQ(AddBalances(QStringLiteral("x"), QStringLiteral("3000000000")), QStringLiteral("3000000000"));
}

}  // namespace
}  // namespace tavo
