/*
 * Maps each CryptoError to a fixed English text, which CryptoStatus::text() returns; the texts are
 * string literals, so the pointers stay valid for the whole run and need no freeing.
 */
#include "shared/crypto/CryptoStatus.h"

namespace tavo {

const char* CryptoErrorText(CryptoError error) {
    switch (error) {
        case CryptoError::None:
            return "";
        case CryptoError::SourceMissing:
            return "Error in Skipjack EncryptFile procedure (Source file does not exist).";
        case CryptoError::ReadFailed:
            return "The source file could not be read.";
        case CryptoError::WriteFailed:
            return "The destination file could not be written.";
        case CryptoError::BadContainerLength:
            return "Incorrect container length in DES decryption";
        case CryptoError::BadSizeDescriptor:
            return "Incorrect size descriptor in DES decryption";
        case CryptoError::NoKey:
            return "No RC4 key has been set.";
        case CryptoError::EmptyKey:
            return "An empty RC4 key cannot be used.";
        case CryptoError::BadHex:
            return "Overflow in hexadecimal conversion";
        case CryptoError::TooLarge:
            return "Data too large for a DES container";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to CryptoError; it
    // gets the same text as None.
    return "";
}

}  // namespace tavo
