#pragma once

// cDES: DES in CBC mode with an all-zero initial vector, over a container that carries two
// random numbers and the data length:
//
//   offset 0  : first random number, 0..2147483647, 32-bit little-endian
//   offset 4  : second random number, same range
//   offset 8  : n, the number of data bytes, 32-bit little-endian
//   offset 12 : the n data bytes
//   then zero bytes up to a multiple of 8 (total 8 * ceil((n + 12) / 8), i.e. n + 12 .. n + 19)
//
// The key is a text: its first k bytes in code page 936, k = its character count (at most 8),
// padded with zero bytes. Applying the text last applied again does nothing; an empty key
// argument keeps the current key. A fresh object works with the all-zero key.

#include "shared/crypto/CryptoStatus.h"
#include "shared/crypto/DesBlock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

class cDES {
public:
    // Gives one random number of the range 0..2147483647 per call (higher bits are masked off).
    using RandomSource = std::function<std::uint32_t()>;
    // Progress in percent, 0..100, raised while a container is enciphered or deciphered.
    using ProgressHandler = std::function<void(int percent)>;

    cDES();                                     // random numbers from a clock-seeded generator
    explicit cDES(RandomSource random);         // tests fix the two random numbers here
    void setRandomSource(RandomSource random);  // an empty function restores the default
    void setProgressHandler(ProgressHandler handler);

    // The data becomes the enciphered container of its bytes. Fails (TooLarge, data unchanged)
    // only for data the 31-bit length field cannot describe.
    [[nodiscard]] CryptoStatus EncryptByte(Bytes& data, std::string_view key = {});

    // The enciphered container becomes its data bytes again. A length that is not a positive
    // multiple of 8 of at least 16 bytes (BadContainerLength), or a length field that does not
    // fit the length (BadSizeDescriptor), is refused and leaves `data` exactly as it was.
    [[nodiscard]] CryptoStatus DecryptByte(Bytes& data, std::string_view key = {});

    // Whole files, raw bytes. The destination is written only when the cipher succeeded.
    [[nodiscard]] CryptoStatus EncryptFile(const std::filesystem::path& sourceFile,
                                           const std::filesystem::path& destFile, std::string_view key = {});
    [[nodiscard]] CryptoStatus DecryptFile(const std::filesystem::path& sourceFile,
                                           const std::filesystem::path& destFile, std::string_view key = {});

    // Text (UTF-8) -> its byte form (code page 936) -> enciphered container, returned as bytes.
    [[nodiscard]] std::optional<Bytes> EncryptString(std::string_view text, std::string_view key = {});
    // Enciphered container -> data bytes -> text (UTF-8) read through code page 936.
    [[nodiscard]] std::optional<std::string> DecryptString(const Bytes& cipher, std::string_view key = {});

    // Applies a key text (write-only property). An empty text gives the all-zero key.
    void Key(std::string_view newValue);

    // The 8 key bytes a key text gives (exposed for tests).
    static DesBlock::Key KeyBytes(std::string_view keyText);

private:
    void applyKey(std::string_view keyText);
    std::uint32_t nextRandom();

    DesBlock block_;
    std::string keyText_;
    RandomSource random_;
    ProgressHandler progress_;
};

}  // namespace tavo
