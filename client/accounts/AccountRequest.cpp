#include "client/accounts/AccountRequest.h"

#include "client/accounts/AccountMessages.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"

namespace tavo {

void RunAccountRequest(const AccountRequestDeps& deps, const std::function<void()>& request) {
    if (deps.pushBusyCursor) deps.pushBusyCursor();
    if (deps.busyChanged) deps.busyChanged(true);
    if (gOffline)
        deps.prompter.warn(kNotLoggedInText);
    else if (!deps.isOnline || !deps.isOnline())
        deps.prompter.warn(kNoConnectionText);
    else
        request();
    if (deps.busyChanged) deps.busyChanged(false);
    if (deps.popBusyCursor) deps.popBusyCursor();
}

}  // namespace tavo
