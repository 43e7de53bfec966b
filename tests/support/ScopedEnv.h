#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace tavo::test {

// Environment variables set for one test and put back as they were (or removed) when the
// object goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    void set(const QByteArray& name, const QByteArray& value);
    // Each "NAME=value" of a process environment list (as the emulator gives it).
    void setEach(const QStringList& assignments);

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

}  // namespace tavo::test
