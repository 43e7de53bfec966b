#pragma once

// The request stage the add-account and change-password windows share: the window is
// disabled and the hourglass shown while it runs; offline or without a connection the user
// is told so instead of the request going out.

#include "client/accounts/AccountChecks.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tavo {

class IPrompter;

struct AccountRequestDeps {
    IPrompter& prompter;
    const std::function<bool()>& isOnline;
    const std::function<void()>& pushBusyCursor;
    const std::function<void()>& popBusyCursor;
    // The window's enabled state follows !busy.
    std::function<void(bool busy)> busyChanged;
};

void RunAccountRequest(const AccountRequestDeps& deps, const std::function<void()>& request);

// The controllers of those two windows: a refusal of the checks is shown and handed to the
// window (problem); otherwise the request runs while the window is disabled (busyChanged).
class AccountFormController : public QObject {
    Q_OBJECT
signals:
    void problem(const InputProblem& problem);
    void busyChanged(bool busy);

protected:
    using QObject::QObject;
    // False, the window staying open, on a refusal; true after the request, whatever its result.
    bool refuseOrRun(const std::optional<InputProblem>& refusal, IPrompter& prompter,
                     const std::function<bool()>& isOnline, const std::function<void()>& pushBusyCursor,
                     const std::function<void()>& popBusyCursor, const std::function<void()>& request);
};

}  // namespace tavo
