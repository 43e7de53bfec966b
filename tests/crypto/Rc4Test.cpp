/*
 * Checks cRC4 against published vectors and OpenSSL's RC4, then its key rules, error results,
 * progress reports, and string and file forms. An object keeps the last key text it was given, so
 * calls without a key reuse it. Each call starts the keystream afresh.
 */
#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cRC4.h"
#include "tests/crypto/OpenSslOracle.h"
#include "tests/crypto/TestBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavo {
namespace {

using namespace tavo::cryptotest;

TEST(cRC4, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const Case& c : cases) {
        cRC4 rc4;
        Bytes data = asBytes(c.plain);
        ASSERT_TRUE(rc4.EncryptByte(data, c.key));
        EXPECT_EQ(hexOf(data), c.cipher) << c.key;
    }
}

TEST(cRC4, AgreesWithOpenSslAndRestartsEveryCall) {
    std::mt19937 rng(99);
    for (int i = 0; i < 60; ++i) {
        // Key texts of ASCII letters, 1 to 20 characters: every byte of the text takes part.
        std::string key;
        // Letters only, so the text has as many bytes as characters and the whole text becomes the
        // key.
        for (std::size_t k = 1 + rng() % 20; k > 0; --k) key.push_back(char('A' + rng() % 26));
        // Lengths run from 0 to 2999, so empty data is covered too.
        const Bytes data = randomBytes(rng, rng() % 3000);
        cRC4 rc4;
        Bytes mine = data;
        ASSERT_TRUE(rc4.EncryptByte(mine, key));
        ASSERT_EQ(mine, oracle::rc4(asBytes(key), data)) << key;
        Bytes again = data;  // same object, same key: the same keystream
        ASSERT_TRUE(rc4.EncryptByte(again));
        ASSERT_EQ(again, mine);
        // Decryption applies the same keystream XOR, so it undoes the first call.
        ASSERT_TRUE(rc4.DecryptByte(mine));
        ASSERT_EQ(mine, data);
    }
}

TEST(cRC4, KeyUsesAsManyBytesAsTheTextHasCharacters) {
    // Two Chinese characters are four bytes of the byte form, but only the first two cycle.
    const std::string key = "\xE4\xB8\xAD\xE6\x96\x87";
    const std::string ansi = Utf8ToAnsi(key);
    ASSERT_EQ(ansi.size(), 4u);
    const Bytes data(64, 0);
    cRC4 rc4;
    Bytes mine = data;
    ASSERT_TRUE(rc4.EncryptByte(mine, key));
    // Only the first two bytes of ansi form the key: one key byte per character of the text, taken
    // from the converted form.
    EXPECT_EQ(mine, oracle::rc4(Bytes(ansi.begin(), ansi.begin() + 2), data));
}

TEST(cRC4, WithoutKeyNothingPassesAsEnciphered) {
    cRC4 rc4;
    Bytes data = asBytes("secret");
    EXPECT_FALSE(rc4.HasKey());
    // A missing key is an error, not a pass-through. The bytes stay as they were, and the string
    // forms return nothing.
    EXPECT_EQ(rc4.EncryptByte(data).error(), CryptoError::NoKey);
    EXPECT_EQ(rc4.DecryptByte(data).error(), CryptoError::NoKey);
    EXPECT_EQ(data, asBytes("secret"));
    EXPECT_FALSE(rc4.EncryptString("secret"));
    EXPECT_FALSE(rc4.DecryptString(data));

    // An empty key through the property drops a key that was there.
    ASSERT_TRUE(rc4.Key("abc"));
    // The property call itself reports EmptyKey as its result while clearing the key.
    EXPECT_EQ(rc4.Key("").error(), CryptoError::EmptyKey);
    EXPECT_FALSE(rc4.HasKey());
    EXPECT_EQ(rc4.EncryptByte(data).error(), CryptoError::NoKey);
    EXPECT_EQ(data, asBytes("secret"));
    // The same text applied again keys it afresh.
    ASSERT_TRUE(rc4.EncryptByte(data, "abc"));
    EXPECT_EQ(data, oracle::rc4(asBytes("abc"), asBytes("secret")));
}

TEST(cRC4, ProgressFollowsThePacingRule) {
    auto run = [](std::size_t n) {
        std::vector<int> seen;
        cRC4 rc4;
        rc4.setProgressHandler([&](int p) { seen.push_back(p); });
        Bytes data(n, 0);
        EXPECT_TRUE(rc4.EncryptByte(data, kRequestKey));
        return seen;
    };
    std::vector<int> tens;
    for (int p = 0; p <= 100; p += 10) tens.push_back(p);
    std::vector<int> all;
    for (int p = 0; p <= 100; ++p) all.push_back(p);
    // With no data only the final 100 is reported. 3 bytes give one report per byte plus 100,
    // while 200 and 5000 bytes give each percent exactly once.
    EXPECT_EQ(run(0), std::vector<int>{100});
    EXPECT_EQ(run(3), (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(run(10), tens);
    EXPECT_EQ(run(200), all);
    EXPECT_EQ(run(5000), all);
}

TEST(cRC4, StringsAndFiles) {
    cRC4 rc4;
    const std::string text = "\xE5\x9B\x9E\xE5\xA4\x8D OK";  // two Chinese characters and ASCII
    const std::optional<Bytes> cipher = rc4.EncryptString(text, kRequestKey);
    ASSERT_TRUE(cipher);
    // The two characters take 4 bytes after conversion, plus 3 for " OK". RC4 keeps the length, so
    // the result is 7 bytes.
    EXPECT_EQ(cipher->size(), 7u);
    EXPECT_EQ(rc4.DecryptString(*cipher), text);

    test::TempHome home;
    const std::filesystem::path dir = home.program().toStdString();
    std::ofstream(dir / "a.bin", std::ios::binary) << "payload";
    ASSERT_TRUE(rc4.EncryptFile(dir / "a.bin", dir / "b.bin"));
    ASSERT_TRUE(rc4.DecryptFile(dir / "b.bin", dir / "c.bin"));
    std::ifstream in(dir / "c.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
    // A missing source fails without creating the destination file.
    EXPECT_EQ(rc4.EncryptFile(dir / "missing", dir / "d.bin").error(), CryptoError::SourceMissing);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.bin"));
}

}  // namespace
}  // namespace tavo
