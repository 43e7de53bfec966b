/*
 * Reads a whole file into a byte vector and writes one back, turning every failure into a
 * CryptoStatus instead of an exception.
 */
#include "shared/crypto/FileBytes.h"

#include <fstream>
#include <system_error>

namespace tavo::detail {

CryptoStatus readFileBytes(const std::filesystem::path& file, Bytes& out) {
    std::error_code ec;
    // An error while checking also counts as a missing source, as does a directory.
    if (!std::filesystem::exists(file, ec) || std::filesystem::is_directory(file, ec)) {
        return CryptoError::SourceMissing;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return CryptoError::ReadFailed;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the size cannot be found.
    if (size < 0) return CryptoError::ReadFailed;
    in.seekg(0, std::ios::beg);
    out.assign(static_cast<std::size_t>(size), 0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return CryptoError::ReadFailed;
    return CryptoError::None;
}

CryptoStatus writeFileBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::error_code ec;
    std::filesystem::remove(file, ec);  // a missing file is fine; a directory fails below
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return CryptoError::WriteFailed;
    if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a failed final write shows up in the stream state checked
    // next.
    out.close();
    return out ? CryptoStatus() : CryptoStatus(CryptoError::WriteFailed);
}

}  // namespace tavo::detail
