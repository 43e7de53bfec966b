/*
 * Table-driven checks of the conversion helpers: hex text to decimal text up to 96 bits, a
 * one-byte sum over a byte range, a 16-bit value split into two bytes in either order, and both
 * directions between bytes and hex text with an optional range and separator.
 */
#include "shared/crypto/mdlConv.h"
#include "tests/crypto/TestBytes.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace tavo::cryptotest;
using namespace tavo::mdlConv;

TEST(mdlConv, HexToDec) {
    const std::pair<const char*, const char*> cases[] = {
        {"1F4", "500"},
        {"ff", "255"},
        {"0A", "10"},
        {"FFFF", "65535"},
        {"", "0"},
        {"1G", "0"},
        {"G1", "0"},
        {"000", "0"},
        {"7fffffff", "2147483647"},
        {"FFFFFFFFFFFFFFFFFFFFFFFF", "79228162514264337593543950335"},  // 24 digits: 2^96 - 1
    };
    // Any character that is not a hex digit, wherever it stands, gives "0" rather than the value
    // of the digits before it. An empty string also gives "0".
    for (auto [hex, dec] : cases) EXPECT_EQ(HexToDec(hex), dec) << hex;
    // 24 hex digits is the widest accepted input. One more digit gives an empty result instead of
    // wrapping.
    EXPECT_FALSE(HexToDec("1000000000000000000000000"));  // 2^96
}

TEST(mdlConv, GetCheckSum) {
    const Bytes frame = hexBytes("68000300000000");
    // Only the low byte of the sum is kept: 0x68 + 0x03 = 0x6B here, and 0xFF + 0xA6 = 0x1A5 below
    // gives 0xA5.
    EXPECT_EQ(GetCheckSum(frame), 0x6B);
    const Bytes wraps = hexBytes("FFA6");  // 0x1A5
    EXPECT_EQ(GetCheckSum(wraps), 0xA5);
    const Bytes tail = hexBytes("0102030405");
    // The second argument is the first index and the third counts trailing bytes left out. So (0,
    // 2) adds 01+02+03 = 06, and (1, 0) adds 02+03+04+05 = 0x0E.
    EXPECT_EQ(GetCheckSum(tail, 0, 2), 0x06);
    EXPECT_EQ(GetCheckSum(tail, 1, 0), 0x0E);
    EXPECT_EQ(GetCheckSum(tail, 5, 0), 0);  // start past the end
    EXPECT_EQ(GetCheckSum(tail, 0, 5), 0);  // everything left out
    EXPECT_EQ(GetCheckSum(Bytes{}), 0);
}

TEST(mdlConv, IntToBytes) {
    struct Case {
        std::int16_t value;
        const char* highFirst;
        const char* lowFirst;
    };
    // Without the flag the high byte comes first. Negative values appear in two's complement, so
    // -1 is FFFF and -32768 is 8000 or 0080.
    const Case cases[] = {
        {500, "01F4", "F401"}, {10, "000A", "0A00"},     {0, "0000", "0000"},     {511, "01FF", "FF01"},
        {-1, "FFFF", "FFFF"},  {-32768, "8000", "0080"}, {32767, "7FFF", "FF7F"},
    };
    for (const Case& c : cases) {
        const auto hi = IntToBytes(c.value);
        const auto lo = IntToBytes(c.value, true);
        EXPECT_EQ(BytesToHex(std::span<const std::uint8_t>(hi)), c.highFirst) << c.value;
        EXPECT_EQ(BytesToHex(std::span<const std::uint8_t>(lo)), c.lowFirst) << c.value;
    }
}

TEST(mdlConv, BytesToHex) {
    struct Case {
        Bytes bytes;
        std::size_t start;
        std::size_t end;
        const char* separator;
        const char* expected;
    };
    // The end index is inclusive, and an end of 0, or one past the data, stands for the last byte.
    // The separator goes only between bytes, never after the last.
    const Case cases[] = {
        {{0x0A, 0xFF, 0x00}, 0, 0, "", "0AFF00"},
        {{0x0A, 0xFF, 0x00}, 0, 0, " ", "0A FF 00"},
        {{0x41}, 0, 0, "", "41"},
        {{0x01, 0x02, 0x03}, 1, 2, "-", "02-03"},
        {{}, 0, 0, "", ""},
        {{0x01, 0x02}, 2, 0, "", ""},        // start past the end
        {{0x01, 0x02}, 0, 9, ":", "01:02"},  // end past the end is the last byte
    };
    for (const Case& c : cases) EXPECT_EQ(BytesToHex(c.bytes, c.start, c.end, c.separator), c.expected);
}

TEST(mdlConv, HexToBytes) {
    struct Case {
        const char* hex;
        const char* separator;
        Bytes expected;
    };
    // Without a separator, digits pair up from the right, so "ABC" gives 0A BC. With a separator
    // each piece is one byte, and a trailing separator adds 0x00 for its empty piece.
    const Case cases[] = {
        {"0AFF", "", {0x0A, 0xFF}},
        {"0aff", "", {0x0A, 0xFF}},
        {"ABC", "", {0x0A, 0xBC}},
        {"A,FF,", ",", {0x0A, 0xFF, 0x00}},
        {"", "", {}},
        {"", ",", {}},
        {"1-2-ff", "-", {0x01, 0x02, 0xFF}},
        {"ZZ12", "", {0x00, 0x12}},  // a piece that is not hex counts as 0
    };
    for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.hex, c.separator), c.expected) << c.hex;
    EXPECT_FALSE(HexToBytes("100,1", ","));  // a piece worth more than a byte
}

}  // namespace
}  // namespace tavo
