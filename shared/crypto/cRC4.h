#pragma once

// cRC4: the RC4 stream cipher. Deciphering is the same operation as enciphering. Every call
// starts the keystream afresh from the keyed state, so one key always gives one keystream.
//
// The key is a text: its byte form in code page 936, of which the first m bytes take part,
// m = its character count. Applying the text last applied again does nothing; an empty key
// argument keeps the current key. Unlike DES there is no usable default: until a non-empty
// key has been applied every cipher operation fails with NoKey and leaves the data alone.

#include "shared/crypto/CryptoStatus.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

class cRC4 {
public:
    // Progress in percent, 0..100, raised while bytes are enciphered.
    using ProgressHandler = std::function<void(int percent)>;

    cRC4() = default;
    void setProgressHandler(ProgressHandler handler);

    // Whole files, raw bytes. The destination is written only when the cipher succeeded.
    [[nodiscard]] CryptoStatus EncryptFile(const std::filesystem::path& sourceFile,
                                           const std::filesystem::path& destFile, std::string_view key = {});
    [[nodiscard]] CryptoStatus DecryptFile(const std::filesystem::path& sourceFile,
                                           const std::filesystem::path& destFile, std::string_view key = {});

    // Exactly EncryptByte.
    [[nodiscard]] CryptoStatus DecryptByte(Bytes& data, std::string_view key = {});

    // Text (UTF-8) -> byte form (code page 936) -> enciphered bytes.
    [[nodiscard]] std::optional<Bytes> EncryptString(std::string_view text, std::string_view key = {});
    // Enciphered bytes -> deciphered bytes -> text (UTF-8) read through code page 936.
    [[nodiscard]] std::optional<std::string> DecryptString(const Bytes& cipher, std::string_view key = {});

    // Combines the data in place with the keystream; the length does not change.
    [[nodiscard]] CryptoStatus EncryptByte(Bytes& data, std::string_view key = {});
    // The same over any byte range (for callers holding their bytes elsewhere).
    [[nodiscard]] CryptoStatus EncryptBytes(std::uint8_t* data, std::size_t size, std::string_view key = {});

    // Applies a key text (write-only property). An empty text fails with EmptyKey and leaves
    // the object without a key.
    [[nodiscard]] CryptoStatus Key(std::string_view newValue);

    bool HasKey() const { return keyed_; }

    // The keystream of the key applied, carried on from call to call: a long text enciphered a
    // piece at a time comes out as one EncryptBytes call over all of it would give.
    class Keystream {
    public:
        void apply(std::uint8_t* data, std::size_t size);

    private:
        friend class cRC4;
        std::array<std::uint8_t, 256> s_{};
        std::uint8_t x_ = 0;
        std::uint8_t y_ = 0;
    };
    // A fresh keystream of the key (or of the one applied when key is empty); none without a key.
    [[nodiscard]] std::optional<Keystream> keystream(std::string_view key = {});

private:
    CryptoStatus applyKey(std::string_view keyText);

    std::array<std::uint8_t, 256> state_{};
    std::string keyText_;
    bool keyed_ = false;
    ProgressHandler progress_;
};

}  // namespace tavo
