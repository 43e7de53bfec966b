#pragma once

// The pieces a send benchmark's floor writes and seals its request with, written out here apart from the
// program's own cipher and code-page conversion, so that the floor owes nothing to our layers.

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace tavo::bench {

// RC4 under the request key.
struct FloorRc4 {
    std::array<std::uint8_t, 256> s{};
    std::uint8_t x = 0, y = 0;
    explicit FloorRc4(const char* key) {
        const size_t m = std::strlen(key);
        for (int i = 0; i < 256; ++i) s[size_t(i)] = std::uint8_t(i);
        std::uint8_t j = 0;
        for (size_t i = 0; i < 256; ++i) {
            j = std::uint8_t(j + s[i] + std::uint8_t(key[i % m]));
            std::swap(s[i], s[j]);
        }
    }
    void apply(char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            x = std::uint8_t(x + 1);
            y = std::uint8_t(y + s[x]);
            std::swap(s[x], s[y]);
            p[i] = char(std::uint8_t(p[i]) ^ s[std::uint8_t(s[x] + s[y])]);
        }
    }
};

// inBytes of in converted through cd (the C library's conversion), appended to out; the
// payload's code page takes at most two bytes a character, so 2 * inBytes is room enough for
// UTF-8 and UTF-16 input alike.
inline void appendConverted(iconv_t cd, const char* in, size_t inBytes, std::string& out) {
    const size_t at = out.size(), room = inBytes * 2;
    out.resize(at + room);
    char* from = const_cast<char*>(in);
    size_t inLeft = inBytes, outLeft = room;
    char* o = out.data() + at;
    iconv(cd, &from, &inLeft, &o, &outLeft);
    out.resize(out.size() - outLeft);
}

// The count digits of v (leading zeros kept), appended to out.
inline void appendDigits(std::string& out, std::uint64_t v, int count) {
    char digits[20];
    for (int d = count - 1; d >= 0; --d) {
        digits[d] = char('0' + v % 10);
        v /= 10;
    }
    out.append(digits, size_t(count));
}

// A UTF-8 text in the payload's code page.
inline std::string gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out;
    appendConverted(cd, utf8.data(), utf8.size(), out);
    iconv_close(cd);
    return out;
}

}  // namespace tavo::bench
