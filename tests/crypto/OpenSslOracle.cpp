/*
 * Runs OpenSSL's DES-CBC, DES-ECB and RC4 over a whole buffer in one call, as a reference for the
 * cipher tests. Each public function passes a cipher name to run. run loads the providers once,
 * keys the cipher with a zero IV and no padding, and throws std::runtime_error on any OpenSSL
 * failure.
 */
#include "tests/crypto/OpenSslOracle.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace tavo::oracle {
namespace {

void loadProviders() {
    // A function-local static runs its initializer once. If the lambda throws, the next call tries
    // the loading again.
    static const bool loaded = [] {
        // Once legacy is loaded explicitly the default provider must be loaded as well.
        if (!OSSL_PROVIDER_load(nullptr, "legacy") || !OSSL_PROVIDER_load(nullptr, "default")) {
            throw std::runtime_error("OpenSSL providers unavailable");
        }
        return true;
    }();
    (void)loaded;
}

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

Bytes run(const char* name, const std::uint8_t* key, int keyLength, const Bytes& data, bool encrypt) {
    loadProviders();
    Cipher cipher(EVP_CIPHER_fetch(nullptr, name, nullptr), EVP_CIPHER_free);
    Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!cipher || !ctx) throw std::runtime_error(std::string("OpenSSL cipher unavailable: ") + name);
    const std::uint8_t iv[8] = {};
    // The key length is set between the two init calls. The first call fixes the cipher and
    // direction, so RC4 can then take a key of any length before the second call supplies the key
    // and IV.
    if (!EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(ctx.get(), keyLength) ||
        !EVP_CipherInit_ex2(ctx.get(), nullptr, key, iv, encrypt ? 1 : 0, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(ctx.get(), 0)) {
        throw std::runtime_error("OpenSSL init failed");
    }
    // With padding off the output matches the input length. The 16 spare bytes are only room and
    // are trimmed by the resize below.
    Bytes out(data.size() + 16);
    int written = 0;
    int tail = 0;
    if (!EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), int(data.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail)) {
        throw std::runtime_error("OpenSSL cipher failed");
    }
    out.resize(std::size_t(written + tail));
    return out;
}

}  // namespace

Bytes desCbc(const std::uint8_t (&key)[8], const Bytes& data, bool encrypt) {
    return run("DES-CBC", key, 8, data, encrypt);
}

Bytes desEcb(const std::uint8_t (&key)[8], const Bytes& block) {
    return run("DES-ECB", key, 8, block, true);
}

Bytes rc4(const Bytes& key, const Bytes& data) {
    return run("RC4", key.data(), int(key.size()), data, true);
}

}  // namespace tavo::oracle
