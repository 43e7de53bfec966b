#pragma once

#include <QString>

namespace tavo {

// Salted slow hashes of saved-login passwords (PBKDF2-HMAC-SHA256 over the UTF-8 bytes of
// the password), written as "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>" so the
// work factor can grow later.
QString makePasswordHash(const QString& password);
bool verifyPasswordHash(const QString& password, const QString& stored);

// How many key derivations this process has run (each costs the whole work factor), so
// tests can see that a login derives no more keys than it needs.
long long passwordDerivationCount();

}  // namespace tavo
