#pragma once

// The request stage the add-account and change-password windows share: the window is
// disabled and the hourglass shown while it runs; offline or without a connection the user
// is told so instead of the request going out.

#include <functional>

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

}  // namespace tavo
