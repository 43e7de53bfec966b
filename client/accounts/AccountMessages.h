#pragma once

// What each account window tells the user about a service result code. A code a window
// does not expect gives no message (nullopt).

#include <QString>

#include <optional>

namespace tavo {

enum class AccountCall {
    ListAccounts,    // account window opening: GetAccounts
    UserInfo,        // account window: GetUserInfo (opening and refresh)
    DeleteAccount,   // account window: DelAccount
    ResetPassword,   // account window: ModifyAccount with an empty password
    AddAccount,      // add-account window: AddAccount
    ChangePassword,  // change-password window: ModifyAccount
    AssignQuota,     // quota window: AssignSMSs
    ReloadAccounts,  // quota window after an assignment: GetAccounts
};

std::optional<QString> AccountMessage(AccountCall call, qint32 code);

inline const QString kAdminKindText = QStringLiteral("管理员帐户(不能修改)");
inline const QString kSubKindText = QStringLiteral("子帐户");
inline const QString kLinkText = QStringLiteral("分配");
inline const QString kNotLoggedInText = QStringLiteral("当前没有登录，请登录后再试");
inline const QString kLoginOnlyText = QStringLiteral("当前没有登录，本功能只能在登录状态下进行。");
inline const QString kNoConnectionText = QStringLiteral("请确保您已经连上Internet");
inline const QString kConfirmTitle = QStringLiteral("提示信息");

}  // namespace tavo
