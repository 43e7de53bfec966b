/*
 * Converts between bytes, hexadecimal text and decimal text. hexDigit and hexValue parse hex into
 * a 128-bit accumulator capped at 2^96. HexToDec prints that value in base 10, and hexByte narrows
 * it to one byte for HexToBytes. BytesToHex goes the other way, through kDigits. GetCheckSum and
 * IntToBytes are separate byte helpers that share nothing with the hex path.
 */
#include "shared/crypto/mdlConv.h"

#include <algorithm>

namespace tavo::mdlConv {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // -1 marks any character outside the three digit ranges; callers test for d < 0.
    return -1;
}

using Wide = unsigned __int128;
constexpr Wide kLimit = Wide(1) << 96;  // the exact range of the decimal arithmetic

// The value of a hex text; 0 for any non-hex character; empty optional past the exact range.
std::optional<Wide> hexValue(std::string_view hex) {
    Wide value = 0;
    for (char c : hex) {
        const int d = hexDigit(c);
        if (d < 0) return Wide(0);
        value = value * 16 + Wide(d);
        // Checked after each digit, so the value never passes 16 × 2^96, well inside 128 bits.
        // Twenty-four F digits still fit; a 25th digit reaches the limit.
        if (value >= kLimit) return std::nullopt;
    }
    return value;
}

std::optional<std::uint8_t> hexByte(std::string_view piece) {
    const std::optional<Wide> v = hexValue(piece);
    // For example, a separated piece "FF" gives 255, while "100" gives 256 and fails.
    if (!v || *v > 255) return std::nullopt;
    return std::uint8_t(*v);
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::optional<std::string> HexToDec(std::string_view hex) {
    std::optional<Wide> v = hexValue(hex);
    if (!v) return std::nullopt;
    Wide value = *v;
    std::string out;
    // The do-while prints "0" for a zero value. Digits come out least significant first and are
    // reversed afterwards: 0x1F = 31 pushes '1', then '3'.
    do {
        out.push_back(char('0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::uint8_t GetCheckSum(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t leftOut) {
    // This also covers an empty span. With start past end the loop does not run and the result is
    // 0; for 5 bytes and leftOut 1, indices start through 3 are summed.
    if (leftOut >= bytes.size()) return 0;
    const std::size_t end = bytes.size() - leftOut;  // one past the last byte counted
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i) sum += bytes[i];
    // The sum is kept in 32 bits and masked once at the end: bytes 200 and 100 give 300, stored as
    // 44.
    return std::uint8_t(sum & 0xFF);
}

std::array<std::uint8_t, 2> IntToBytes(std::int16_t value, bool lowFirst) {
    const auto u = static_cast<std::uint16_t>(value);
    const auto high = std::uint8_t(u >> 8);
    const auto low = std::uint8_t(u & 0xFF);
    return lowFirst ? std::array<std::uint8_t, 2>{low, high} : std::array<std::uint8_t, 2>{high, low};
}

std::string BytesToHex(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end,
                       std::string_view separator) {
    if (bytes.empty()) return {};
    // end 0 means the last byte, and a larger end is clamped: 4 bytes with end 10 give last = 3.
    const std::size_t last = end == 0 ? bytes.size() - 1 : std::min(end, bytes.size() - 1);
    if (start > last) return {};
    std::string out;
    out.reserve((last - start + 1) * (2 + separator.size()));
    for (std::size_t i = start; i <= last; ++i) {
        if (i != start) out.append(separator);
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

std::string BytesToHex(std::string_view bytes, std::size_t start, std::size_t end, std::string_view separator) {
    return BytesToHex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), start, end,
                      separator);
}

std::optional<Bytes> HexToBytes(std::string_view hex, std::string_view separator) {
    Bytes out;
    if (hex.empty()) return out;
    if (separator.empty()) {
        out.reserve(hex.size() / 2 + 1);
        std::size_t pos = 0;
        // An odd length reads the first digit alone: "ABC" gives 0x0A, then 0xBC.
        if (hex.size() % 2 == 1) {
            const char first[2] = {'0', hex[0]};
            out.push_back(*hexByte(std::string_view(first, 2)));
            pos = 1;
        }
        for (; pos < hex.size(); pos += 2) out.push_back(*hexByte(hex.substr(pos, 2)));  // two digits fit a byte
        return out;
    }
    std::size_t begin = 0;
    while (true) {
        const std::size_t at = hex.find(separator, begin);
        // An empty piece parses as 0 through hexValue: "01,,02" with separator "," gives 1, 0, 2.
        const std::optional<std::uint8_t> b =
            hexByte(hex.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin));
        if (!b) return std::nullopt;
        out.push_back(*b);
        if (at == std::string_view::npos) break;
        begin = at + separator.size();
    }
    return out;
}

}  // namespace tavo::mdlConv
