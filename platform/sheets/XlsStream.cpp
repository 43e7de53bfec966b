/*
 * Writes the records exchanged with the reader: a type byte, a little-endian 4-byte payload
 * length, then the payload. UTF-8 text is walked as UTF-16 units, with malformed bytes turned into
 * U+FFFD. CellBlock gathers cells into three growing buffers (places, ASCII text, UTF-16 text),
 * and pieces() frames them as one Cells record without joining them into one string. sheetRequest
 * is a bare 4-byte index with no record header.
 */
#include "platform/sheets/XlsStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavo::sheets::xlsstream {

namespace {

// Little-endian whatever the host's byte order.
void setU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putU32(std::string* out, std::uint32_t v) {
    char b[4];
    setU32(b, v);
    out->append(b, 4);
}

// The cast keeps only the low 32 bits of the payload size.
void putRecord(std::string* out, Record type, std::string_view payload) {
    out->push_back(static_cast<char>(type));
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out->append(payload);
}

}  // namespace

void putName(std::string* out, std::string_view utf8) {
    putRecord(out, Record::Name, utf8);
}

void putNamesEnd(std::string* out) {
    putRecord(out, Record::NamesEnd, {});
}

// Enough for the run header, one cell's place and maxCellChars two-byte units, or kBlockBytes when
// that is larger.
std::size_t maxBlockPayload(std::size_t maxCellChars) {
    return std::max(kBlockBytes, kRunHeadBytes + kCellPlaceBytes + 2 * maxCellChars);
}

namespace {

// The code point of the one sequence at u[i] (i < n), and in *length the bytes it takes. A
// malformed sequence is U+FFFD for its lead byte alone, and what follows is read afresh.
inline std::uint32_t oneSequence(const unsigned char* u, std::size_t n, std::size_t i, std::size_t* length) {
    // E2 82 AC gives 0x20AC with length 3. An overlong lead such as C0 gives U+FFFD with length 1,
    // and so do leads above F4, encoded surrogates (ED A0 80) and truncated sequences.
    const unsigned b = u[i];
    *length = 1;
    if (b < 0x80) return b;
    // The length of the sequence this byte leads, and the smallest value it may carry.
    std::size_t len = 0;
    std::uint32_t v = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07, least = 0x10000;
    }
    std::size_t k = 1;
    while (k < len && i + k < n && (u[i + k] & 0xC0) == 0x80) v = (v << 6) | (u[i + k++] & 0x3F);
    if (len == 0 || k < len || v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    *length = len;
    return v;
}

// Walks UTF-8 as UTF-16 units, calling unit(v) for each. The sequences of texts in Chinese
// and ASCII go the short way, inlined; any other goes through oneSequence.
template <class Unit>
void eachUtf16Unit(std::string_view utf8, Unit&& unit) {
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = u[i];
        if (b < 0x80) {
            unit(b);
            ++i;
            continue;
        }
        // A whole three-byte sequence outside the surrogates: the characters of Chinese text.
        if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            const unsigned c1 = u[i + 1], c2 = u[i + 2];
            const std::uint32_t v = (b & 0x0Fu) << 12 | (c1 & 0x3Fu) << 6 | (c2 & 0x3Fu);
            // Checks that both trailing bytes have their top bits 10 (0x80 | 0x20 = 0xA0).
            // Overlong values and surrogates fall through to oneSequence.
            if (((c1 & 0xC0) | ((c2 & 0xC0) >> 2)) == 0xA0 && v >= 0x800 && (v & 0xF800) != 0xD800) {
                unit(v);
                i += 3;
                continue;
            }
        }
        std::size_t length = 1;
        std::uint32_t v = oneSequence(u, n, i, &length);
        i += length;
        // Above the BMP the value becomes a pair: 0x1F600 minus 0x10000 is 0xF600, giving D83D
        // then DE00.
        if (v >= 0x10000) {
            v -= 0x10000;
            unit(0xD800 | (v >> 10));
            unit(0xDC00 | (v & 0x3FF));
        } else {
            unit(v);
        }
    }
}

}  // namespace

// Writes little-endian units on either branch and returns their count. No UTF-8 byte yields more
// than one unit, so 2 × utf8.size() bytes of room is always enough.
std::size_t putUtf16(std::string_view utf8, char* into) {
    char* out = into;
    eachUtf16Unit(utf8, [&out](std::uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(out, &w, 2);
        } else {
            out[0] = static_cast<char>(v & 0xFF);
            out[1] = static_cast<char>(v >> 8);
        }
        out += 2;
    });
    return static_cast<std::size_t>(out - into) / 2;
}

std::size_t utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    eachUtf16Unit(utf8, [&units](std::uint32_t) { ++units; });
    return units;
}

