#pragma once

// Where a remembered login password is kept for pre-filling the login window: the desktop
// keyring (Secret Service or KWallet over D-Bus), never the store or the settings file.
// Where no keyring is reachable the password is simply not remembered.

#include <QHash>
#include <QString>

#include <optional>

namespace tavo {

class IKeyring {
public:
    virtual ~IKeyring() = default;
    // The password kept under key; nullopt when there is none or the keyring cannot be reached.
    virtual std::optional<QString> readPassword(const QString& key) = 0;
    // True when the keyring took the password.
    virtual bool writePassword(const QString& key, const QString& password) = 0;
    // True when no password is kept under key afterwards.
    virtual bool deletePassword(const QString& key) = 0;
};

// The keyring entry of a saved login: one per enterprise ID and user name.
QString SavedLoginKey(const QString& enterpriseId, const QString& userName);

// The desktop keyring through QtKeychain. Each call waits in a local event loop for at
// most timeoutMs; a keyring that does not answer in time counts as unreachable.
class DesktopKeyring final : public IKeyring {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    explicit DesktopKeyring(int timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}

    std::optional<QString> readPassword(const QString& key) override;
    bool writePassword(const QString& key, const QString& password) override;
    bool deletePassword(const QString& key) override;

    // The service name the entries are filed under.
    static QString serviceName();

private:
    int m_timeoutMs;
};

// The keyring of the running program (a DesktopKeyring).
IKeyring& appKeyring();

}  // namespace tavo
