/*
 * Implements cDES on top of DesBlock. EncryptByte builds the container in the caller's vector and
 * chains its blocks in CBC mode from a zero vector. DecryptByte checks the length field first,
 * then deciphers the whole container in place and cuts it back to the data. The key text last
 * applied is cached in keyText_, so the block cipher is rekeyed only when the text changes, and
 * the file and string variants only convert to bytes around the byte methods.
 */
#include "shared/crypto/cDES.h"

#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/FileBytes.h"
#include "shared/crypto/ProgressRule.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace tavo {
namespace {

constexpr std::size_t kHeader = 12;  // two random numbers and the length field

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

inline void store64(std::uint64_t v, std::uint8_t* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = std::uint8_t(v);
        v >>= 8;
    }
}

inline void storeLe32(std::uint32_t v, std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

inline std::int32_t loadLe32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

// The engine sits behind a shared_ptr, so every copy of the returned std::function draws from one
// sequence.
cDES::RandomSource clockSeededSource() {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32)};
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine]() { return std::uniform_int_distribution<std::uint32_t>(0, 2147483647u)(*engine); };
}

}  // namespace

cDES::cDES() : cDES(RandomSource{}) {}

cDES::cDES(RandomSource random) {
    setRandomSource(std::move(random));
}

void cDES::setRandomSource(RandomSource random) {
    random_ = random ? std::move(random) : clockSeededSource();
}

void cDES::setProgressHandler(ProgressHandler handler) {
    progress_ = std::move(handler);
}

std::uint32_t cDES::nextRandom() {
    return random_() & 0x7FFFFFFFu;
}

DesBlock::Key cDES::KeyBytes(std::string_view keyText) {
    // The character count, not the byte count, says how many bytes of the byte form take part.
    DesBlock::Key key{};
    const std::string bytes = Utf8ToAnsi(keyText);
    // A ten-character ASCII text gives k = 8; a text of two Chinese characters has four bytes but
    // k = 2, so only the first character's bytes are used.
    const std::size_t k = std::min({TextLength(keyText), bytes.size(), key.size()});
    std::memcpy(key.data(), bytes.data(), k);
    return key;
}

void cDES::applyKey(std::string_view keyText) {
    // keyText_ starts empty, matching the key a fresh DesBlock already has, so an empty text on a
    // fresh object rebuilds nothing.
    if (keyText == keyText_) return;
    keyText_ = keyText;
    block_.setKey(KeyBytes(keyText));
}

void cDES::Key(std::string_view newValue) {
    applyKey(newValue);
}

CryptoStatus cDES::EncryptByte(Bytes& data, std::string_view key) {
    if (!key.empty()) applyKey(key);
    const std::size_t n = data.size();
    // Keeps the total, at most n + 19, below 2^31, so the length field stays a non-negative 32-bit
    // value.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 32) return CryptoError::TooLarge;
    // For example n = 4 gives 16 and n = 5 gives 24, so the padding after header and data is 0 to
    // 7 bytes.
    const std::size_t total = (n + kHeader + 7) / 8 * 8;

    if (data.capacity() >= total) {
        data.resize(total, 0);
        // Shifts the data right past the header; the ranges overlap, hence memmove, and the bytes
        // from n + 12 on stay zero from the resize.
        std::memmove(data.data() + kHeader, data.data(), n);
    } else {
        // Growing in place would copy the data twice (reallocation, then the move).
        Bytes container(total, 0);
        if (n > 0) std::memcpy(container.data() + kHeader, data.data(), n);
        data.swap(container);
    }
    storeLe32(nextRandom(), data.data());
    storeLe32(nextRandom(), data.data() + 4);
    storeLe32(static_cast<std::uint32_t>(n), data.data() + 8);

    detail::ProgressRule progress(progress_, total);
    std::uint64_t previous = 0;
    std::uint8_t* p = data.data();
    for (std::size_t o = 0; o < total; o += 8) {
        // Each plaintext block is XORed with the previous cipher block, and the first with zero.
        previous = block_.encrypt(load64(p + o) ^ previous);
        store64(previous, p + o);
        if (progress.active()) progress.at(o);
    }
    progress.finish();
    return CryptoError::None;
}

CryptoStatus cDES::DecryptByte(Bytes& data, std::string_view key) {
    if (!key.empty()) applyKey(key);
    const std::size_t total = data.size();
    if (total < 16 || total % 8 != 0) return CryptoError::BadContainerLength;

    // The length field sits in the second block, so it is checked before anything is changed:
    // a broken container is refused whole instead of being left half deciphered.
    std::uint8_t second[8];
    // In CBC the second plaintext block is the decipherment of block 1 XORed with cipher block 0;
    // its first four bytes are the length field.
    store64(block_.decrypt(load64(data.data() + 8)) ^ load64(data.data()), second);
    const std::int32_t n = loadLe32(second);
    if (n < 0 || static_cast<std::size_t>(n) > total) return CryptoError::BadSizeDescriptor;
    const std::size_t fill = total - static_cast<std::size_t>(n);
    // Encryption always leaves 12 to 19 bytes besides the data, so a total of 24 accepts only n
    // from 5 to 12.
    if (fill < 12 || fill > 19) return CryptoError::BadSizeDescriptor;

    detail::ProgressRule progress(progress_, total);
    std::uint64_t previous = 0;
    std::uint8_t* p = data.data();
    for (std::size_t o = 0; o < total; o += 8) {
        const std::uint64_t cipher = load64(p + o);
        store64(block_.decrypt(cipher) ^ previous, p + o);
        // The cipher block is kept before it is overwritten, because the next block needs it for
        // the XOR.
        previous = cipher;
        if (progress.active()) progress.at(o);
    }
    // Moves the data over the header; the ranges overlap, hence memmove.
    std::memmove(p, p + kHeader, static_cast<std::size_t>(n));
    data.resize(static_cast<std::size_t>(n));
    progress.finish();
    return CryptoError::None;
}

// A read or cipher failure returns before writing, so destFile is left untouched.
CryptoStatus cDES::EncryptFile(const std::filesystem::path& sourceFile, const std::filesystem::path& destFile,
                               std::string_view key) {
    Bytes bytes;
    if (CryptoStatus st = detail::readFileBytes(sourceFile, bytes); !st) return st;
    if (CryptoStatus st = EncryptByte(bytes, key); !st) return st;
    return detail::writeFileBytes(destFile, bytes);
}

CryptoStatus cDES::DecryptFile(const std::filesystem::path& sourceFile, const std::filesystem::path& destFile,
                               std::string_view key) {
    Bytes bytes;
    if (CryptoStatus st = detail::readFileBytes(sourceFile, bytes); !st) return st;
    if (CryptoStatus st = DecryptByte(bytes, key); !st) return st;
    return detail::writeFileBytes(destFile, bytes);
}

std::optional<Bytes> cDES::EncryptString(std::string_view text, std::string_view key) {
    const std::string ansi = Utf8ToAnsi(text);
    Bytes bytes(ansi.begin(), ansi.end());
    if (!EncryptByte(bytes, key)) return std::nullopt;
    return bytes;
}

std::optional<std::string> cDES::DecryptString(const Bytes& cipher, std::string_view key) {
    // Deciphers a copy, so the caller's container is unchanged whatever the outcome.
    Bytes bytes = cipher;
    if (!DecryptByte(bytes, key)) return std::nullopt;
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tavo
