/*
 * Inflates a downloaded compressed file and writes the output to a target file. Inflate hands zlib
 * the whole input at once and drains it through a 64 KiB buffer, refusing any output past a byte
 * cap. UnCompress reads the source, checks its size and calls Inflate with the default cap. It
 * then saves the result through QSaveFile, so the target is written only when the commit succeeds.
 */
#include "updater/UnCompress.h"

#include "client/protocol/UpdateNames.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

namespace tavo::nimbrel {

std::optional<QByteArray> Inflate(const QByteArray& data, qint64 maxOutput) {
    if (data.isEmpty()) return std::nullopt;
    z_stream zs{};
    // 15 + 32: the window of any zlib stream, and the header (zlib or gzip) detected.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        status = inflate(&zs, Z_NO_FLUSH);
        // Any other status, such as a bad header or corrupt data, leaves the loop. Status is then
        // neither progress nor end, so whole is false.
        if (status != Z_OK && status != Z_STREAM_END) break;
        const qint64 produced = qint64(sizeof buffer) - zs.avail_out;
        // The cap is checked before appending, so out never grows past maxOutput; Z_MEM_ERROR only
        // marks the refusal.
        if (out.size() + produced > maxOutput) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, produced);
        if (status == Z_OK && produced == 0 && zs.avail_in == 0) {
            status = Z_BUF_ERROR;  // the input ended before the stream did
            break;
        }
    }
    // Requiring avail_in == 0 rejects any bytes left after the end of the stream.
    const bool whole = status == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!whole) return std::nullopt;
    return out;
}

bool UnCompress(const QString& source, const QString& target) {
    const QString proc = QStringLiteral("UnCompress");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        LogUpdateError(proc, 53, in.errorString());
        return false;
    }
    if (in.size() == 0) {
        LogUpdateError(proc, 9, QStringLiteral("The downloaded file is empty"));
        return false;
    }
    // A source already larger than the inflate cap is refused before it is read; this path logs
    // nothing.
    if (in.size() > kMaxInflatedBytes) return false;
    const QByteArray data = in.readAll();
    in.close();
    const std::optional<QByteArray> out = Inflate(data);
    if (!out) return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(*out) != out->size() || !file.commit()) {
        LogUpdateError(proc, 75, file.errorString());
        return false;
    }
    return true;
}

}  // namespace tavo::nimbrel