// resize keeps the contents; the `used` counts track the filled part, so size() serves as
// capacity.
void CellBlock::makeRoom(std::string* piece, std::size_t used, std::size_t more) {
    if (piece->size() < used + more) piece->resize(std::max({kBlockBytes, 2 * piece->size(), used + more}));
}

// ASCII cells store their bytes with the kNarrowText flag added to their length, and other cells
// store UTF-16 with a plain unit count. Both return the unit count, which for ASCII equals the
// byte count.
std::size_t CellBlock::add(std::uint32_t row, std::uint32_t column, std::string_view utf8) {
    // Eight bytes at a time, and no further than the first that is not ASCII.
    bool ascii = true;
    std::size_t i = 0;
    // memcpy avoids unaligned loads. After an 8-byte group with a high bit set, the tail loop does
    // not run.
    for (; ascii && i + 8 <= utf8.size(); i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, utf8.data() + i, 8);
        ascii = (eight & 0x8080808080808080ull) == 0;
    }
    for (; ascii && i < utf8.size(); ++i) ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    std::size_t units = utf8.size();
    std::uint32_t length = static_cast<std::uint32_t>(units) | kNarrowText;
    if (ascii) {
        makeRoom(&m_narrow, m_narrowUsed, utf8.size());
        std::memcpy(m_narrow.data() + m_narrowUsed, utf8.data(), utf8.size());
        m_narrowUsed += utf8.size();
    } else {
        // At most two bytes of UTF-16 for each byte of UTF-8.
        makeRoom(&m_texts, m_units, 2 * utf8.size());
        units = putUtf16(utf8, m_texts.data() + m_units);
        // m_units is a byte offset into m_texts, advanced by 2 per unit.
        m_units += 2 * units;
        length = static_cast<std::uint32_t>(units);
    }
    makeRoom(&m_places, m_placesUsed, kCellPlaceBytes);
    char* const place = m_places.data() + m_placesUsed;
    setU32(place, row);
    setU32(place + 4, column);
    setU32(place + 8, length);
    m_placesUsed += kCellPlaceBytes;
    ++m_count;
    return units;
}

// The payload length covers the run header and the three buffers. The views point into the buffers
// and last until the next add or clear.
CellBlock::Pieces CellBlock::pieces() {
    m_head[0] = static_cast<char>(Record::Cells);
    setU32(m_head + 1, static_cast<std::uint32_t>(kRunHeadBytes + m_placesUsed + m_narrowUsed + m_units));
    setU32(m_head + kHeaderBytes, m_count);
    setU32(m_head + kHeaderBytes + 4, static_cast<std::uint32_t>(m_narrowUsed));
    return {std::string_view(m_head, sizeof m_head), std::string_view(m_places.data(), m_placesUsed),
            std::string_view(m_narrow.data(), m_narrowUsed), std::string_view(m_texts.data(), m_units)};
}

// The buffers keep their size, so the next block reuses them without allocating.
void CellBlock::clear() {
    m_placesUsed = 0;
    m_narrowUsed = 0;
    m_units = 0;
    m_count = 0;
}

void putCell(std::string* out, std::uint32_t row, std::uint32_t column, std::string_view utf8) {
    CellBlock block;
    block.add(row, column, utf8);
    const CellBlock::Pieces p = block.pieces();
    out->append(p.head);
    out->append(p.places);
    out->append(p.narrow);
    out->append(p.texts);
}

// Values past UINT32_MAX are clamped to it, not wrapped.
void putSheetSize(std::string* out, std::size_t rows, std::size_t cells, std::size_t chars, std::size_t least) {
    const auto u32 = [](std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); };
    out->push_back(static_cast<char>(Record::SheetSize));
    putU32(out, 16);
    putU32(out, u32(rows));
    putU32(out, u32(cells));
    putU32(out, u32(chars));
    putU32(out, u32(least));
}

void putProgress(std::string* out, double done) {
    out->push_back(static_cast<char>(Record::Progress));
    putU32(out, 4);
    // Example: 0.5 is sent as half of kProgressScale; values outside 0 to 1 are clamped first.
    putU32(out, static_cast<std::uint32_t>(std::clamp(done, 0.0, 1.0) * kProgressScale));
}

void putSheetEnd(std::string* out) {
    putRecord(out, Record::SheetEnd, {});
}

// One byte for the error kind, then at most kMaxDetailBytes of detail, cut by bytes.
void putFailure(std::string* out, SheetError kind, std::string_view detail) {
    std::string payload(1, static_cast<char>(kind));
    payload.append(detail.substr(0, kMaxDetailBytes));
    putRecord(out, Record::Failure, payload);
}

std::string sheetRequest(int index) {
    std::string out;
    putU32(&out, static_cast<std::uint32_t>(index));
    return out;
}

}  // namespace tavo::sheets::xlsstream
