// Hex and decimal conversions of the ciphers' text forms.
// First byte: which conversion; the rest is its input.
//   0: bytes -> hex -> bytes gives the bytes back, with and without a separator
//   1: any text -> bytes: refused only for a piece worth more than 255; what it gives,
//      written as hex again and read back, is the same bytes
//   2: HexToDec agrees with a plain reading of the digits
//   3: the checksum is the plain sum of the bytes in range

#include "shared/crypto/mdlConv.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cctype>
#include <cstdint>
#include <string>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

using Wide = unsigned __int128;

std::string decimal(Wide v) {
    std::string s;
    do {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v);
    return s;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

void roundTrip(std::string_view bytes) {
    const std::string hex = mdlConv::BytesToHex(bytes);
    FUZZ_CHECK(hex.size() == bytes.size() * 2);
    const auto back = mdlConv::HexToBytes(hex);
    FUZZ_CHECK(back && std::string(back->begin(), back->end()) == bytes);

    const std::string spaced = mdlConv::BytesToHex(bytes, 0, 0, " ");
    const auto spacedBack = mdlConv::HexToBytes(spaced, " ");
    if (!bytes.empty()) FUZZ_CHECK(spacedBack && std::string(spacedBack->begin(), spacedBack->end()) == bytes);
}

void anyText(FuzzInput& in) {
    const bool withSeparator = in.takeBool();
    const std::string_view text = in.rest();
    const auto bytes = withSeparator ? mdlConv::HexToBytes(text, ",") : mdlConv::HexToBytes(text);
    if (!withSeparator) {
        // Two characters per byte always fit, so this form never refuses.
        FUZZ_CHECK(bytes.has_value());
        FUZZ_CHECK(bytes->size() == (text.size() + 1) / 2);
    }
    if (!bytes) return;
    const std::string hex = mdlConv::BytesToHex(std::span(*bytes));
    const auto again = mdlConv::HexToBytes(hex);
    FUZZ_CHECK(again && *again == *bytes);
}

void hexToDec(std::string_view text) {
    const auto got = mdlConv::HexToDec(text);
    // Read from the first digit to the last: a non-hex character makes the result "0" at
    // once, a value that reaches 2^96 first is refused.
    Wide v = 0;
    for (char c : text) {
        if (!isHexDigit(c)) {
            FUZZ_CHECK_MSG(got && *got == "0", std::string(text));
            return;
        }
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
        v = v * 16 + Wide(d);
        if (v >= (Wide(1) << 96)) {
            FUZZ_CHECK(!got.has_value());
            return;
        }
    }
    FUZZ_CHECK_MSG(got && *got == decimal(v), std::string(text) + " -> " + got.value_or("<none>"));
}

void checkSum(FuzzInput& in) {
    const std::size_t start = in.takeByte(), leftOut = in.takeByte();
    const std::string_view bytes = in.rest();
    const std::span span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    unsigned sum = 0;
    for (std::size_t i = start; i + leftOut < bytes.size(); ++i) sum += std::uint8_t(bytes[i]);
    FUZZ_CHECK(mdlConv::GetCheckSum(span, start, leftOut) == std::uint8_t(sum));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    switch (in.takeByte() % 4) {
        case 0:
            roundTrip(in.rest());
            break;
        case 1:
            anyText(in);
            break;
        case 2:
            hexToDec(in.rest());
            break;
        default:
            checkSum(in);
            break;
    }
    return 0;
}
