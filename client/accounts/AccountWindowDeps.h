#pragma once

// What the account windows share: the prompter, the service pages, the connection test,
// the busy cursor and the hold of the main window's timed send (held while the quota window
// is open).

#include <functional>

namespace tavo {

class IAccountService;
class IPrompter;

struct AccountWindowDeps {
    IPrompter& prompter;
    IAccountService& service;
    std::function<bool()> isOnline;
    // Holds the main window's timed send (true) or lets it go (false); may be empty.
    std::function<void(bool hold)> holdSendTick;
    std::function<void()> pushBusyCursor;
    std::function<void()> popBusyCursor;
};

}  // namespace tavo
