// The account windows' logic against the service emulator's pages over loopback, driven
// without widgets: the list, delete, reset, add, quota, password change and the bill page.
#include "client/accounts/AccountController.h"
#include "client/accounts/AccountGridModel.h"
#include "client/accounts/AccountService.h"
#include "client/accounts/AddUserController.h"
#include "client/accounts/AssignController.h"
#include "client/accounts/BillController.h"
#include "client/accounts/BillPageLoader.h"
#include "client/accounts/EditPswController.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/login/Keyring.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/Emulator.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Builds one account record in the form the emulator's seed takes. is_report is always 0.
QJsonObject account(const char* name, const char* password, int stock, bool admin) {
    return QJsonObject{{"name", QString::fromLatin1(name)},
                       {"password", QString::fromLatin1(password)},
                       {"stock", stock},
                       {"admin", admin},
                       {"is_report", 0}};
}

// Each test runs against a live emulator over HTTP. The session is reset, its server address
// points at the emulator, and the real ClsAccessAccountService talks through fetcher with a
// ten-second timeout. service is declared after fetcher, so it gets a pointer to a fetcher that is
// already built.
class AccountsEndToEndTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Stops the test and prints the emulator's error if it did not start.
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        emu.applyEnvironment();
        ResetSession();
        gServerUrl = emu.httpBase();
        fetcher.setTimeoutMs(10000);
    }

    // Seeds the accounts and logs in for real, so the emulator holds a session. It then fills the
    // session globals the controllers read, which must happen before any account call.
    void seedAndLogin(const QJsonArray& accounts, const QString& name, const QString& password) {
        ASSERT_TRUE(emu.seed(QJsonObject{{"accounts", accounts}}));
        clsAccess access;
        ASSERT_EQ(access.Login(fetcher, test::Emulator::enterpriseId(), name, password, QStringLiteral("1")), 0);
        gUsID = test::Emulator::enterpriseId();
        gAccount = name;
        gPassword = password;
        gOnline = true;
    }

    // Text field of the most recent request logged for page, used to check the exact parameters
    // sent.
    QString lastText(const QString& page) {
        return emu.requests(page).last().toObject()[QStringLiteral("text")].toString();
    }

    test::Emulator emu;
    HttpSync fetcher;
    ClsAccessAccountService service{&fetcher};
    ScriptedPrompter prompter;
    AccountGridModel grid;
};

// superAdmin is seeded without the admin flag, yet rows 0 and 1 both show as administrator rows
// with no link. detailCaption(28) takes the enterprise id from the service.
TEST_F(AccountsEndToEndTest, AdministratorRowsAndDeleteAndReset) {
    seedAndLogin({account("superAdmin", "root123", 50, false), account("SysAdmin2", "admin123", 800, true),
                  account("sub_07", "pass077", 250, false)},
                 QStringLiteral("SysAdmin2"), QStringLiteral("admin123"));
    AccountController c({prompter, service, grid, [] { return true; }, {}});
    ASSERT_TRUE(c.open());
    ASSERT_EQ(grid.rowCount(), 3);
    for (int row : {0, 1}) {
        EXPECT_EQ(grid.kind(row), QStringLiteral("管理员帐户(不能修改)"));
        EXPECT_FALSE(grid.hasLink(row));
    }
    EXPECT_EQ(c.detailCaption(28), QStringLiteral("用户帐号：10001"));

    // Reset: no question, the initial password, and nothing after the empty password.
    c.resetPassword(2);
    // The reset sends an empty NewPassword for sub_07. The only prompt is the success text naming
    // the initial password, so no question is asked and no answer needs to be queued.
    EXPECT_TRUE(
        lastText(QStringLiteral("ModifyAccount1")).endsWith(QStringLiteral("&ModifiedAccount=sub_07&NewPassword=")));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("帐户密码成功恢复成初始密码：qwhz3150")});
}

// Deleting sub_07 in row 2 leaves two rows. Its 250 is added to SysAdmin2's 800, giving 1050, and
// a reload from the service shows the same figure, so the grid and the emulator agree.
TEST_F(AccountsEndToEndTest, ADeletedBalanceReachesTheAdministratorInTheGrid) {
    seedAndLogin({account("sub_01", "pass011", 100, false), account("SysAdmin2", "admin123", 800, true),
                  account("sub_07", "pass077", 250, false)},
                 QStringLiteral("SysAdmin2"), QStringLiteral("admin123"));
    AccountController c({prompter, service, grid, [] { return true; }, {}});
    ASSERT_TRUE(c.open());
    // The delete asks a question first, and this queued answer is the one it gets.
    prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(c.deleteAccount(2));
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.account(1), QStringLiteral("SysAdmin2"));
    EXPECT_EQ(grid.balance(1), QStringLiteral("1050"));
    // The grid says what the service now holds.
    ASSERT_TRUE(c.reloadList());
    EXPECT_EQ(grid.balance(1), QStringLiteral("1050"));
}

