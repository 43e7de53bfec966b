#include "platform/core/Utf8Text.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavo {

namespace {

// The decoder of the ill-formed rest of a text. Stateless: each text is decoded on its own, a
// sequence cut off at its end is U+FFFD and a byte-order mark at its start is converted like
// any other character.
qsizetype decodeRestWithQt(QByteArrayView rest, char16_t* out) {
    thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar* start = reinterpret_cast<QChar*>(out);
    QChar* end = decoder.appendToBuffer(start, rest);
    return end - start;
}

}  // namespace

qsizetype DecodeUtf8Into(QByteArrayView utf8, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    qsizetype i = 0, o = 0;
    // Well-formed characters are decoded here, with the checks of the standard (no overlong
    // form, no surrogate, nothing past U+10FFFF); at the first byte that begins no such
    // character the rest goes to Qt's decoder, which then replaces the ill-formed bytes as it
    // always has. Decoding restarts cleanly there: UTF-8 resynchronises at every character.
    while (i < n) {
        const unsigned b0 = s[i];
        if (b0 < 0x80) {
            // Runs of ASCII (numbers, dates, codes, most names) sixteen or eight bytes at a time.
#ifdef __SSE2__
            while (n - i >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                if (_mm_movemask_epi8(bytes) != 0) break;
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(bytes, zero));
                i += 16;
                o += 16;
            }
#endif
            while (n - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (word & 0x8080808080808080ULL) break;
                for (int k = 0; k < 8; ++k) out[o + k] = char16_t(s[i + k]);
                i += 8;
                o += 8;
            }
            while (i < n && s[i] < 0x80) out[o++] = char16_t(s[i++]);
            continue;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            // The Chinese characters: three bytes each.
            if (n - i < 3) break;
            const unsigned b1 = s[i + 1], b2 = s[i + 2];
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) break;
            const unsigned c = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
            out[o++] = char16_t(c);
            i += 3;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (n - i < 2) break;
            const unsigned b1 = s[i + 1];
            if ((b1 & 0xC0) != 0x80) break;
            out[o++] = char16_t((b0 & 0x1F) << 6 | (b1 & 0x3F));
            i += 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (n - i < 4) break;
            const unsigned b1 = s[i + 1], b2 = s[i + 2], b3 = s[i + 3];
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) break;
            const unsigned c = (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF) break;
            // Four bytes make two units, so the buffer of as many units as bytes still holds them.
            out[o++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            i += 4;
        } else {
            break;  // a continuation byte without a lead, or a byte no character begins with
        }
    }
    if (i < n) o += decodeRestWithQt(utf8.sliced(i), out + o);
    return o;
}

QString TextFromUtf8(QByteArrayView utf8) {
    if (utf8.isEmpty()) return {};
    QString out(utf8.size(), Qt::Uninitialized);
    out.truncate(DecodeUtf8Into(utf8, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

}  // namespace tavo
