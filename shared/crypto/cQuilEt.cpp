/*
 * Seals and opens request bytes in two layers: a DES container from cDES first, then RC4 over the
 * whole result. Both layers are keyed with the same key text, held in iKey. Every member operation
 * calls takeKey first, so an empty key argument reuses the last stored text. The RC4-only members
 * convert between UTF-8 text, code page 936 bytes and hex. The free functions apply kRequestKey:
 * SealRequest and OpenRequest add or strip the "D=" prefix and the hex, and Rc4Request and
 * Rc4RequestStream use a bare cRC4 for the second form.
 */
#include "shared/crypto/cQuilEt.h"

#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/RequestKey.h"
#include "shared/crypto/mdlConv.h"

#include <utility>

namespace tavo {

cQuilEt::cQuilEt() = default;

cQuilEt::cQuilEt(cDES::RandomSource random) : des_(std::move(random)) {}

void cQuilEt::takeKey(std::string_view key) {
    // An empty argument leaves iKey as it was, so an object keyed once can be called again without
    // a key.
    if (!key.empty()) iKey = key;
}

bool cQuilEt::EncryptByte(Bytes& bArray, std::string_view key) {
    takeKey(key);
    // RC4 is keyed first: without a key the request cannot be sealed, and the bytes are left
    // as they were instead of half sealed.
    if (!iKey.empty() && !rc4_.Key(iKey)) return false;
    if (!rc4_.HasKey()) return false;
    if (!des_.EncryptByte(bArray, iKey)) return false;
    return rc4_.EncryptByte(bArray).ok();
}

bool cQuilEt::DecryptByte(Bytes& bArray, std::string_view key) {
    takeKey(key);
    if (!iKey.empty() && !rc4_.Key(iKey)) return false;
    // Opening undoes the layers in reverse order: RC4 comes off first, then the DES container is
    // checked and unwrapped under the same key text.
    if (!rc4_.DecryptByte(bArray)) return false;
    if (!des_.DecryptByte(bArray, iKey)) {
        // RC4 undoes itself: the caller gets its bytes back as they came.
        (void)rc4_.EncryptByte(bArray);
        return false;
    }
    return true;
}

std::optional<std::string> cQuilEt::EncryptRC4(std::string_view sData, std::string_view key) {
    takeKey(key);
    const std::string ansi = Utf8ToAnsi(sData);
    Bytes bytes(ansi.begin(), ansi.end());
    // When iKey is empty this passes an empty key, so RC4 keeps whatever key it already holds and
    // fails only if it never had one.
    if (!rc4_.EncryptByte(bytes, iKey)) return std::nullopt;
    return mdlConv::BytesToHex(bytes);
}

std::optional<std::string> cQuilEt::DecryptRC4(std::string_view sData, std::string_view key) {
    takeKey(key);
    std::optional<Bytes> bytes = mdlConv::HexToBytes(sData);
    if (!bytes) return std::nullopt;
    if (!rc4_.DecryptByte(*bytes, iKey)) return std::nullopt;
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string SealRequest(std::string_view ansi, cDES::RandomSource random) {
    cQuilEt seal(std::move(random));
    Bytes bytes(ansi.begin(), ansi.end());
    if (!seal.EncryptByte(bytes, kRequestKey)) return {};  // not reached with the request key
    return "D=" + mdlConv::BytesToHex(bytes);
}

std::optional<std::string> OpenRequest(std::string_view sealed) {
    if (sealed.starts_with("D=")) sealed.remove_prefix(2);
    std::optional<Bytes> bytes = mdlConv::HexToBytes(sealed);
    if (!bytes) return std::nullopt;
    // A fresh object per call, so an iKey left by one request never carries into another.
    cQuilEt seal;
    if (!seal.DecryptByte(*bytes, kRequestKey)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string Rc4Request(std::string_view bytes) {
    cRC4 rc4;
    std::string out(bytes);
    (void)rc4.EncryptBytes(reinterpret_cast<std::uint8_t*>(out.data()), out.size(), kRequestKey);
    return out;
}

cRC4::Keystream Rc4RequestStream() {
    cRC4 rc4;
    return *rc4.keystream(kRequestKey);  // the request key is never empty
}

}  // namespace tavo