// The emulator rule makes AddAccount answer 4102. The add step is an AddUserController run inside
// the callback that the account controller calls, and that callback returns the new name. Its
// existence check looks the name up in the grid.
TEST_F(AccountsEndToEndTest, AFullEnterpriseClosesTheAddWindowAndAddsNoRow) {
    seedAndLogin({account("admin", "admin123", 800, true)}, QStringLiteral("admin"), QStringLiteral("admin123"));
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "AddAccount"}, {"action", "code"}, {"code", 4102}}));
    AddUserController add(
        {prompter, service, [] { return true; }, [this](const QString& n) { return grid.rowOf(n) >= 0; }, {}, {}});
    AccountController c(
        {prompter, service, grid, [] { return true; },
         [&add] {
             add.reset();
             EXPECT_TRUE(add.ok(QStringLiteral("newsub1"), QStringLiteral("secret1"), QStringLiteral("secret1")));
             return add.newName();
         }});
    ASSERT_TRUE(c.open());
    c.addAccount();
    // The refusal shows only its message and adds no row.
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前有效帐户数量已满")});

    // Without the refusal the account is made and gets its row.
    ASSERT_TRUE(emu.clearScript());
    // With the rule removed and the old prompts cleared, the same controller adds again.
    // add.reset() in the callback clears the earlier attempt.
    prompter.clear();
    c.addAccount();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.account(1), QStringLiteral("newsub1"));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("帐户添加成功")});
}

// A box text of 0120 is sent as Count=120. The grid then moves 120 from admin's 800 to sub_07's
// 250, giving 680 and 370. holds counts the send tick: +1 when it is held and -1 when it is let
// go.
TEST_F(AccountsEndToEndTest, QuotaGoesAsPlainDecimalAndTheSendTickIsHeldWhileTheWindowIsOpen) {
    seedAndLogin({account("admin", "admin123", 800, true), account("sub_07", "pass077", 250, false)},
                 QStringLiteral("admin"), QStringLiteral("admin123"));
    ASSERT_TRUE(AccountController({prompter, service, grid, [] { return true; }, {}}).open());
    // The window holds the send tick while open (its timer goes on falling) and lets it go when
    // it closes.
    int holds = 0;
    const auto holdSendTick = [&holds](bool hold) { holds += hold ? 1 : -1; };
    {
        AssignController a({prompter, service, grid, holdSendTick, [] { return true; }, {}, {}});
        // Loading takes the hold once and reads the stock of 800.
        ASSERT_TRUE(a.load(1));
        EXPECT_EQ(a.stockText(), QStringLiteral("800"));
        EXPECT_EQ(holds, 1);
        EXPECT_TRUE(a.assign(QStringLiteral("0120")));
        EXPECT_TRUE(lastText(QStringLiteral("AssignSMSs")).endsWith(QStringLiteral("&Account=sub_07&Count=120")));
        EXPECT_EQ(grid.balance(0), QStringLiteral("680"));
        EXPECT_EQ(grid.balance(1), QStringLiteral("370"));
        EXPECT_EQ(holds, 0) << "a quota assigned closes the window";
    }
    // A code the window does not know keeps it open, the tick held until it closes.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "AssignSMSs"}, {"action", "code"}, {"code", 1234}}));
    // Counts the requests so far, so the block below can show that exactly one more AssignSMSs was
    // sent.
    const int before = emu.requests(QStringLiteral("AssignSMSs")).size();
    {
        AssignController a({prompter, service, grid, holdSendTick, [] { return true; }, {}, {}});
        ASSERT_TRUE(a.load(1));
        // The emulator answers 1234, which the window does not know, so assign returns false and
        // the hold stays. The over-range 3000000000 is refused locally, so only the first assign
        // reaches the emulator.
        EXPECT_FALSE(a.assign(QStringLiteral("5")));
        EXPECT_FALSE(a.assign(QStringLiteral("3000000000")));
        EXPECT_EQ(emu.requests(QStringLiteral("AssignSMSs")).size(), before + 1);
        EXPECT_EQ(holds, 1);
    }
    // Leaving the block destroys the controller, which lets the hold go.
    EXPECT_EQ(holds, 0);
}

