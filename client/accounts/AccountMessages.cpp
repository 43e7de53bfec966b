/*
 * Maps a service result code to user text in two passes. Codes 9000, 9001 and 9099 are answered
 * the same way for every call, with small variations for the two list calls and the quota call.
 * Only after that are the codes that belong to one call looked up. A code neither pass knows gives
 * nullopt, which callers take as no message.
 */
#include "client/accounts/AccountMessages.h"

namespace tavo {

namespace {
const QString kNoRights = QStringLiteral("权限不够");
const QString kBadId = QStringLiteral("网络标识参数出现错误");
const QString kUnknown = QStringLiteral("未知的系统错误");
}  // namespace

std::optional<QString> AccountMessage(AccountCall call, qint32 code) {
    // Codes every window reads alike.
    switch (code) {
        case 9001:
            return kBadId;
        case 9000:
            // Both list calls append a suffix to the not-logged-in text.
            if (call == AccountCall::ListAccounts || call == AccountCall::ReloadAccounts)
                return kNotLoggedInText + QStringLiteral(":服务器");
            return kNotLoggedInText;
        case 9099:
            if (call == AccountCall::AssignQuota) return QStringLiteral("未知的系统错误，请稍后再试");
            return kUnknown;
        default:
            break;
    }
    // Reached only for codes other than the three shared ones, so no per-call case ever sees 9000,
    // 9001 or 9099.
    switch (call) {
        case AccountCall::ListAccounts:
            if (code == 4601) return kNoRights;
            break;
        case AccountCall::ReloadAccounts:
            if (code == 4001) return kNoRights;
            break;
        case AccountCall::UserInfo:
            if (code == 4401) return kNoRights;
            break;
        case AccountCall::DeleteAccount:
            if (code == 4201) return kNoRights;
            if (code == 4202) return QStringLiteral("没有该帐户");
            break;
        // Reset and change share one set of codes, where 9013 is the name code; AddAccount uses
        // 9011 for the name instead.
        case AccountCall::ResetPassword:
        case AccountCall::ChangePassword:
            if (code == 4301) return kNoRights;
            if (code == 9012) return QStringLiteral("帐户的密码参数不符合要求");
            if (code == 9013) return QStringLiteral("帐户名参数不符合要求");
            break;
        case AccountCall::AddAccount:
            if (code == 4101) return kNoRights;
            if (code == 4102) return QStringLiteral("当前有效帐户数量已满");
            if (code == 9011) return QStringLiteral("帐户名参数不符合要求");
            if (code == 9012) return QStringLiteral("帐户的密码参数不符合要求");
            break;
        case AccountCall::AssignQuota:
            if (code == 4501) return kNoRights;
            if (code == 4502) return QStringLiteral("子帐户不存在");
            if (code == 4503) return QStringLiteral("没有足够的短信数量可供分配");
            // These two codes give the same kBadId text as 9001.
            if (code == 9008 || code == 9015) return kBadId;
            break;
    }
    return std::nullopt;
}

}  // namespace tavo
