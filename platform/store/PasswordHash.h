#pragma once

#include <QString>

namespace tavo {

// Salted slow hashes of saved-login passwords (PBKDF2-HMAC-SHA256), written as
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>" so the work factor can grow later.
QString makePasswordHash(const QString& password);
bool verifyPasswordHash(const QString& password, const QString& stored);

}  // namespace tavo
