// The DES container, request sealing and the RC4 form.
// First byte: which operation; then (where asked) a key text up to a 0 byte; the rest is data.
//   0: a container opened from any bytes: refused leaves the bytes as they were; opened,
//      the data sealed again (fixed random numbers) opens to the same data
//   1: any data in a container under any key opens to the same data, at the documented size
//   2: sealed requests: any bytes that open are a request that seals and opens again to the
//      same; any data sealed opens to itself; a refusal leaves the bytes as they were
//   3: the RC4 form undoes itself

#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cDES.h"
#include "shared/crypto/cQuilEt.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cstdint>
#include <string>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

Bytes toBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::uint32_t fixedRandom() {
    return 0x12345678u;
}

void openContainer(FuzzInput& in) {
    const std::string key(in.takeUntilZero());
    const Bytes original = toBytes(in.rest());
    Bytes data = original;
    cDES des(fixedRandom);
    const CryptoStatus st = des.DecryptByte(data, key);
    if (!st) {
        FUZZ_CHECK_MSG(data == original, st.text());
        return;
    }
    FUZZ_CHECK(data.size() + 12 <= original.size());
    Bytes again = data;
    FUZZ_CHECK(des.EncryptByte(again, key));
    FUZZ_CHECK(again.size() == 8 * ((data.size() + 12 + 7) / 8));
    FUZZ_CHECK(des.DecryptByte(again, key));
    FUZZ_CHECK(again == data);
}

void containerRoundTrip(FuzzInput& in) {
    const std::string key(in.takeUntilZero());
    const Bytes original = toBytes(in.rest());
    Bytes data = original;
    cDES des;
    FUZZ_CHECK(des.EncryptByte(data, key));
    FUZZ_CHECK(data.size() == 8 * ((original.size() + 12 + 7) / 8));
    cDES other;  // a fresh object keyed by the same text
    FUZZ_CHECK(other.DecryptByte(data, key));
    FUZZ_CHECK(data == original);
}

void sealedRequests(FuzzInput& in) {
    const bool asHex = in.takeBool();
    const std::string_view rest = in.rest();

    // Any data sealed opens to itself.
    const std::string sealed = SealRequest(rest);
    FUZZ_CHECK(sealed.starts_with("D="));
    const auto opened = OpenRequest(sealed);
    FUZZ_CHECK(opened && *opened == rest);

    if (asHex) {
        // Any text offered as a sealed request: what opens seals and opens again.
        if (const auto text = OpenRequest(rest)) {
            const auto again = OpenRequest(SealRequest(*text, fixedRandom));
            FUZZ_CHECK(again && *again == *text);
        }
        return;
    }
    // Any bytes offered as a sealed container: a refusal leaves them as they came.
    const Bytes original = toBytes(rest);
    Bytes data = original;
    cQuilEt seal;
    if (!seal.DecryptByte(data, kRequestKey)) FUZZ_CHECK(data == original);
}

void rc4Form(FuzzInput& in) {
    const std::string_view data = in.rest();
    const std::string once = Rc4Request(data);
    FUZZ_CHECK(once.size() == data.size());
    FUZZ_CHECK(Rc4Request(once) == data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    switch (in.takeByte() % 4) {
        case 0:
            openContainer(in);
            break;
        case 1:
            containerRoundTrip(in);
            break;
        case 2:
            sealedRequests(in);
            break;
        default:
            rc4Form(in);
            break;
    }
    return 0;
}
