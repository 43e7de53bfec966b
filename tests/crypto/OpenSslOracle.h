#pragma once

// OpenSSL as an independent reference for the ciphers (tests and benchmarks only). DES and
// RC4 live in the legacy provider of OpenSSL 3, which is loaded on first use.

#include "shared/crypto/CryptoStatus.h"

#include <cstdint>

namespace tavo::oracle {

// Raw DES-CBC with an all-zero IV and no padding; `data` must be a multiple of 8 bytes.
Bytes desCbc(const std::uint8_t (&key)[8], const Bytes& data, bool encrypt);
// Plain DES of one block (ECB).
Bytes desEcb(const std::uint8_t (&key)[8], const Bytes& block);
// RC4 with the key length set to exactly the key's bytes.
Bytes rc4(const Bytes& key, const Bytes& data);

}  // namespace tavo::oracle
