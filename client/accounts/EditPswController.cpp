/*
 * Handles the change-password window's confirm. The checks compare against the session password
 * gPassword; then ModifyAccount for gAccount runs inside the shared busy stage. On success
 * updateLocal moves the session, the saved login and any keyring entry to the new password.
 */
#include "client/accounts/EditPswController.h"

#include "client/accounts/AccountMessages.h"
#include "client/accounts/AccountRequest.h"
#include "client/accounts/AccountService.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/shell/login/Keyring.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

EditPswController::EditPswController(Deps deps, QObject* parent)
    : AccountFormController(parent), m_deps(std::move(deps)) {}

bool EditPswController::ok(const QString& oldPassword, const QString& newPassword, const QString& confirm) {
    return refuseOrRun(CheckPasswordChange(oldPassword, newPassword, confirm, gPassword), m_deps.prompter,
                       m_deps.isOnline, m_deps.pushBusyCursor, m_deps.popBusyCursor, [&] {
                           const qint32 code = m_deps.service.modifyAccount(gAccount, newPassword);
                           if (code == 0) {
                               m_deps.prompter.warn(QStringLiteral("密码修改成功"));
                               updateLocal(newPassword);
                           } else if (const auto text = AccountMessage(AccountCall::ChangePassword, code)) {
                               m_deps.prompter.warn(*text);
                           }
                       });
}

void EditPswController::updateLocal(const QString& newPassword) {
    // The service has taken the new password: whatever happens here, the session uses it.
    const QString oldPassword = gPassword;
    // The old password is kept before gPassword changes because the saved-login update needs it to
    // find the record.
    gPassword = newPassword;
    // No saved login of the account with the old password is no error: the login was not saved.
    if (!m_deps.store.ChangeSavedPassword(gAccount, oldPassword, newPassword) && !m_deps.store.lastError().isEmpty())
        WriteErrorLog(QStringLiteral("KWT-frmEditPsw-xbOK_Click:0 ") + m_deps.store.lastError());
    const QString key = SavedLoginKey(gUsID, gAccount);
    // The keyring is written only when an entry already exists under the key, so a login not
    // remembered there does not become remembered; a failed write is logged and nothing is undone.
    if (m_deps.keyring.readPassword(key).has_value() && !m_deps.keyring.writePassword(key, newPassword))
        WriteErrorLog(QStringLiteral("KWT-frmEditPsw-xbOK_Click:0 the remembered password was not replaced"));
}

}  // namespace tavo
