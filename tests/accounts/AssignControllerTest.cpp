// The quota window's logic: the count sent, the held send tick, and the codes.
#include "client/accounts/AccountGridModel.h"
#include "client/accounts/AssignController.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "tests/accounts/AccountFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// CountText turns the box text into the decimal that is sent. Leading zeros are dropped, and
// 2147483647, the qint32 maximum, is the largest value kept. Anything larger, any non-digit and
// empty text give no value.
TEST(AssignCount, TheCountGoesAsPlainDecimal) {
    struct Case {
        const char* box;
        const char* sent;  // nullptr: refused
    } cases[] = {{"0120", "120"},
                 {"00050", "50"},
                 {"0", "0"},
                 {"2147483647", "2147483647"},
                 {"2147483648", nullptr},
                 {"3000000000", nullptr},
                 {"99999999999", nullptr},
                 {"12a", nullptr},
                 {"", nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.box);
        const auto sent = AssignController::CountText(QString::fromLatin1(k.box));
        if (k.sent)
            EXPECT_EQ(sent.value_or(QStringLiteral("<refused>")), QString::fromLatin1(k.sent));
        else
            EXPECT_FALSE(sent.has_value());
    }
}

// The grid holds admin with 800 and sub_07 with 250, and the fake's stock is 800. make wires the
// hold callback to holds, the connection check to online, and the last two callbacks to pushes and
// pops.
class AssignControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        gOnline = true;
        grid.setAccounts(
            {{QStringLiteral("admin"), QStringLiteral("800")}, {QStringLiteral("sub_07"), QStringLiteral("250")}});
        service.stock = 800;
    }
    std::unique_ptr<AssignController> make() {
        return std::make_unique<AssignController>(AssignController::Deps{
            prompter, service, grid, [this](bool hold) { holds += hold ? 1 : -1; }, [this] { return online; }, [this] { ++pushes; }, [this] { ++pops; }});
    }

    ScriptedPrompter prompter;
    test::FakeAccountService service;
    AccountGridModel grid;
    int holds = 0;  // the send tick's holds taken and not let go
    bool online = true;
    int pushes = 0, pops = 0;
};

// A successful assign calls AssignSMSs, then GetSMSStock, then GetAccounts, in that order, and
// rewrites the grid from the reloaded list. No prompt is shown, the hold is let go, and the push
// and pop callbacks run once each.
TEST_F(AssignControllerTest, ASuccessfulAssignmentRewritesTheGridAndClosesSilently) {
    auto c = make();
    ASSERT_TRUE(c->load(1));
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(c->accountName(), QStringLiteral("sub_07"));
    EXPECT_EQ(c->stockText(), QStringLiteral("800"));
    // Sets what GetAccounts returns after the assignment.
    service.accounts = {{QStringLiteral("admin"), QStringLiteral("680")},
                        {QStringLiteral("sub_07"), QStringLiteral("370")}};
    service.calls.clear();
    EXPECT_TRUE(c->assign(QStringLiteral("0120")));
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("AssignSMSs sub_07 120"), QStringLiteral("GetSMSStock"),
                                          QStringLiteral("GetAccounts")}));
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(grid.balance(0), QStringLiteral("680"));
    EXPECT_EQ(grid.balance(1), QStringLiteral("370"));
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
}

// Empty text and a value above the qint32 maximum are each refused with their own message and one
// countFocusRequested signal. No service call is made for either.
TEST_F(AssignControllerTest, CountsAreCheckedBeforeAnyRequest) {
    auto c = make();
    ASSERT_TRUE(c->load(1));
    service.calls.clear();
    int focus = 0;
    QObject::connect(c.get(), &AssignController::countFocusRequested, [&] { ++focus; });
    EXPECT_FALSE(c->assign(QString()));
    EXPECT_FALSE(c->assign(QStringLiteral("3000000000")));
    EXPECT_EQ(prompter.texts(),
              (QStringList{QStringLiteral("分配数量不能为空"), QStringLiteral("分配数量不能大于2147483647")}));
    EXPECT_EQ(focus, 2);
    EXPECT_TRUE(service.calls.isEmpty());
}

// 4503 and 9099 show their message and close the window, letting the hold go. 1234 shows nothing
// and keeps the window open, so the tick stays held until the controller is destroyed.
TEST_F(AssignControllerTest, KnownRefusalsCloseAndUnknownCodesKeepTheWindowOpen) {
    struct Case {
        qint32 code;
        bool closes;
        const char* text;
    } cases[] = {
        {4503, true, "没有足够的短信数量可供分配"}, {9099, true, "未知的系统错误，请稍后再试"}, {1234, false, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        prompter.clear();
        service.assignCode = k.code;
        auto c = make();
        ASSERT_TRUE(c->load(1));
        EXPECT_EQ(c->assign(QStringLiteral("50")), k.closes);
        EXPECT_EQ(prompter.texts(), k.text ? QStringList{QString::fromUtf8(k.text)} : QStringList{});
        EXPECT_EQ(holds, k.closes ? 0 : 1);
        c.reset();  // closing the window by any way lets the tick go
        EXPECT_EQ(holds, 0);
    }
}

// A second load takes no second hold, and a second close does not let go twice. With the session
// offline, load fails with the login message and takes no hold. Online but with no connection,
// load still succeeds, asks the user to connect and leaves the stock text empty.
TEST_F(AssignControllerTest, TheTickIsHeldOnceAndOfflineTheWindowIsNotShown) {
    auto c = make();
    ASSERT_TRUE(c->load(1));
    ASSERT_TRUE(c->load(1));
    EXPECT_EQ(holds, 1);
    c->close();
    c->close();
    EXPECT_EQ(holds, 0);

    gOnline = false;
    auto d = make();
    EXPECT_FALSE(d->load(1));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有登录，请登录后再试")});
    EXPECT_EQ(holds, 0);

    // No connection: the window opens with an empty quota.
    gOnline = true;
    online = false;
    prompter.clear();
    auto e = make();
    EXPECT_TRUE(e->load(1));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请确保您已经连上Internet")});
    EXPECT_TRUE(e->stockText().isEmpty());
}

// After the assignment, the stock read fails with 9000 and the list read with 4001. Both messages
// appear in that order, so the failed stock read does not stop the list read, and assign still
// returns true.
TEST_F(AssignControllerTest, AfterAnAssignmentALostSessionIsToldAndTheListIsStillRead) {
    auto c = make();
    ASSERT_TRUE(c->load(1));
    service.stockCode = 9000;
    service.accountsCode = 4001;
    EXPECT_TRUE(c->assign(QStringLiteral("5")));
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("当前用户没有登录"), QStringLiteral("权限不够")}));
}

}  // namespace
}  // namespace tavo
