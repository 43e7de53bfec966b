/*
 * Runs an account request between busy markers: the cursor is pushed and the window told it is
 * busy, then a warning takes the request's place when the session is offline or has no connection,
 * and the markers are undone in reverse order. refuseOrRun puts the checks' refusal in front of
 * this stage.
 */
#include "client/accounts/AccountRequest.h"

#include "client/accounts/AccountMessages.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"

namespace tavo {

void RunAccountRequest(const AccountRequestDeps& deps, const std::function<void()>& request) {
    if (deps.pushBusyCursor) deps.pushBusyCursor();
    if (deps.busyChanged) deps.busyChanged(true);
    // gOffline is tested before the connection probe, so an offline session gets the not-logged-in
    // text without isOnline being called; an empty isOnline counts as no connection.
    if (gOffline)
        deps.prompter.warn(kNotLoggedInText);
    else if (!deps.isOnline || !deps.isOnline())
        deps.prompter.warn(kNoConnectionText);
    else
        request();
    // Undone in reverse order of setting, on each of the three branches above.
    if (deps.busyChanged) deps.busyChanged(false);
    if (deps.popBusyCursor) deps.popBusyCursor();
}

bool AccountFormController::refuseOrRun(const std::optional<InputProblem>& refusal, IPrompter& prompter,
                                        const std::function<bool()>& isOnline,
                                        const std::function<void()>& pushBusyCursor,
                                        const std::function<void()>& popBusyCursor,
                                        const std::function<void()>& request) {
    if (refusal) {
        // An empty title falls back to the program title.
        prompter.warn(refusal->text, refusal->title.isEmpty() ? kProgramTitle : refusal->title);
        emit problem(*refusal);
        return false;
    }
    // busyChanged is wired to this object's signal, so the window sees true before the request and
    // false after it.
    RunAccountRequest(
        {prompter, isOnline, pushBusyCursor, popBusyCursor, [this](bool busy) { emit busyChanged(busy); }}, request);
    return true;
}

}  // namespace tavo
