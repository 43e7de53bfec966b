/*
 * Implements the RC4 stream cipher. applyKey runs the key schedule once into state_ and remembers
 * the key text. Each cipher call then copies state_ with x = y = 0, so the keystream starts over
 * and deciphering is the same call as enciphering. Keystream holds its own copy of the state plus
 * the x/y counters between apply calls, for data enciphered in pieces. The string and file members
 * convert through code page 936 or raw file bytes and then go through EncryptBytes, which also
 * feeds the optional progress handler through ProgressRule.
 */
#include "shared/crypto/cRC4.h"

#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/FileBytes.h"
#include "shared/crypto/ProgressRule.h"

#include <algorithm>
#include <utility>

namespace tavo {

void cRC4::setProgressHandler(ProgressHandler handler) {
    progress_ = std::move(handler);
}

CryptoStatus cRC4::applyKey(std::string_view keyText) {
    if (keyText.empty()) {
        // An empty key cannot drive the schedule; the object is left without a key rather than
        // with a state that would pass data through as if enciphered.
        keyText_.clear();
        keyed_ = false;
        return CryptoError::EmptyKey;
    }
    // Reapplying the current text skips the schedule; because every cipher call starts from
    // state_, rerunning it would produce the same state anyway.
    if (keyed_ && keyText == keyText_) return CryptoError::None;

    // The character count, not the byte count, says how many bytes of the byte form cycle.
    const std::string bytes = Utf8ToAnsi(keyText);
    // For example, a key of 3 characters whose code page 936 form is 6 bytes gives m = 3, so only
    // the first 3 bytes feed the schedule.
    const std::size_t m = std::min(TextLength(keyText), bytes.size());
    // Reached when a non-empty text converts to no bytes; the previous key, if any, stays in
    // place.
    if (m == 0) return CryptoError::EmptyKey;

    for (int i = 0; i < 256; ++i) state_[i] = std::uint8_t(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // j wraps mod 256 through uint8_t, and the key bytes cycle over all 256 positions: with m
        // = 3 they run 0,1,2,0,1,2,...
        j = std::uint8_t(j + state_[i] + std::uint8_t(bytes[i % m]));
        std::swap(state_[i], state_[j]);
    }
    keyText_ = keyText;
    keyed_ = true;
    return CryptoError::None;
}

CryptoStatus cRC4::Key(std::string_view newValue) {
    return applyKey(newValue);
}

// Continues from the stored s_, x_ and y_, so consecutive calls behave like one long call over the
// concatenated data.
void cRC4::Keystream::apply(std::uint8_t* data, std::size_t size) {
    std::uint8_t x = x_;
    std::uint8_t y = y_;
    for (std::size_t p = 0; p < size; ++p) {
        x = std::uint8_t(x + 1);
        const std::uint8_t sx = s_[x];
        y = std::uint8_t(y + sx);
        const std::uint8_t sy = s_[y];
        s_[x] = sy;
        s_[y] = sx;
        data[p] ^= s_[std::uint8_t(sx + sy)];
    }
    // The counters are written back only after the loop; the state array is updated in place as it
    // goes.
    x_ = x;
    y_ = y;
}

std::optional<cRC4::Keystream> cRC4::keystream(std::string_view key) {
    if (!key.empty() && !applyKey(key)) return std::nullopt;
    if (!keyed_) return std::nullopt;
    // The stream starts from the keyed state with x_ = y_ = 0, the same start EncryptBytes uses,
    // so both give identical bytes.
    Keystream k;
    k.s_ = state_;
    return k;
}

CryptoStatus cRC4::EncryptBytes(std::uint8_t* data, std::size_t size, std::string_view key) {
    if (!key.empty()) {
        // A key that fails to apply returns before any data byte changes.
        if (CryptoStatus st = applyKey(key); !st) return st;
    }
    if (!keyed_) return CryptoError::NoKey;

    // Each call works on its own copy of the keyed state, so the keystream restarts.
    std::array<std::uint8_t, 256> s = state_;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    detail::ProgressRule progress(progress_, size);
    // Two loops, so the per-byte progress call runs only when progress is active. Both give the
    // same output: after the swap, s[x] + s[y] equals sx + sy.
    if (!progress.active()) {
        for (std::size_t p = 0; p < size; ++p) {
            x = std::uint8_t(x + 1);
            const std::uint8_t sx = s[x];
            y = std::uint8_t(y + sx);
            const std::uint8_t sy = s[y];
            s[x] = sy;
            s[y] = sx;
            data[p] ^= s[std::uint8_t(sx + sy)];
        }
    } else {
        for (std::size_t p = 0; p < size; ++p) {
            x = std::uint8_t(x + 1);
            y = std::uint8_t(y + s[x]);
            std::swap(s[x], s[y]);
            data[p] ^= s[std::uint8_t(s[x] + s[y])];
            progress.at(p);
        }
    }
    progress.finish();
    return CryptoError::None;
}

CryptoStatus cRC4::EncryptByte(Bytes& data, std::string_view key) {
    return EncryptBytes(data.data(), data.size(), key);
}

CryptoStatus cRC4::DecryptByte(Bytes& data, std::string_view key) {
    return EncryptByte(data, key);
}

std::optional<Bytes> cRC4::EncryptString(std::string_view text, std::string_view key) {
    const std::string ansi = Utf8ToAnsi(text);
    Bytes bytes(ansi.begin(), ansi.end());
    if (!EncryptByte(bytes, key)) return std::nullopt;
    return bytes;
}

std::optional<std::string> cRC4::DecryptString(const Bytes& cipher, std::string_view key) {
    // The cipher runs on a copy, so the caller's bytes stay as given.
    Bytes bytes = cipher;
    if (!DecryptByte(bytes, key)) return std::nullopt;
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

CryptoStatus cRC4::EncryptFile(const std::filesystem::path& sourceFile, const std::filesystem::path& destFile,
                               std::string_view key) {
    Bytes bytes;
    if (CryptoStatus st = detail::readFileBytes(sourceFile, bytes); !st) return st;
    if (CryptoStatus st = EncryptByte(bytes, key); !st) return st;
    return detail::writeFileBytes(destFile, bytes);
}

CryptoStatus cRC4::DecryptFile(const std::filesystem::path& sourceFile, const std::filesystem::path& destFile,
                               std::string_view key) {
    // Forwarding works because XORing the same keystream twice restores the original file bytes.
    return EncryptFile(sourceFile, destFile, key);
}

}  // namespace tavo
