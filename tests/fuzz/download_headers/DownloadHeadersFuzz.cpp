// The length and range headers of the chunked download, from a reply's bytes. First byte: which
// header; the rest is its value.
// Properties: each parse agrees with a plain reading of the grammar (blanks around, "bytes" in
// any case, then blanks, "first-last/complete", every number 1 to 18 decimal digits, first <=
// last < complete); a taken value never overflows (a chunk's size last - first + 1 and a sum of
// two values fit); a taken range written out in its plain form reads back the same.

#include "client/protocol/ChunkDownload.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

constexpr qint64 kLargest = 999999999999999999;  // 18 digits

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<qint64> number(std::string_view s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    for (const char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    qint64 v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<ContentRange> plainRange(std::string_view s) {
    s = trimBlanks(s);
    if (s.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 5; ++i)
        if ((s[i] | 0x20) != "bytes"[i]) return std::nullopt;
    if (s[5] != ' ' && s[5] != '\t') return std::nullopt;
    s = trimBlanks(s.substr(5));
    const std::size_t dash = s.find('-');
    const std::size_t slash = s.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const auto first = number(s.substr(0, dash));
    const auto last = number(s.substr(dash + 1, slash - dash - 1));
    const auto complete = number(s.substr(slash + 1));
    if (!first || !last || !complete || *first > *last || *last >= *complete) return std::nullopt;
    return ContentRange{*first, *last, *complete};
}

bool same(const std::optional<ContentRange>& a, const std::optional<ContentRange>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->first == b->first && a->last == b->last && a->complete == b->complete);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const bool range = in.takeBool();
    const std::string_view rest = in.rest();
    const QByteArray value(rest.data(), qsizetype(rest.size()));
    const std::string detail = value.toHex(' ').toStdString();

    if (!range) {
        const std::optional<qint64> length = ParseContentLength(value);
        FUZZ_CHECK_MSG(length == number(trimBlanks(rest)), detail);
        FUZZ_CHECK(!length || (*length >= 0 && *length <= kLargest));
        return 0;
    }

    const std::optional<ContentRange> r = ParseContentRange(value);
    FUZZ_CHECK_MSG(same(r, plainRange(rest)), detail);
    if (!r) return 0;
    FUZZ_CHECK(r->first >= 0 && r->first <= r->last && r->last < r->complete && r->complete <= kLargest);
    FUZZ_CHECK(r->last - r->first + 1 > 0);
    FUZZ_CHECK(r->complete <= std::numeric_limits<qint64>::max() - kLargest);
    const QByteArray plain = "bytes " + QByteArray::number(r->first) + '-' + QByteArray::number(r->last) + '/' +
                             QByteArray::number(r->complete);
    FUZZ_CHECK_MSG(same(ParseContentRange(plain), r), detail);
    return 0;
}
