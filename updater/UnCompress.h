#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavo::nimbrel {

// The most a downloaded file may grow to when it is inflated; a larger output is refused
// rather than filling the disk.
inline constexpr qint64 kMaxInflatedBytes = qint64(512) * 1024 * 1024;

// Inflates a whole zlib or gzip stream. nullopt when the data is not one complete stream
// (a bad header, a broken or truncated stream, bytes after its end) or the output would pass
// maxOutput.
std::optional<QByteArray> Inflate(const QByteArray& data, qint64 maxOutput = kMaxInflatedBytes);

// Decompresses the file source into target (which then holds exactly the output, written
// whole). False when the decompressor refuses the data; an error with the files (an empty or
// unreadable source, a target that cannot be written) is logged as "Nimbrel-frmMain-UnCompress:".
bool UnCompress(const QString& source, const QString& target);

}  // namespace tavo::nimbrel
