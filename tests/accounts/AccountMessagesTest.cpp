// What each account window says for each service code (its failure table).
#include "client/accounts/AccountMessages.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Runs one table over every AccountCall. Each row gives a code and either the text AccountMessage
// must return or a null text where the window shows nothing. Rows using a code that another window
// maps, such as 4601 for UserInfo or 4301 for DeleteAccount, check that a code is mapped only for
// its own call.
TEST(AccountMessages, EachWindowMapsItsOwnCodes) {
    using C = AccountCall;
    const QString noLogin = QStringLiteral("当前没有登录，请登录后再试");
    const QString badId = QStringLiteral("网络标识参数出现错误");
    const QString unknown = QStringLiteral("未知的系统错误");
    const QString rights = QStringLiteral("权限不够");
    struct Case {
        C call;
        qint32 code;
        QString text;  // null: no message
    } cases[] = {
        // Account window opening: the list
        {C::ListAccounts, 4601, rights},
        {C::ListAccounts, 4001, {}},
        {C::ListAccounts, 9000, noLogin + QStringLiteral(":服务器")},
        {C::ListAccounts, 9001, badId},
        {C::ListAccounts, 9099, unknown},
        {C::ListAccounts, 1234, {}},
        // Details
        {C::UserInfo, 4401, rights},
        {C::UserInfo, 9000, noLogin},
        {C::UserInfo, 9001, badId},
        {C::UserInfo, 9099, unknown},
        {C::UserInfo, 4601, {}},
        // Delete
        {C::DeleteAccount, 4201, rights},
        {C::DeleteAccount, 4202, QStringLiteral("没有该帐户")},
        {C::DeleteAccount, 9000, noLogin},
        {C::DeleteAccount, 9001, badId},
        {C::DeleteAccount, 9099, unknown},
        {C::DeleteAccount, 4301, {}},
        // Reset password
        {C::ResetPassword, 4301, rights},
        {C::ResetPassword, 9012, QStringLiteral("帐户的密码参数不符合要求")},
        {C::ResetPassword, 9013, QStringLiteral("帐户名参数不符合要求")},
        {C::ResetPassword, 9000, noLogin},
        {C::ResetPassword, 9099, unknown},
        {C::ResetPassword, 4201, {}},
        // Add account
        {C::AddAccount, 4101, rights},
        {C::AddAccount, 4102, QStringLiteral("当前有效帐户数量已满")},
        {C::AddAccount, 9000, noLogin},
        {C::AddAccount, 9001, badId},
        {C::AddAccount, 9011, QStringLiteral("帐户名参数不符合要求")},
        {C::AddAccount, 9012, QStringLiteral("帐户的密码参数不符合要求")},
        {C::AddAccount, 9013, {}},
        {C::AddAccount, 9099, unknown},
        // Change password
        {C::ChangePassword, 4301, rights},
        {C::ChangePassword, 9000, noLogin},
        {C::ChangePassword, 9012, QStringLiteral("帐户的密码参数不符合要求")},
        {C::ChangePassword, 9013, QStringLiteral("帐户名参数不符合要求")},
        {C::ChangePassword, 9099, unknown},
        {C::ChangePassword, 4101, {}},
        // Quota
        {C::AssignQuota, 4501, rights},
        {C::AssignQuota, 4502, QStringLiteral("子帐户不存在")},
        {C::AssignQuota, 4503, QStringLiteral("没有足够的短信数量可供分配")},
        {C::AssignQuota, 9000, noLogin},
        {C::AssignQuota, 9001, badId},
        {C::AssignQuota, 9008, badId},
        {C::AssignQuota, 9015, badId},
        {C::AssignQuota, 9099, QStringLiteral("未知的系统错误，请稍后再试")},
        {C::AssignQuota, 4601, {}},
        // The list reloaded after an assignment
        {C::ReloadAccounts, 4001, rights},
        {C::ReloadAccounts, 4601, {}},
        {C::ReloadAccounts, 9000, noLogin + QStringLiteral(":服务器")},
        {C::ReloadAccounts, 9001, badId},
        {C::ReloadAccounts, 9099, unknown},
    };
    // ListAccounts and ReloadAccounts differ in which 4xxx code gets the rights text: 4601 against
    // 4001. Both add the same suffix to noLogin for 9000. AssignQuota alone sends 9008 and 9015 to
    // badId and has its own longer unknown text.
    for (const Case& k : cases) {
        // The trace names the call by its enum value and the code, so a failing row can be found
        // among the others.
        SCOPED_TRACE(testing::Message() << int(k.call) << " " << k.code);
        const auto text = AccountMessage(k.call, k.code);
        // isNull rather than isEmpty marks a row with no message. value_or gives a placeholder, so
        // a missing message fails the comparison instead of throwing as value() would.
        if (k.text.isNull())
            EXPECT_FALSE(text.has_value());
        else
            EXPECT_EQ(text.value_or(QStringLiteral("<none>")), k.text);
    }
    // Zero is success and maps to no message. The empty optional converts to false.
    EXPECT_FALSE(AccountMessage(C::AddAccount, 0));
}

}  // namespace
}  // namespace tavo
