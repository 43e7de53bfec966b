// The code page 936 codec and the UTF-8/UTF-16 conversions.
// First byte: which direction; the rest is the input.
//   0: any bytes read as GBK give well-formed text that writes back as GBK and reads again
//      to the same text; the UTF-8 and UTF-16 readings agree
//   1: any bytes read as UTF-8: the UTF-16 form writes as UTF-8 and reads back to itself,
//      and well-formed UTF-8 comes back byte for byte; TextLength counts its code units
//   2: any UTF-16 text (lone surrogates too) written as GBK takes at most two bytes a code
//      unit, and an ASCII text stays as it is; the characters Utf16Unencodable finds are
//      exactly the ones written as "?"

#include "shared/crypto/AnsiCodec.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

bool wellFormedUtf16(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Well-formed UTF-8 by the Unicode table (no overlong forms, no surrogates, at most U+10FFFF).
bool wellFormedUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = std::uint8_t(s[i]);
        std::size_t n = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = std::uint8_t(s[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

void readGbk(std::string_view bytes) {
    const std::u16string text = AnsiToUtf16(bytes);
    FUZZ_CHECK(wellFormedUtf16(text));
    FUZZ_CHECK(text.size() <= bytes.size());
    FUZZ_CHECK(AnsiToUtf8(bytes) == Utf16ToUtf8(text));
    const std::string back = Utf16ToAnsi(text);
    FUZZ_CHECK(AnsiToUtf16(back) == text);
}

void readUtf8(std::string_view bytes) {
    const std::u16string text = Utf8ToUtf16(bytes);
    FUZZ_CHECK(wellFormedUtf16(text));
    FUZZ_CHECK(TextLength(bytes) == text.size());
    const std::string utf8 = Utf16ToUtf8(text);
    FUZZ_CHECK(Utf8ToUtf16(utf8) == text);
    if (wellFormedUtf8(bytes)) FUZZ_CHECK(utf8 == bytes);
    FUZZ_CHECK(Utf8ToAnsi(bytes) == Utf16ToAnsi(text));
}

void writeGbk(std::string_view raw) {
    // Pairs of bytes as UTF-16 code units, lone surrogates included.
    std::u16string text;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
        text.push_back(char16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8)));
    const std::string ansi = Utf16ToAnsi(text);
    FUZZ_CHECK(ansi.size() <= text.size() * 2);  // at most two bytes a code unit
    bool ascii = true;
    for (char16_t c : text) ascii = ascii && c < 0x80;
    if (ascii) FUZZ_CHECK(ansi == std::string(text.begin(), text.end()));

    // The characters found unencodable are exactly the ones written as "?": each replaced by a
    // "?" gives the same bytes, and the text without them writes no "?" of its own making.
    std::u16string marked;
    std::u16string rest;
    std::size_t from = 0;
    for (const TextSpan& span : Utf16Unencodable(text)) {
        FUZZ_CHECK(span.at >= from && span.size >= 1 && span.size <= 2 && span.at + span.size <= text.size());
        marked.append(text, from, span.at - from).push_back(u'?');
        rest.append(text, from, span.at - from);
        from = span.at + span.size;
    }
    marked.append(text, from);
    rest.append(text, from);
    FUZZ_CHECK(Utf16ToAnsi(marked) == ansi);
    const std::string restAnsi = Utf16ToAnsi(rest);
    FUZZ_CHECK(std::count(restAnsi.begin(), restAnsi.end(), '?') == std::count(rest.begin(), rest.end(), u'?'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    switch (in.takeByte() % 3) {
        case 0:
            readGbk(in.rest());
            break;
        case 1:
            readUtf8(in.rest());
            break;
        default:
            writeGbk(in.rest());
            break;
    }
    return 0;
}
