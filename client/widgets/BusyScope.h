#pragma once

#include "client/shell/BusyCursor.h"

namespace tavo {

// The busy cursor for the life of a scope: pushed when made, popped on every way out.
class BusyScope {
public:
    BusyScope() { PushBusyCursor(); }
    ~BusyScope() { PopBusyCursor(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace tavo
