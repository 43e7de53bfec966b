/*
 * Checks the DES block cipher against textbook examples and OpenSSL, then the cDES container built
 * on it. As the header test reads it, the container holds two 32-bit random numbers and the data
 * length, all low byte first, followed by the data and fill up to a multiple of 8. The whole
 * container is enciphered with DES-CBC from a zero IV. Random numbers come from fixedRandom so
 * results can be matched against the OpenSSL reference. The tests cover sizes, key texts, refused
 * input, progress reports, and the string and file forms.
 */
#include "shared/crypto/DesBlock.h"
#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cDES.h"
#include "tests/crypto/OpenSslOracle.h"
#include "tests/crypto/TestBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavo {
namespace {

using namespace tavo::cryptotest;
using namespace std::string_literals;

DesBlock::Key keyOf(std::string_view hex) {
    const Bytes b = hexBytes(hex);
    DesBlock::Key k{};
    // Only the first 8 bytes are copied, so the hex must give at least 8 bytes.
    std::memcpy(k.data(), b.data(), 8);
    return k;
}

TEST(DesBlock, ClassicWorkedExamples) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
    };
    for (const Case& c : cases) {
        DesBlock des(keyOf(c.key));
        Bytes block = hexBytes(c.plain);
        // Input and output may be the same buffer; the block is enciphered in place.
        des.encryptBlock(block.data(), block.data());
        EXPECT_EQ(hexOf(block), c.cipher) << c.key;
        des.decryptBlock(block.data(), block.data());
        EXPECT_EQ(hexOf(block), c.plain) << c.key;
    }
}

TEST(DesBlock, AgreesWithOpenSslOnRandomKeysAndBlocks) {
    // A fixed seed keeps the 200 cases the same from run to run.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const Bytes keyBytes = randomBytes(rng, 8);
        std::uint8_t key[8];
        std::memcpy(key, keyBytes.data(), 8);
        DesBlock::Key k{};
        // The same key goes to the oracle as a plain array and to DesBlock as its Key type.
        std::memcpy(k.data(), key, 8);
        const Bytes block = randomBytes(rng, 8);
        Bytes mine(8);
        DesBlock(k).encryptBlock(block.data(), mine.data());
        ASSERT_EQ(hexOf(mine), hexOf(oracle::desEcb(key, block))) << hexOf(keyBytes);
    }
}

TEST(cDES, ContainerAgreesWithOpenSslCbcForRandomData) {
    std::uint8_t key[8];
    std::memcpy(key, kRequestKey.data(), 8);
    std::mt19937 rng(2024);
    // Every length from 1 to 40 covers each fill size several times. After that the step is 37, so
    // 77, 114 and so on up to 1964.
    for (std::size_t n = 1; n <= 2000; n += (n < 40 ? 1 : 37)) {
        const std::uint32_t r1 = rng() & 0x7FFFFFFF;
        const std::uint32_t r2 = rng() & 0x7FFFFFFF;
        const Bytes data = randomBytes(rng, n);
        const std::string expected = hexOf(oracle::desCbc(key, plainContainer(r1, r2, data), true));
        // A buffer of exactly the data, and one with room for the container whose spare bytes
        // hold leftovers of an earlier, longer content: the room is sealed in place, and the
        // leftovers never reach the padding.
        for (const bool withRoom : {false, true}) {
            // A fresh object for each variant, so each one draws r1 and r2 in the same order.
            cDES des(fixedRandom({r1, r2}));
            Bytes sealed;
            if (withRoom) {
                // Capacity n + 24 exceeds the largest container, n + 12 + 7, and shrinking with
                // resize keeps that capacity. So sealing can grow the vector without moving it.
                sealed.assign(n + 24, 0xEE);
                sealed.resize(n);
                std::memcpy(sealed.data(), data.data(), n);
            } else {
                sealed = data;
            }
            const std::uint8_t* before = sealed.data();
            ASSERT_TRUE(des.EncryptByte(sealed, kRequestKey));
            ASSERT_EQ(hexOf(sealed), expected) << n << (withRoom ? " with room" : "");
            if (withRoom) {
                EXPECT_EQ(sealed.data(), before) << n << ": a buffer with room is sealed in place";
            }
            ASSERT_TRUE(des.DecryptByte(sealed));
            ASSERT_EQ(sealed, data) << n;
        }
    }
}

