/*
 * Runs the add-account window's confirm. The new-account checks decide a refusal; otherwise one
 * AddAccount request goes out inside the shared busy stage. Success records the name for
 * newName(), which reset() clears.
 */
#include "client/accounts/AddUserController.h"

#include "client/accounts/AccountMessages.h"
#include "client/accounts/AccountRequest.h"
#include "client/accounts/AccountService.h"
#include "platform/core/Prompter.h"

namespace tavo {

AddUserController::AddUserController(Deps deps, QObject* parent)
    : AccountFormController(parent), m_deps(std::move(deps)) {}

void AddUserController::reset() {
    m_added = false;
    m_newName.clear();
}

bool AddUserController::ok(const QString& name, const QString& password, const QString& confirm) {
    // The lambda captures name and password by reference; refuseOrRun runs it before returning, so
    // those references are still live.
    return refuseOrRun(CheckNewAccount(name, password, confirm, m_deps.exists), m_deps.prompter, m_deps.isOnline,
                       m_deps.pushBusyCursor, m_deps.popBusyCursor, [&] {
                           const qint32 code = m_deps.service.addAccount(name, password);
                           if (code == 0) {
                               m_deps.prompter.warn(QStringLiteral("帐户添加成功"));
                               m_added = true;
                               m_newName = name;
                           } else if (const auto text = AccountMessage(AccountCall::AddAccount, code)) {
                               m_deps.prompter.warn(*text);
                           }
                       });
}

}  // namespace tavo
