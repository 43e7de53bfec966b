// The updater's inflater over downloaded bytes. First byte: the form of the input.
//   even: the rest is a downloaded file, inflated under a cap taken off its front. The result
//         never passes the cap; it agrees with one plain inflate into a buffer one byte past
//         the cap (a whole stream, every byte used, within the cap), and with the uncapped
//         result wherever that fits the cap.
//   odd:  the rest is a file's content, deflated here with zlib under settings taken off its
//         front (zlib or gzip wrapper, level, window, memory, strategy). Inflating gives the
//         content back; the stream cut short, with bytes after it, or under a cap one byte too
//         small is refused.

#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"
#include "updater/UnCompress.h"

#include <QByteArray>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using tavo::fuzz::FuzzInput;
using tavo::nimbrel::Inflate;

namespace {

constexpr qint64 kLargestCap = qint64(65535) * 16;

// The whole stream in one call into a buffer one byte larger than the cap. The buffer is made
// once: a megabyte cleared for every input would be most of the harness's time.
std::optional<QByteArray> plainInflate(const QByteArray& data, qint64 cap) {
    if (data.isEmpty()) return std::nullopt;
    static std::vector<Bytef> out(std::size_t(kLargestCap) + 1);
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(cap + 1);
    const int status = inflate(&zs, Z_FINISH);
    const bool whole = status == Z_STREAM_END && zs.avail_in == 0 && qint64(zs.total_out) <= cap;
    const QByteArray result(reinterpret_cast<const char*>(out.data()), qsizetype(zs.total_out));
    inflateEnd(&zs);
    if (!whole) return std::nullopt;
    return result;
}

void downloaded(FuzzInput& in) {
    const qint64 cap = qint64(in.takeInt(0, 65535)) * 16;  // up to kLargestCap
    const std::string_view rest = in.rest();
    const QByteArray data(rest.data(), qsizetype(rest.size()));
    const std::optional<QByteArray> out = Inflate(data, cap);
    FUZZ_CHECK(!out || out->size() <= cap);
    const std::optional<QByteArray> reference = plainInflate(data, cap);
    FUZZ_CHECK(out.has_value() == reference.has_value());
    FUZZ_CHECK(!out || *out == *reference);
    const std::optional<QByteArray> uncapped = Inflate(data);
    FUZZ_CHECK(out.has_value() == (uncapped && uncapped->size() <= cap));
    FUZZ_CHECK(!out || *out == *uncapped);
}

QByteArray deflated(const QByteArray& content, int windowBits, int level, int memLevel, int strategy) {
    z_stream zs{};
    FUZZ_CHECK(deflateInit2(&zs, level, Z_DEFLATED, windowBits, memLevel, strategy) == Z_OK);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(content.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&zs, Z_FINISH) == Z_STREAM_END);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

void roundTrip(FuzzInput& in) {
    const bool gzip = in.takeBool();
    const int window = in.takeInt(9, 15);
    const int level = in.takeInt(-1, 9);
    const int memLevel = in.takeInt(1, 9);
    const int strategy = in.takeInt(0, 4);  // default, filtered, Huffman only, RLE, fixed
    const std::string_view rest = in.rest();
    const QByteArray content(rest.data(), qsizetype(rest.size()));
    const QByteArray stream = deflated(content, gzip ? window + 16 : window, level, memLevel, strategy);

    const std::optional<QByteArray> out = Inflate(stream);
    FUZZ_CHECK_MSG(out && *out == content, stream.toHex().toStdString());
    FUZZ_CHECK(Inflate(stream, content.size()) == out);
    if (!content.isEmpty()) FUZZ_CHECK(!Inflate(stream, content.size() - 1));
    FUZZ_CHECK(!Inflate(stream.chopped(1)));
    FUZZ_CHECK(!Inflate(stream + content.left(1) + "\x1F"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.takeByte() % 2 == 0)
        downloaded(in);
    else
        roundTrip(in);
    return 0;
}
