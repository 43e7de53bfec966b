/*
 * Reads a shared string table whose strings may run over several CONTINUE records, puts a
 * same-sized table of one-character placeholder strings in its place, and wraps a workbook stream
 * in a minimal compound file. Cursor joins the payloads of consecutive records so that
 * decodeSharedStrings can take bytes across their boundaries, and each string's UTF-16 units
 * become UTF-8 through appendUtf8. placeholdSharedStrings fills exactly the bytes the old table
 * held, so everything after it keeps its offset. layOutWorkbook writes the header, the directory
 * and the allocation table around a stream placed at kWorkbookStreamAt; writeWorkbookFrame writes
 * all of this except the stream.
 */
#include "platform/sheets/XlsLongStrings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tavo::sheets {

namespace {

constexpr unsigned kSst = 0x00FC;
constexpr unsigned kContinue = 0x003C;
// The largest payload given to one filler record in placeholdSharedStrings; each record also has a
// 4-byte header holding its type and size.
constexpr std::size_t kMaxRecord = 8224;

// Little-endian reads and writes; the Cursor takes a record's payload size from the u16 at offset
// 2 of its header.
unsigned u16(const unsigned char* p) {
    return static_cast<unsigned>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void set16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void set32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Encodes one code point in 1 to 4 bytes by range; for example 0xE9 gives C3 A9. appendUtf8 never
// passes more than 0x10FFFF, the largest value a surrogate pair can form.
void putUtf8(std::uint32_t v, std::string* out) {
    if (v < 0x80) {
        out->push_back(static_cast<char>(v));
    } else if (v < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (v >> 6)));
        out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (v >> 12)));
        out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (v >> 18)));
        out->push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
    }
}

// The payloads of the table's records, read across their boundaries.
class Cursor {
public:
    // Splits [begin, end) into payloads using each record's size. It stops at the first record
    // whose header or payload would pass end, so a cut-off last record is dropped rather than
    // read. The payloads point into `stream`, which must outlive the cursor.
    Cursor(const unsigned char* stream, std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at + 4 <= end;) {
            const std::size_t size = u16(stream + at + 2);
            if (at + 4 + size > end) break;
            m_records.push_back({stream + at + 4, size});
            at += 4 + size;
        }
    }
    bool empty() const { return m_records.empty(); }
    // Whether the current record is spent (the next byte opens another).
    bool atBoundary() const { return m_record < m_records.size() && m_at == m_records[m_record].size; }
    // Moves to the start of the next record. It returns false on the last record and leaves the
    // position unchanged.
    bool next() {
        if (m_record + 1 >= m_records.size()) return false;
        ++m_record;
        m_at = 0;
        return true;
    }
    // `n` bytes, across records when they must.
    bool take(std::size_t n, unsigned char* into) {
        // With a null `into` the bytes are only skipped. Zero-size records are passed over. On
        // false the position has already moved, and any bytes copied so far stay in `into`.
        while (n > 0) {
            if (m_record >= m_records.size()) return false;
            if (m_at == m_records[m_record].size && !next()) return false;
            const std::size_t part = std::min(n, m_records[m_record].size - m_at);
            if (into) {
                std::memcpy(into, m_records[m_record].data + m_at, part);
                into += part;
            }
            m_at += part;
            n -= part;
        }
        return true;
    }
    // Requires a current record; decodeSharedStrings only calls it after a take has succeeded.
    std::size_t leftInRecord() const { return m_records[m_record].size - m_at; }

private:
    struct Record {
        const unsigned char* data;
        std::size_t size;
    };
    std::vector<Record> m_records;
    std::size_t m_record = 0;
    std::size_t m_at = 0;
};

}  // namespace

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. A lone half becomes U+FFFD, written as EF BF BD.
void appendUtf8(const std::uint16_t* units, std::size_t count, std::string* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            putUtf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            putUtf8(0xFFFD, out);
        } else {
            putUtf8(u, out);
        }
    }
}

