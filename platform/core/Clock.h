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