TEST(cDES, ContainerLengthFollowsDataLength) {
    // Container size is 12 + n rounded up to 8: 0 gives 16, 5 gives 17 then 24, 13 gives 25 then
    // 32, and 21 gives 33 then 40.
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 16},  {4, 16},  {5, 24}, {12, 24},
                                                         {13, 32}, {20, 32}, {21, 40}};
    // The default object draws its own random numbers, so only the size and the round trip are
    // checked.
    cDES des;
    for (auto [n, expected] : sizes) {
        Bytes data(n, 0xAB);
        ASSERT_TRUE(des.EncryptByte(data, kRequestKey));
        EXPECT_EQ(data.size(), expected) << n;
        ASSERT_TRUE(des.DecryptByte(data));
        EXPECT_EQ(data, Bytes(n, 0xAB)) << n;
    }
}

TEST(cDES, HeaderCarriesRandomNumbersAndLittleEndianLength) {
    // Deciphered independently so the layout itself is checked, not just the round trip.
    std::uint8_t key[8];
    std::memcpy(key, kRequestKey.data(), 8);
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    cDES des(fixedRandom({0x01020304, 2147483647u}));
    Bytes sealed = data;
    ASSERT_TRUE(des.EncryptByte(sealed, kRequestKey));
    const Bytes plain = oracle::desCbc(key, sealed, false);
    // Bytes 0-3 are 0x01020304 and bytes 4-7 are 2147483647, each low byte first. Bytes 8-11 are
    // 300 = 0x12C, stored as 2C 01 00 00.
    EXPECT_EQ(hexOf(Bytes(plain.begin(), plain.begin() + 12)), "04030201FFFFFF7F2C010000");
    EXPECT_EQ(Bytes(plain.begin() + 12, plain.end()), data);  // 312 bytes: no fill needed
}

TEST(cDES, RandomBytesChangeEveryCipherBlock) {
    const Bytes data(40, 'x');
    cDES a(fixedRandom({1, 2}));
    cDES b(fixedRandom({1, 3}));
    Bytes ca = data;
    Bytes cb = data;
    ASSERT_TRUE(a.EncryptByte(ca, kRequestKey));
    ASSERT_TRUE(b.EncryptByte(cb, kRequestKey));
    ASSERT_EQ(ca.size(), cb.size());
    // Only the second random number differs, and it sits in the first block. CBC chaining carries
    // that change into every later 8-byte block of the 56-byte result (40 + 12 rounded up).
    for (std::size_t o = 0; o < ca.size(); o += 8) {
        EXPECT_NE(Bytes(ca.begin() + o, ca.begin() + o + 8), Bytes(cb.begin() + o, cb.begin() + o + 8)) << o;
    }
}

TEST(cDES, KeyTextGivesItsFirstCharactersBytes) {
    struct Case {
        const char* text;
        const char* keyHex;
    };
    const Case cases[] = {
        {"abc", "6162630000000000"},
        {"abcdefghij", "6162636465666768"},
        {kRequestKey.data(), "4B63725464775075"},  // the constant is a literal, so NUL-terminated
        // Five two-byte characters: five bytes of the byte form, then zeros.
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAF\x86\xE9\x92\xA5\xE5\x95\x8A", "D6D0CEC4C3000000"},
        {"", "0000000000000000"},
    };
    for (const Case& c : cases) {
        // The key takes one byte of the converted text per character, up to 8, and fills the rest
        // with zeros. "abc" gives three bytes, and ten letters are cut to eight.
        const DesBlock::Key k = cDES::KeyBytes(c.text);
        EXPECT_EQ(hexOf(Bytes(k.begin(), k.end())), c.keyHex) << c.text;
    }
}