// sales01 logs in and has a saved login row. After the change the offline check accepts only the
// new password, and a fresh login with it succeeds at the emulator, so the service stored it.
TEST_F(AccountsEndToEndTest, ThePasswordChangeReachesTheServiceAndTheSavedLogin) {
    seedAndLogin({account("admin", "admin123", 800, true), account("sales01", "sales123", 500, false)},
                 QStringLiteral("sales01"), QStringLiteral("sales123"));
    // Saves the login row that CheckOfflineLogin reads, built from the session's name, password
    // and id.
    RecordsetPtr logins = ds->GetRs(QStringLiteral("Login"));
    logins->addNew();
    logins->setValue(u"Name", gAccount);
    logins->setValue(u"Psw", gPassword);
    logins->setValue(u"LB", gUsID);
    logins->setValue(u"Note", QStringLiteral("1"));
    ASSERT_TRUE(ds->DatSave(QStringLiteral("Login"), logins));
    MemoryKeyring keyring;
    EditPswController c({prompter, service, *ds, keyring, [] { return true; }, {}, {}});
    EXPECT_TRUE(c.ok(QStringLiteral("sales123"), QStringLiteral("sales_456"), QStringLiteral("sales_456")));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("密码修改成功")});
    EXPECT_TRUE(ds->CheckOfflineLogin(gUsID, QStringLiteral("sales_456")));
    EXPECT_FALSE(ds->CheckOfflineLogin(gUsID, QStringLiteral("sales123")));
    clsAccess again;
    EXPECT_EQ(again.Login(fetcher, gUsID, gAccount, QStringLiteral("sales_456"), QStringLiteral("1")), 0);
}

// The enterprise id becomes 2046 and the clock is fixed. query loads the month's bill address
// through a real BillPageLoader, whose loaded signal carries the address and the decoded text. The
// controller switches to page 1 only for its own address, and the form fields the emulator saw
// match that address's query.
TEST_F(AccountsEndToEndTest, TheBillPageShowsOnlyWhenItsOwnAddressLoaded) {
    QJsonObject enterprise = emu.state()[QStringLiteral("enterprise")].toObject();
    enterprise[QStringLiteral("id")] = QStringLiteral("2046");
    ASSERT_TRUE(emu.seed(QJsonObject{{"enterprise", enterprise}}));
    gOnline = true;
    gUsID = QStringLiteral("2046");
    FixedClock clock(QDateTime(QDate(2012, 2, 15), QTime(9, 0)));
    BillPageLoader loader;
    BillController c({prompter, clock, [] { return true; }, [&loader](const QUrl& u) { loader.load(u); }});
    QObject::connect(&loader, &BillPageLoader::loaded, &c,
                     [&c](const QUrl& u, const QString&) { c.navigationComplete(u); });
    QSignalSpy loaded(&loader, &BillPageLoader::loaded);

    c.setDate(QDate(2009, 9, 20));
    c.query();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(loaded.last().at(0).toUrl().toString(),
              emu.httpBase() + QStringLiteral("/TavoSMSJM/GetMonthBill.asp?ActiveID=2046&theYear=2009&theMonth=9"));
    EXPECT_TRUE(loaded.last().at(1).toString().contains(QStringLiteral("2009年9月")));
    EXPECT_EQ(c.currentPage(), 1);
    const QJsonObject fields =
        emu.requests(QStringLiteral("GetMonthBill")).last().toObject()[QStringLiteral("fields")].toObject();
    EXPECT_EQ(fields, (QJsonObject{{"ActiveID", "2046"}, {"theYear", "2009"}, {"theMonth", "9"}}));

    // A service that sends the page elsewhere leaves a fresh window on the blank page.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetMonthBill"}, {"action", "redirect"}, {"location", "/Login.htm"}}));
    // Under a redirect rule the load ends on another path. A fresh controller, connected in place
    // of the first one, stays on page 0.
    BillController fresh({prompter, clock, [] { return true; }, [&loader](const QUrl& u) { loader.load(u); }});
    // Disconnects the first controller so only the fresh one reacts to the next load.
    QObject::disconnect(&loader, nullptr, &c, nullptr);
    QObject::connect(&loader, &BillPageLoader::loaded, &fresh,
                     [&fresh](const QUrl& u, const QString&) { fresh.navigationComplete(u); });
    fresh.setDate(QDate(2009, 9, 20));
    fresh.query();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(loaded.last().at(0).toUrl().path(), QStringLiteral("/Login.htm"));
    EXPECT_EQ(fresh.currentPage(), 0);
}

}  // namespace
}  // namespace tavo
