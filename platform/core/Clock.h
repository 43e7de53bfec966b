#pragma once

#include <QDateTime>

namespace tavo {

// The time of day as the program sees it; injected so tests can fix it.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public IClock {
public:
    QDateTime now() const override;
    static SystemClock& instance();
};

}  // namespace tavo
