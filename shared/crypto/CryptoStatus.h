#pragma once

// Outcome of a cipher operation. The ciphers never throw: every operation that can fail
// returns a status (or an empty optional), so nothing escapes into the Qt event loop.

#include <cstdint>
#include <vector>

namespace tavo {

// Raw bytes: cipher input and output, containers, datagrams.
using Bytes = std::vector<std::uint8_t>;

// The error number the cipher classes have always reported their own failures under;
// kept so that an error-log line written from a status reads as it always did.
inline constexpr std::uint32_t kCipherErrorCode = 0x80040000u;

enum class CryptoError {
    None = 0,
    SourceMissing,       // EncryptFile/DecryptFile: no such source file
    ReadFailed,          // the source file could not be read
    WriteFailed,         // the destination file could not be replaced or written
    BadContainerLength,  // DES input whose length is not a positive multiple of 8 (or too short for the header)
    BadSizeDescriptor,   // DES container whose length field does not fit its length
    NoKey,               // RC4 used before any key was applied
    EmptyKey,            // an empty key text applied to RC4 (it cannot key the schedule)
    BadHex,              // a hexadecimal piece worth more than 255, or a number past the exact range
    TooLarge,            // DES data of 2^31 bytes or more (the container's length field is 31 bits)
};

// Fixed English text of each error (the historical texts where there are any).
const char* CryptoErrorText(CryptoError error);

class CryptoStatus {
public:
    constexpr CryptoStatus(CryptoError error = CryptoError::None) : error_(error) {}  // NOLINT: implicit by design

    constexpr bool ok() const { return error_ == CryptoError::None; }
    constexpr explicit operator bool() const { return ok(); }
    constexpr CryptoError error() const { return error_; }
    const char* text() const { return CryptoErrorText(error_); }
    constexpr std::uint32_t code() const { return ok() ? 0u : kCipherErrorCode; }

    friend constexpr bool operator==(CryptoStatus a, CryptoStatus b) { return a.error_ == b.error_; }

private:
    CryptoError error_;
};

}  // namespace tavo
