#pragma once

#include "platform/core/Clock.h"

namespace tavo {

// A clock that stands still until moved; for tests.
class FixedClock final : public IClock {
public:
    explicit FixedClock(QDateTime t = {}) : m_now(std::move(t)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

}  // namespace tavo
