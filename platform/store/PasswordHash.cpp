/*
 * Derives and checks salted PBKDF2-HMAC-SHA256 keys for stored passwords. makePasswordHash draws a
 * fresh random salt, derives a key with the current iteration count and joins scheme, count, salt
 * and key with '$'. verifyPasswordHash parses that text, rejects any malformed part, then derives
 * again with the stored count and salt and compares the keys. Every derivation bumps a
 * process-wide counter that passwordDerivationCount reads.
 */
#include "platform/store/PasswordHash.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>

namespace tavo {

namespace {
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
const QLatin1String kScheme("pbkdf2-sha256");

// Atomic so that derivations run on any thread are all counted without a lock.
std::atomic<long long> gDerivations{0};

// Empty when libcrypto fails (out of memory): such a key never matches and is never stored.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    ++gDerivations;
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}
}  // namespace

long long passwordDerivationCount() {
    return gDerivations.load();
}

QString makePasswordHash(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The salt is filled as 32-bit words, so kSaltBytes must stay a multiple of 4: 16 bytes are
    // four words.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    const QByteArray key = derive(password, salt, kIterations);
    if (key.isEmpty()) return {};
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool verifyPasswordHash(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounds the work a stored text can demand: a count of 0, a negative count or one above ten
    // million is refused before any derivation.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A key that does not decode to 32 bytes can never match, so it is rejected without spending a
    // derivation.
    if (salt.isEmpty() || expected.size() != kKeyBytes) return false;
    const QByteArray key = derive(password, salt, iterations);
    // Compared in time that does not depend on where the keys differ.
    return key.size() == kKeyBytes && CRYPTO_memcmp(key.constData(), expected.constData(), kKeyBytes) == 0;
}

}  // namespace tavo