// Each string is a 2-byte character count and an option byte. Bit 0x08 adds a 2-byte count of
// 4-byte runs, bit 0x04 adds a 4-byte extension size, and bit 0x01 makes each character 2 bytes
// wide. On failure, *strings keeps the strings decoded so far.
bool decodeSharedStrings(const unsigned char* stream, std::size_t begin, std::size_t end,
                         std::vector<std::string>* strings, std::string* why) {
    const auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    strings->clear();
    Cursor in(stream, begin, end);
    unsigned char head[8];
    if (in.empty() || !in.take(8, head)) return fail("short shared string table");
    // Only bytes 4 to 7 of the 8-byte head are used. Even a huge count cannot loop for long,
    // because each string takes at least 3 bytes and take fails at the table's end.
    const std::uint32_t count = u32(head + 4);
    std::vector<std::uint16_t> units;
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char b[4];
        if (!in.take(3, b)) return fail("a shared string header runs past its table");
        const unsigned length = u16(b);
        unsigned char options = b[2];
        std::uint32_t runs = 0, extension = 0;
        if (options & 0x08) {
            if (!in.take(2, b)) return fail("a shared string header runs past its table");
            runs = u16(b);
        }
        if (options & 0x04) {
            if (!in.take(4, b)) return fail("a shared string header runs past its table");
            extension = u32(b);
        }
        units.clear();
        units.reserve(length);
        while (units.size() < length) {
            if (in.atBoundary()) {
                // The characters go on in the next record, which tells their width again.
                if (!in.next() || !in.take(1, &options)) return fail("a shared string runs past its table");
            }
            // The width comes from the option byte, which is reread at each record boundary. For
            // example, 10 characters left with 7 bytes left in the record and width 2 give 3
            // characters here, and the rest come from the next record.
            const std::size_t width = options & 0x01 ? 2 : 1;
            const std::size_t fit = std::min<std::size_t>(length - units.size(), in.leftInRecord() / width);
            // This happens when the record has one byte left but characters are two bytes wide.
            if (fit == 0) return fail("a shared string character split between records");
            for (std::size_t k = 0; k < fit; ++k) {
                unsigned char c[2] = {0, 0};
                // This take cannot fail, because fit is bounded by what the record still holds. c
                // is zeroed first, so a one-byte character gets a zero high byte.
                in.take(width, c);
                units.push_back(static_cast<std::uint16_t>(c[0] | c[1] << 8));
            }
        }
        // The formatting runs and the extension bytes are skipped unread, across records if need
        // be.
        if (!in.take(std::size_t(runs) * 4 + extension, nullptr)) return fail("a shared string runs past its table");
        std::string text;
        text.reserve(units.size());
        appendUtf8(units.data(), units.size(), &text);
        strings->push_back(std::move(text));
    }
    return true;
}

// Builds the new table in `out` first. The SST head carries `count` in both of its count fields,
// and each string is 4 bytes: a length of 1, a narrow option byte and 'x'. A string is never split
// across records. Example: count 3 gives 24 bytes; with 26 bytes to fill, the slack of 2 makes the
// last string 3 characters long.
bool placeholdSharedStrings(unsigned char* stream, std::size_t begin, std::size_t end, std::uint32_t count) {
    // Records of at most kLimit bytes of payload, so the last string can take up a few bytes
    // of slack and stay within its record.
    constexpr std::size_t kLimit = 8000;
    std::vector<unsigned char> out;
    out.reserve(end - begin);
    std::size_t recordAt = 0;
    const auto open = [&](unsigned type) {
        recordAt = out.size();
        out.insert(out.end(), 4, 0);
        set16(out.data() + recordAt, type);
    };
    const auto close = [&] { set16(out.data() + recordAt + 2, static_cast<unsigned>(out.size() - recordAt - 4)); };
    open(kSst);
    out.insert(out.end(), 8, 0);
    set32(out.data() + recordAt + 4, count);
    set32(out.data() + recordAt + 8, count);
    std::size_t lastString = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A CONTINUE record is opened before a string that would take the payload past kLimit, so
        // every record stays well under kMaxRecord.
        if (out.size() - recordAt - 4 + 4 > kLimit) {
            close();
            open(kContinue);
        }
        lastString = out.size();
        const unsigned char one[4] = {1, 0, 0, 'x'};
        out.insert(out.end(), one, one + 4);
    }
    close();
    // Nothing has been written to the stream yet, so a false return leaves it as it was.
    if (out.size() > end - begin) return false;
    std::size_t slack = end - begin - out.size();
    if (slack > 0 && slack < 4) {
        // Too few for a record of its own: the last string is longer by as many characters.
        if (count == 0) return false;
        set16(out.data() + lastString, 1 + static_cast<unsigned>(slack));
        out.insert(out.end(), slack, 'x');
        close();
        slack = 0;
    }
    while (slack > 0) {
        // A record of a type that no reader takes, of at most kMaxRecord bytes, leaving either
        // nothing or enough for one more.
        std::size_t take = std::min(slack, 4 + kMaxRecord);
        // Keeps the remainder from being 1 to 3 bytes. For example, a slack of 8230 first takes
        // 8228, which would leave 2; it takes 8224 instead, leaving 6 for one more record.
        if (slack - take > 0 && slack - take < 4) take -= 4;
        open(0x0868 + 0x100);  // an unassigned record type
        out.insert(out.end(), take - 4, 0);
        close();
        slack -= take;
    }
    std::memcpy(stream + begin, out.data(), out.size());
    return true;
}

