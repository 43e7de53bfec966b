#pragma once

#include "client/widgets/BusyCursor.h"

#include <QPushButton>

namespace tavo {

// The busy cursor for the life of a scope: pushed when made, popped on every way out.
class BusyScope {
public:
    BusyScope() { PushBusyCursor(); }
    ~BusyScope() { PopBusyCursor(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Sets a flag for the life of a scope and clears it on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// A push button named as the program names its controls.
inline QPushButton* namedButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace tavo
