// The change of password: checks, the service call, and the saved login and keyring after it.
#include "client/accounts/EditPswController.h"
#include "client/common/Session.h"
#include "client/shell/login/Keyring.h"
#include "platform/core/Prompter.h"
#include "tests/accounts/AccountFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each test starts with a saved login row for the session's account and its password stored in the
// keyring under SavedLoginKey, so a change can be checked in both places.
class EditPswControllerTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("10001");
        gAccount = QStringLiteral("li_ming");
        gPassword = QStringLiteral("first_1");
        // The login was saved, with its password remembered in the keyring.
        RecordsetPtr logins = ds->GetRs(QStringLiteral("Login"));
        ASSERT_TRUE(logins);
        logins->addNew();
        logins->setValue(u"Name", gAccount);
        logins->setValue(u"Psw", gPassword);
        logins->setValue(u"LB", gUsID);
        logins->setValue(u"Note", QStringLiteral("1"));
        ASSERT_TRUE(ds->DatSave(QStringLiteral("Login"), logins)) << ds->lastError().toStdString();
        // A successful change must rewrite this entry and must not create one where none exists.
        keyring.entries.insert(SavedLoginKey(gUsID, gAccount), gPassword);
    }
    EditPswController make() {
        return EditPswController({prompter, service, *ds, keyring, [this] { return online; }, {}, {}});
    }

    ScriptedPrompter prompter;
    test::FakeAccountService service;
    MemoryKeyring keyring;
    bool online = true;
};

// A wrong old password, and a new one of only five characters, are each refused locally with one
// message before any service call. ok returns false for both, so the window stays open.
TEST_F(EditPswControllerTest, LocalChecksKeepTheWindowOpen) {
    auto c = make();
    EXPECT_FALSE(c.ok(QStringLiteral("wrong_1"), QStringLiteral("second_2"), QStringLiteral("second_2")));
    EXPECT_FALSE(c.ok(QStringLiteral("first_1"), QStringLiteral("abcde"), QStringLiteral("abcde")));
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("输入的旧密码验证失败"),
                                             QStringLiteral("密码的长度必须为6-20位，请重新输入")}));
    EXPECT_TRUE(service.calls.isEmpty());
}

// On success the service gets ModifyAccount with the new password. gPassword, the saved login and
// the keyring entry all move to the new password, and the old one no longer passes the offline
// check.
TEST_F(EditPswControllerTest, ASuccessfulChangeMovesTheSavedLoginAndTheKeyringToTheNewPassword) {
    auto c = make();
    EXPECT_TRUE(c.ok(QStringLiteral("first_1"), QStringLiteral("second_2"), QStringLiteral("second_2")));
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("ModifyAccount li_ming second_2")});
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("密码修改成功")});
    EXPECT_EQ(gPassword, QStringLiteral("second_2"));
    EXPECT_TRUE(ds->CheckOfflineLogin(gUsID, QStringLiteral("second_2")));
    EXPECT_FALSE(ds->CheckOfflineLogin(gUsID, QStringLiteral("first_1")));
    EXPECT_EQ(keyring.entries.value(SavedLoginKey(gUsID, gAccount)), QStringLiteral("second_2"));

    // A second change in the same session takes the new password as the old one.
    EXPECT_TRUE(c.ok(QStringLiteral("second_2"), QStringLiteral("third_3"), QStringLiteral("third_3")));
    // Passing the second password as the old one is accepted, so the old-password check follows
    // the updated session password.
    EXPECT_TRUE(ds->CheckOfflineLogin(gUsID, QStringLiteral("third_3")));
    EXPECT_FALSE(ds->CheckOfflineLogin(gUsID, QStringLiteral("second_2")));
}

// With no keyring entry before the change, none is added afterwards.
TEST_F(EditPswControllerTest, NothingIsRememberedWhereNothingWasBefore) {
    keyring.entries.clear();
    auto c = make();
    EXPECT_TRUE(c.ok(QStringLiteral("first_1"), QStringLiteral("second_2"), QStringLiteral("second_2")));
    EXPECT_TRUE(keyring.entries.isEmpty());
}

// In each case, whether gOffline is set, the service refuses with 4301 or it returns the unknown
// 1234, ok returns true, so the window closes. The known cases show one message, and gPassword and
// the saved login keep the first password.
TEST_F(EditPswControllerTest, OfflineOrRefusedTheWindowClosesAndNothingChanges) {
    struct Case {
        bool offline;
        qint32 code;
        const char* text;
    } cases[] = {{true, 0, "当前没有登录，请登录后再试"}, {false, 4301, "权限不够"}, {false, 1234, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // gOffline is set on every pass, so the later cases turn it back to false.
        gOffline = k.offline;
        service.modifyCode = k.code;
        prompter.clear();
        auto c = make();
        EXPECT_TRUE(c.ok(QStringLiteral("first_1"), QStringLiteral("second_2"), QStringLiteral("second_2")));
        EXPECT_EQ(prompter.texts(), k.text ? QStringList{QString::fromUtf8(k.text)} : QStringList{});
        EXPECT_EQ(gPassword, QStringLiteral("first_1"));
        EXPECT_TRUE(ds->CheckOfflineLogin(gUsID, QStringLiteral("first_1")));
    }
}

}  // namespace
}  // namespace tavo
