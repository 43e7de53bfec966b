#pragma once

// cQuilEt: request sealing.
//
// Form 1 (every HTTP request): the byte form of the parameter text is wrapped in a DES
// container (cDES, CBC, zero IV), the whole container is passed once more through RC4, both
// under one key text, and the result is sent as "D=" + upper-case hex (mdlConv::BytesToHex).
// Form 2 (the UDP links): RC4 alone over the byte form, sent as raw bytes.
//
// Callers pass kRequestKey (shared/crypto/RequestKey.h) as `key`. An empty key keeps the key
// of the previous call (`iKey`).

#include "shared/crypto/CryptoStatus.h"
#include "shared/crypto/cDES.h"
#include "shared/crypto/cRC4.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavo {

class cQuilEt {
public:
    cQuilEt();
    // Tests fix the container's two random numbers through this source.
    explicit cQuilEt(cDES::RandomSource random);

    // The key text that the next operation hands to both ciphers; empty at creation.
    std::string iKey;

    // RC4 form of a text (UTF-8), written as upper-case hex. Empty optional when RC4 has no key.
    [[nodiscard]] std::optional<std::string> EncryptRC4(std::string_view sData, std::string_view key = {});
    // Inverse: hex -> bytes -> RC4 -> text (UTF-8) through code page 936. Empty optional when
    // RC4 has no key or a hex piece is worth more than 255.
    [[nodiscard]] std::optional<std::string> DecryptRC4(std::string_view sData, std::string_view key = {});

    // Seals the bytes in place (form 1 without the hex and the "D="). False, with `bArray`
    // unchanged, when the sealing cannot be done (no key text was ever given).
    [[nodiscard]] bool EncryptByte(Bytes& bArray, std::string_view key = {});
    // Opens sealed bytes in place. False, with `bArray` unchanged, when RC4 has no key or the
    // deciphered bytes are not a well-formed container.
    [[nodiscard]] bool DecryptByte(Bytes& bArray, std::string_view key = {});

private:
    void takeKey(std::string_view key);

    cRC4 rc4_;
    cDES des_;
};

// Convenience for every caller of form 1: "D=" + upper-case hex of the sealed byte form
// (code page 936 bytes in `ansi`) under kRequestKey. Cannot fail with the request key.
std::string SealRequest(std::string_view ansi, cDES::RandomSource random = {});
// Inverse of SealRequest: accepts "D=<hex>" or the bare hex; gives the sealed bytes back.
std::optional<std::string> OpenRequest(std::string_view sealed);

// Form 2 under kRequestKey: RC4 over the bytes (the same call seals and opens).
std::string Rc4Request(std::string_view bytes);
// The same keystream, for bytes enciphered a piece at a time.
cRC4::Keystream Rc4RequestStream();

}  // namespace tavo
