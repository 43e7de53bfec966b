#include "shared/crypto/AnsiCodec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include <iconv.h>

namespace tavo {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kAnsi = "CP936";

// One open conversion descriptor per direction and thread, reset before each use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`. When iconv stops at input it cannot take, `onBad` is told how
    // many bytes remain there and returns how many to skip; `replacement` is written instead.
    std::string run(std::string_view in, std::string_view replacement,
                    const std::function<std::size_t(const char*, std::size_t)>& onBad) {
        std::string out;
        out.resize(in.size() * 2 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ (input that cannot be converted) or EINVAL (an incomplete tail).
            const std::size_t skip = errno == EINVAL ? srcLeft : std::min(srcLeft, onBad(src, srcLeft));
            out.resize(std::max(out.size(), used + replacement.size() + 16));
            std::memcpy(out.data() + used, replacement.data(), replacement.size());
            used += replacement.size();
            src += skip;
            srcLeft -= skip;
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

std::string asBytes(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

std::u16string asUtf16(const std::string& bytes) {
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A character that cannot be converted is one code unit, or two for a surrogate pair.
std::size_t utf16Unit(const char* at, std::size_t left) {
    if (left < 4) return 2;
    char16_t first;
    char16_t second;
    std::memcpy(&first, at, 2);
    std::memcpy(&second, at + 2, 2);
    return isHighSurrogate(first) && isLowSurrogate(second) ? 4 : 2;
}

std::size_t oneByte(const char*, std::size_t) {
    return 1;
}

std::u16string fallbackToUtf16(std::string_view ascii) {
    // Only when the C library lacks its code page modules: keep ASCII, mark the rest.
    std::u16string out;
    for (unsigned char c : ascii) out.push_back(c < 0x80 ? char16_t(c) : u'?');
    return out;
}

// A tag character (U+E0000 to U+E007F, high surrogate U+DB40): the C library's converter
// drops it without a word, where every other character the code page lacks becomes "?".
bool isTagPair(char16_t high, char16_t low) {
    return high == 0xDB40 && low >= 0xDC00 && low <= 0xDC7F;
}

}  // namespace

std::string Utf16ToAnsi(std::u16string_view text) {
    thread_local Converter conv(kAnsi, kUtf16);
    if (!conv.valid()) {
        std::string out;
        for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
        return out;
    }
    if (text.find(char16_t(0xDB40)) != std::u16string_view::npos) {
        // A tag character is one the code page cannot hold, so it too becomes "?".
        std::u16string marked;
        marked.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool tag = i + 1 < text.size() && isTagPair(text[i], text[i + 1]);
            marked.push_back(tag ? u'?' : text[i]);
            if (tag) ++i;
        }
        return conv.run(asBytes(marked), "?", utf16Unit);
    }
    return conv.run(asBytes(text), "?", utf16Unit);
}

namespace {

// Whether code page 936 holds each code unit of the basic plane, learned from the converter the
// first time the unit is asked about (0 not yet, 1 held, 2 not held): a character converts
// alike wherever it stands, the code page having no state.
std::atomic<std::uint8_t> g_bmpHeld[0x10000];

bool bmpHeld(char16_t c) {
    if (c < 0x80) return true;
    std::uint8_t known = g_bmpHeld[c].load(std::memory_order_relaxed);
    if (known == 0) {
        known = Utf16ToAnsi(std::u16string_view(&c, 1)) == "?" ? 2 : 1;
        g_bmpHeld[c].store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

}  // namespace

std::vector<TextSpan> Utf16Unencodable(std::u16string_view text) {
    std::vector<TextSpan> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Outside the basic plane: rare enough to convert each time.
            if (Utf16ToAnsi(text.substr(i, 2)) == "?") out.push_back({i, 2});
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || !bmpHeld(c)) {
            out.push_back({i, 1});
        }
    }
    return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    thread_local Converter conv(kUtf16, kAnsi);
    if (!conv.valid()) return fallbackToUtf16(ansi);
    const char16_t question = u'?';
    return asUtf16(conv.run(ansi, std::string_view(reinterpret_cast<const char*>(&question), 2), oneByte));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    thread_local Converter conv(kUtf16, "UTF-8");
    if (!conv.valid()) return fallbackToUtf16(utf8);
    const char16_t replacement = u'\uFFFD';
    return asUtf16(conv.run(utf8, std::string_view(reinterpret_cast<const char*>(&replacement), 2), oneByte));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    thread_local Converter conv("UTF-8", kUtf16);
    if (!conv.valid()) {
        std::string out;
        for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
        return out;
    }
    return conv.run(asBytes(text), "\xEF\xBF\xBD", utf16Unit);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Utf16ToAnsi(Utf8ToUtf16(utf8));
}

std::string AnsiToUtf8(std::string_view ansi) {
    return Utf16ToUtf8(AnsiToUtf16(ansi));
}

std::size_t TextLength(std::string_view utf8) {
    return Utf8ToUtf16(utf8).size();
}

}  // namespace tavo
