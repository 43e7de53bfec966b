#pragma once

// Whole-file reads and writes for the file variants of the ciphers (internal).

#include "shared/crypto/CryptoStatus.h"

#include <filesystem>

namespace tavo::detail {

// SourceMissing when there is no such file, ReadFailed when it cannot be read.
CryptoStatus readFileBytes(const std::filesystem::path& file, Bytes& out);
// Replaces `file` with `bytes`; WriteFailed on any error.
CryptoStatus writeFileBytes(const std::filesystem::path& file, const Bytes& bytes);

}  // namespace tavo::detail
