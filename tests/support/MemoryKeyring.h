/*
 * Keeps passwords in a hash by key, for tests; while reachable is false every call fails at once
 * and leaves the hash as it is, the way the keyring interface reports a desktop without a keyring.
 */
#pragma once

#include "client/shell/login/Keyring.h"

#include <QHash>

namespace tavo {

// A keyring in memory, for tests; `reachable` false behaves like a desktop without one.
class MemoryKeyring final : public IKeyring {
public:
    std::optional<QString> readPassword(const QString& key) override;
    bool writePassword(const QString& key, const QString& password) override;
    bool deletePassword(const QString& key) override;

    QHash<QString, QString> entries;
    bool reachable = true;
};

inline std::optional<QString> MemoryKeyring::readPassword(const QString& key) {
    if (!reachable) return std::nullopt;
    const auto it = entries.constFind(key);
    if (it == entries.constEnd()) return std::nullopt;
    return *it;
}

inline bool MemoryKeyring::writePassword(const QString& key, const QString& password) {
    if (!reachable) return false;
    // Writing a key that already exists replaces its password.
    entries.insert(key, password);
    return true;
}

inline bool MemoryKeyring::deletePassword(const QString& key) {
    if (!reachable) return false;
    // Deleting a key that is not there still reports success.
    entries.remove(key);
    return true;
}

}  // namespace tavo