namespace {

// The compound file of writeWorkbookFile; with no `stream`, all but the stream and the zeros after it.
bool layOutWorkbook(int fd, const unsigned char* stream, std::size_t streamSize, std::string* why) {
    // Version 4 (4096-byte sectors): the header's sector, the stream's sectors, the directory,
    // then the allocation table. A stream shorter than the mini stream's cutoff is padded with
    // zeros (a zero record ends the stream for FreeXL).
    constexpr std::size_t kSector = kWorkbookStreamAt;
    // kEnd ends the stream's chain and the directory's; kFatMark marks the allocation table's own
    // sectors; kFree marks every other entry and link.
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatMark = 0xFFFFFFFD;
    // Past the cutoff, so FreeXL reads it from regular sectors whatever it makes of the header.
    const std::size_t size = std::max<std::size_t>(streamSize, kSector + 1);
    // The count of 4096-byte sectors, rounded up: a 10,000-byte stream takes 3.
    const std::size_t streamSectors = (size + kSector - 1) / kSector;
    // Grows until the entries of the table (1,024 per sector) cover the stream, the directory and
    // the table itself. For 3 stream sectors, 3 + 1 + 1 = 5 entries fit in one sector.
    std::size_t fatSectors = 1;
    while ((streamSectors + 1 + fatSectors) > fatSectors * (kSector / 4)) ++fatSectors;
    // The header names at most 109 table sectors, and the directory holds the stream's length in
    // 32 bits.
    if (fatSectors > 109 || size > 0xFFFFFFFFu) {
        if (why) *why = "a workbook stream too long to be read";
        return false;
    }
    // Sectors are numbered from the one after the header: the stream takes 0 to streamSectors - 1,
    // then comes the directory, then the table.
    const auto dirSector = static_cast<std::uint32_t>(streamSectors);
    const std::uint32_t fatStart = dirSector + 1;
    std::vector<unsigned char> head(kSector, 0);
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(head.data(), kSignature, 8);
    // Header fields at fixed offsets, among them the number of table sectors and the directory's
    // first sector, both computed above.
    set16(head.data() + 0x18, 0x3E);
    set16(head.data() + 0x1A, 4);
    set16(head.data() + 0x1C, 0xFFFE);
    set16(head.data() + 0x1E, 12);
    set16(head.data() + 0x20, 6);
    set32(head.data() + 0x2C, static_cast<std::uint32_t>(fatSectors));
    set32(head.data() + 0x30, dirSector);
    set32(head.data() + 0x38, 4096);
    set32(head.data() + 0x3C, kEnd);
    set32(head.data() + 0x44, kEnd);
    // The header's 109 slots: the first fatSectors name the table's sectors from fatStart on, and
    // the rest are kFree.
    for (std::size_t i = 0; i < 109; ++i)
        set32(head.data() + 0x4C + 4 * i, i < fatSectors ? fatStart + static_cast<std::uint32_t>(i) : kFree);

    // One directory sector followed by the table sectors, written as one block straight after the
    // stream's sectors.
    std::vector<unsigned char> tail((1 + fatSectors) * kSector, 0);
    // The ASCII name is stored as 16-bit units, and its length in bytes counts the terminating
    // zero; "Workbook" gives 18. The sibling links are left kFree.
    const auto entry = [&](std::size_t i, const char* name, unsigned type, std::uint32_t start, std::uint64_t length,
                           std::uint32_t child) {
        unsigned char* e = tail.data() + i * 128;
        std::size_t n = 0;
        for (; name[n]; ++n) set16(e + 2 * n, static_cast<unsigned char>(name[n]));
        set16(e + 0x40, static_cast<unsigned>(2 * (n + 1)));
        e[0x42] = static_cast<unsigned char>(type);
        set32(e + 0x44, kFree);
        set32(e + 0x48, kFree);
        set32(e + 0x4C, child);
        set32(e + 0x74, start);
        set32(e + 0x78, static_cast<std::uint32_t>(length));
    };
    // The root's child is entry 1, the stream, which starts at sector 0. Its length is the padded
    // `size`, not streamSize.
    entry(0, "Root Entry", 5, kEnd, 0, 1);
    entry(1, "Workbook", 2, 0, size, kFree);
    // The other 30 entries of the sector stay empty, with no links.
    for (std::size_t i = 2; i < kSector / 128; ++i) {
        unsigned char* e = tail.data() + i * 128;
        set32(e + 0x44, kFree);
        set32(e + 0x48, kFree);
        set32(e + 0x4C, kFree);
    }
    unsigned char* fat = tail.data() + kSector;
    // Each stream sector links to the next. With 3 stream sectors: 0→1, 1→2, 2→kEnd, 3 (the
    // directory)→kEnd, 4→kFatMark, and every later entry is kFree.
    for (std::size_t i = 0; i < fatSectors * (kSector / 4); ++i) {
        std::uint32_t v = kFree;
        if (i + 1 < streamSectors)
            v = static_cast<std::uint32_t>(i + 1);
        else if (i + 1 == streamSectors || i == dirSector)
            v = kEnd;
        else if (i >= fatStart && i < fatStart + fatSectors)
            v = kFatMark;
        set32(fat + 4 * i, v);
    }
    // Retries on EINTR and continues after short writes; a write of zero bytes counts as a
    // failure. pwrite leaves the file offset unchanged.
    const auto writeAt = [&](const unsigned char* data, std::size_t n, std::size_t at) {
        for (std::size_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(fd, data + done, n - done, static_cast<off_t>(at + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    };
    // The header and the tail are written whether or not there is a stream, and the tail lands
    // after the padded stream sectors.
    bool written =
        writeAt(head.data(), head.size(), 0) && writeAt(tail.data(), tail.size(), kSector * (1 + streamSectors));
    if (written && stream) {
        // Zeros from the stream's end to its last sector's end. A 100-byte stream is padded to
        // 4,097 bytes, which takes 2 sectors and 8,092 zeros.
        std::vector<unsigned char> padding(streamSectors * kSector - streamSize, 0);
        written = writeAt(stream, streamSize, kSector) && writeAt(padding.data(), padding.size(), kSector + streamSize);
    }
    if (!written) {
        if (why) *why = "cannot lay out the workbook for its reader";
        return false;
    }
    return true;
}

}  // namespace

bool writeWorkbookFile(int fd, const unsigned char* stream, std::size_t streamSize, std::string* why) {
    return layOutWorkbook(fd, stream, streamSize, why);
}

// The stream is already in the file at kWorkbookStreamAt. streamSize still sets the sector count,
// the chain and the directory's length.
bool writeWorkbookFrame(int fd, std::size_t streamSize, std::string* why) {
    return layOutWorkbook(fd, nullptr, streamSize, why);
}

}  // namespace tavo::sheets