TEST(cDES, KeysActAsTheirKeyBytes) {
    // Whatever route a key text takes (argument, property, empty after a real one), the
    // cipher is DES under the key bytes that text gives.
    std::uint8_t zero[8] = {};
    std::uint8_t abc[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    const Bytes data = asBytes("some request text");

    // Each encryption here draws 5 and 6 again, so all four results compare with each other and
    // with the oracle.
    cDES des(fixedRandom({5, 6}));
    Bytes fresh = data;  // never keyed: the all-zero key
    ASSERT_TRUE(des.EncryptByte(fresh));
    EXPECT_EQ(fresh, oracle::desCbc(zero, plainContainer(5, 6, data), true));

    Bytes viaArgument = data;
    ASSERT_TRUE(des.EncryptByte(viaArgument, "abc"));
    EXPECT_EQ(viaArgument, oracle::desCbc(abc, plainContainer(5, 6, data), true));

    Bytes keptKey = data;  // an empty argument keeps "abc"
    ASSERT_TRUE(des.EncryptByte(keptKey));
    EXPECT_EQ(keptKey, viaArgument);

    // Setting the empty key text returns to the all-zero key, so the result equals the never-keyed
    // one.
    des.Key("");
    Bytes emptyProperty = data;
    ASSERT_TRUE(des.EncryptByte(emptyProperty));
    EXPECT_EQ(emptyProperty, fresh);
}

TEST(cDES, BrokenContainersAreRefusedAndLeftUntouched) {
    std::uint8_t key[8];
    std::memcpy(key, kRequestKey.data(), 8);
    // Enciphers a container of 0x55 bytes whose length field, bytes 8 to 11, holds n low byte
    // first.
    auto withLength = [&](std::int32_t n, std::size_t total) {
        Bytes plain(total, 0x55);
        for (int i = 0; i < 4; ++i) plain[8 + i] = std::uint8_t(std::uint32_t(n) >> (8 * i));
        return oracle::desCbc(key, plain, true);
    };
    struct Case {
        const char* what;
        Bytes input;
        CryptoError error;
    };
    // Input that is not a multiple of 8, or is shorter than two blocks, fails on its length. The
    // rest decipher but carry a length that is negative, overruns the total, or leaves 8 or more
    // bytes of fill (4 in 24 uses only 16).
    const Case cases[] = {
        {"empty", {}, CryptoError::BadContainerLength},
        {"one block", Bytes(8, 1), CryptoError::BadContainerLength},
        {"not a multiple of 8", Bytes(21, 1), CryptoError::BadContainerLength},
        {"negative length", withLength(-1, 24), CryptoError::BadSizeDescriptor},
        {"length too large", withLength(13, 24), CryptoError::BadSizeDescriptor},
        {"length too small", withLength(4, 24), CryptoError::BadSizeDescriptor},
        {"length past the end", withLength(100, 24), CryptoError::BadSizeDescriptor},
    };
    cDES des;
    for (const Case& c : cases) {
        Bytes data = c.input;
        // All these errors share kCipherErrorCode and differ only in error().
        const CryptoStatus st = des.DecryptByte(data, kRequestKey);
        EXPECT_EQ(st.error(), c.error) << c.what;
        EXPECT_EQ(st.code(), kCipherErrorCode) << c.what;
        EXPECT_EQ(data, c.input) << c.what;
    }
    // The limits of the size check itself: 12 and 19 bytes of header and fill are fine.
    for (auto [n, total] : {std::pair{12, 24}, std::pair{5, 24}}) {
        // n = 12 fills 24 exactly, and n = 5 uses 17 with 7 bytes of fill, the most allowed.
        Bytes data = withLength(n, std::size_t(total));
        ASSERT_TRUE(des.DecryptByte(data, kRequestKey)) << n;
        EXPECT_EQ(data.size(), std::size_t(n));
    }
    EXPECT_STREQ(CryptoStatus(CryptoError::BadSizeDescriptor).text(), "Incorrect size descriptor in DES decryption");
}

TEST(cDES, ProgressFollowsThePacingRule) {
    struct Case {
        std::size_t dataBytes;
        std::vector<int> expected;
    };
    std::vector<int> everySecond;
    for (int p = 0; p < 100; p += 2) everySecond.push_back(p);
    everySecond.push_back(100);
    // Containers of 2 and 3 blocks report 0, then each block's start as a percent rounded down,
    // then 100. A container of 100 blocks reports only even percents, then 100.
    const Case cases[] = {
        {0, {0, 50, 100}},       // 16-byte container
        {12, {0, 33, 66, 100}},  // 24-byte container
        {788, everySecond},      // 800-byte container
    };
    for (const Case& c : cases) {
        std::vector<int> seen;
        cDES des;
        // The handler appends through a reference, so seen is cleared before the decryption, which
        // must report the same steps.
        des.setProgressHandler([&](int p) { seen.push_back(p); });
        Bytes data(c.dataBytes, 1);
        ASSERT_TRUE(des.EncryptByte(data, kRequestKey));
        EXPECT_EQ(seen, c.expected) << c.dataBytes;
        seen.clear();
        ASSERT_TRUE(des.DecryptByte(data));
        EXPECT_EQ(seen, c.expected) << c.dataBytes;
    }
}

TEST(cDES, StringsCarryBytesNotText) {
    // Cipher bytes are rarely valid GBK; a text round trip through the code page would lose them.
    cDES des;
    const std::string text = "\xE7\x9F\xAD\xE4\xBF\xA1 SMS \xE6\xB5\x8B\xE8\xAF\x95 123";
    const std::optional<Bytes> cipher = des.EncryptString(text, kRequestKey);
    ASSERT_TRUE(cipher);
    // 18 bytes plus the 12-byte header is 30, rounded up to 32.
    EXPECT_EQ(cipher->size(), 32u);  // 18 bytes of GBK
    EXPECT_EQ(des.DecryptString(*cipher), text);
    // A cipher one byte short is not a multiple of 8, so decryption gives nothing.
    EXPECT_FALSE(des.DecryptString(Bytes(cipher->begin(), cipher->end() - 1)));
}

TEST(cDES, FilesRoundTripAndFailuresWriteNothing) {
    test::TempHome home;
    const std::filesystem::path dir = home.program().toStdString();
    const auto src = dir / "plain.bin";
    const auto enc = dir / "sealed.bin";
    const auto dec = dir / "opened.bin";
    // The s suffix keeps the embedded NUL and the bytes after it, and \r\n shows whether line
    // endings survive unchanged.
    const std::string content = "line one\r\nline two\0with nul"s;
    std::ofstream(src, std::ios::binary) << content;

    cDES des;
    ASSERT_TRUE(des.EncryptFile(src, enc, kRequestKey));
    // 27 bytes of content plus 12 is 39, rounded up to 40.
    EXPECT_EQ(std::filesystem::file_size(enc), (content.size() + 12 + 7) / 8 * 8);
    // There is no key argument, so the key text set by EncryptFile is still in use on the object.
    ASSERT_TRUE(des.DecryptFile(enc, dec));
    std::ifstream in(dec, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);

    const CryptoStatus missing = des.EncryptFile(dir / "nope", dec);
    EXPECT_EQ(missing.error(), CryptoError::SourceMissing);
    EXPECT_STREQ(missing.text(), "Error in Skipjack EncryptFile procedure (Source file does not exist).");
    EXPECT_EQ(des.DecryptFile(dir / "nope", dec).error(), CryptoError::SourceMissing);

    // A file that is not a container: refused, and no destination appears.
    const auto broken = dir / "broken.bin";
    // 24 bytes is a valid container length, so this file is refused for its content, not its size.
    std::ofstream(broken, std::ios::binary) << std::string(24, 'z');
    EXPECT_FALSE(des.DecryptFile(broken, dir / "out.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

}  // namespace
}  // namespace tavo
