/*
 * Checks cQuilEt, which seals bytes in the DES-CBC container and then applies RC4, both under the
 * request key. It also checks the request helpers built on it. SealRequest renders the sealed
 * bytes as "D=" plus uppercase hex, and OpenRequest reverses that. EncryptRC4 and DecryptRC4 give
 * bare RC4 as hex, while Rc4Request gives it as raw bytes in a string.
 */
#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cQuilEt.h"
#include "tests/crypto/OpenSslOracle.h"
#include "tests/crypto/TestBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavo {
namespace {

using namespace tavo::cryptotest;

TEST(cQuilEt, EmptyTextWithZeroRandomsSealsToTheKnownRequest) {
    // An empty text still seals to one 16-byte container, or 32 hex digits. With both random
    // numbers 0 the result is fixed.
    EXPECT_EQ(SealRequest("", fixedRandom({0})), "D=FF1488FC4CB7AA84BA23BCC31577A325");

    cQuilEt seal(fixedRandom({0}));
    Bytes bytes;
    ASSERT_TRUE(seal.EncryptByte(bytes, kRequestKey));
    EXPECT_EQ(hexOf(bytes), "FF1488FC4CB7AA84BA23BCC31577A325");
}

TEST(cQuilEt, SealingIsDesCbcThenRc4UnderTheRequestKey) {
    std::uint8_t desKey[8];
    std::memcpy(desKey, kRequestKey.data(), 8);
    const Bytes rc4Key = asBytes(kRequestKey);
    std::mt19937 rng(5);
    // Sizes on both sides of the 8-byte fill boundary and across many blocks, including empty
    // data.
    for (std::size_t n : {0, 1, 7, 100, 513, 2000}) {
        const Bytes data = randomBytes(rng, n);
        const std::uint32_t r1 = rng() & 0x7FFFFFFF;
        const std::uint32_t r2 = rng() & 0x7FFFFFFF;
        cQuilEt seal(fixedRandom({r1, r2}));
        Bytes mine = data;
        ASSERT_TRUE(seal.EncryptByte(mine, kRequestKey));
        EXPECT_EQ(mine, oracle::rc4(rc4Key, oracle::desCbc(desKey, plainContainer(r1, r2, data), true))) << n;
        ASSERT_TRUE(seal.DecryptByte(mine));  // empty key: the request key of the last call
        EXPECT_EQ(mine, data) << n;
    }
}

TEST(cQuilEt, SealedRequestsOpenToTheirText) {
    struct Case {
        std::string text;
        std::size_t hexDigits;
    };
    // The sealed length is 12 header bytes plus the text, rounded up to 8, shown as hex. 4 bytes
    // give 16 and 32 digits, 5 give 24 and 48, and 13 give 32 and 64. A value of 0 leaves the
    // length unchecked.
    const Case cases[] = {
        {"", 32},
        {"abcd", 32},
        {"abcde", 48},
        {"abcdefghijkl", 48},
        {"abcdefghijklm", 64},
        {"\xE7\x9F\xAD\xE4\xBF\xA1", 32},  // two Chinese characters: 4 bytes
        {"guseSvi=1001&guseName=admin&Content=\xE4\xBD\xA0\xE5\xA5\xBD", 0},
    };
    for (const Case& c : cases) {
        const std::string ansi = Utf8ToAnsi(c.text);
        const std::string sealed = SealRequest(ansi);
        ASSERT_TRUE(sealed.starts_with("D=")) << c.text;
        if (c.hexDigits) {
            EXPECT_EQ(sealed.size() - 2, c.hexDigits) << c.text;
        }
        // Only uppercase hex digits may follow the prefix.
        EXPECT_EQ(sealed.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
        EXPECT_EQ(OpenRequest(sealed), ansi) << c.text;
    }
    // Same text, fresh random numbers: same length, different bytes.
    const std::string a = SealRequest("abc", fixedRandom({1, 2}));
    const std::string b = SealRequest("abc", fixedRandom({1, 3}));
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

TEST(cQuilEt, WithoutAKeyNothingIsSealed) {
    cQuilEt seal;
    Bytes bytes = asBytes("plain");
    EXPECT_FALSE(seal.EncryptByte(bytes));
    EXPECT_EQ(bytes, asBytes("plain"));
    EXPECT_FALSE(seal.DecryptByte(bytes));
    EXPECT_EQ(bytes, asBytes("plain"));
    EXPECT_FALSE(seal.EncryptRC4("x"));
    EXPECT_FALSE(seal.DecryptRC4("AB"));
}

TEST(cQuilEt, BrokenSealedBytesAreRefusedAndLeftUntouched) {
    cQuilEt seal;
    Bytes sealed = asBytes("text");
    ASSERT_TRUE(seal.EncryptByte(sealed, kRequestKey));
    const Bytes cases[] = {
        Bytes(sealed.begin(), sealed.end() - 1),  // not a multiple of 8
        Bytes(sealed.begin(), sealed.begin() + 8),
        Bytes(24, 0x42),  // RC4 and DES open it, but the length field is nonsense
    };
    for (const Bytes& input : cases) {
        Bytes data = input;
        EXPECT_FALSE(seal.DecryptByte(data, kRequestKey));
        EXPECT_EQ(data, input);
    }
    // Two bytes are too short for a container, and text that is not hex is refused as well.
    EXPECT_FALSE(OpenRequest("D=0011"));
    EXPECT_FALSE(OpenRequest("D=XYZ"));
}

TEST(cQuilEt, Rc4FormInHex) {
    cQuilEt seal;
    const std::optional<std::string> one = seal.EncryptRC4("A", kRequestKey);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 2u);
    EXPECT_EQ(seal.DecryptRC4(*one), "A");
    // Empty text gives an empty string rather than a failure.
    EXPECT_EQ(seal.EncryptRC4(""), "");
    EXPECT_EQ(seal.DecryptRC4(""), "");

    const std::string text = "select * from tblRM where Content='\xE4\xBD\xA0\xE5\xA5\xBD'";
    const std::optional<std::string> hex = seal.EncryptRC4(text);
    ASSERT_TRUE(hex);
    const std::string ansi = Utf8ToAnsi(text);
    // EncryptRC4 converts the text to its byte form before RC4, and DecryptRC4 converts back, so
    // the original UTF-8 text returns.
    EXPECT_EQ(*hex, hexOf(oracle::rc4(asBytes(kRequestKey), asBytes(ansi))));
    EXPECT_EQ(seal.DecryptRC4(*hex), text);
    // RC4 restarts its keystream each call, so applying Rc4Request twice returns the input. Its
    // result holds raw cipher bytes, not hex.
    EXPECT_EQ(Rc4Request(Rc4Request(ansi)), ansi);
    EXPECT_EQ(asBytes(Rc4Request(ansi)), oracle::rc4(asBytes(kRequestKey), asBytes(ansi)));
}

}  // namespace
}  // namespace tavo
