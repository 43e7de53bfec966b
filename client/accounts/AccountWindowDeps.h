#pragma once

// What the account windows share: the prompter, the service pages, the connection test,
// the busy cursor and the main window's timed-send timer (held by the quota window).

#include <QTimer>

#include <functional>

namespace tavo {

class IAccountService;
class IPrompter;

struct AccountWindowDeps {
    IPrompter& prompter;
    IAccountService& service;
    std::function<bool()> isOnline;
    QTimer* tmrTSend = nullptr;
    std::function<void()> pushBusyCursor;
    std::function<void()> popBusyCursor;
};

}  // namespace tavo
