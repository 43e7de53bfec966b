/*
 * Checks a compound-file container and reads its workbook stream out of it. Checker::run reads the
 * header, then the allocation table, the directory, the mini stream and its table, and finally
 * every stream's chain, in that order, because each step uses what the earlier ones stored. Every
 * chain followed marks its sectors in m_owner or m_miniOwner, so no sector can serve two chains.
 * After a successful run, workbookBytes copies the chosen stream into a StreamBytes, which maps
 * anonymous memory or a region of a given file. checkXlsFile joins these steps and passes the
 * bytes on to checkBiffStream.
 */
#include "platform/sheets/CompoundFile.h"

#include "platform/sheets/BiffCheck.h"
#include "platform/sheets/XlsLongStrings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo::sheets {

namespace {

// Also the cap on the counted sectors and mini sectors, so an id that passes a "below the count"
// test is never a marker.
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;  // sector ids above this are markers
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kEntryBytes = 128;
constexpr std::uint32_t kMiniSectorBytes = 64;

// Fields are little-endian and read byte by byte, so neither alignment nor host byte order
// matters.
std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t u64(const unsigned char* p) {
    return static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

class Checker {
public:
    explicit Checker(XlsSource& source) : m_source(source), m_size(source.size()) {}

    bool run() {
        if (m_size < kHeaderBytes) return fail("shorter than a header");
        if (!m_source.read(0, kHeaderBytes, m_header)) return cut();
        std::string why;
        if (!checkCompoundHeader(m_header, kHeaderBytes, &why)) {
            m_why = why;
            return false;
        }
        // checkCompoundHeader has already limited the major version to 3 or 4 and the shift to 9
        // or 12, so sectors are 512 or 4096 bytes.
        m_v3 = u16(m_header + 0x1A) == 3;
        m_sectorBytes = std::size_t(1) << u16(m_header + 0x1E);
        // The header fills one sector-sized slot ahead of sector 0, so a file needs at least two
        // slots. For example, 10000 bytes with 4096-byte sectors gives (10000-4096)/4096 = 1 whole
        // sector.
        if (m_size < 2 * m_sectorBytes) return fail("no sector after the header");
        // Whole sectors only: a cut-off last sector is not part of the file.
        m_sectors =
            static_cast<std::uint32_t>(std::min<std::uint64_t>((m_size - m_sectorBytes) / m_sectorBytes, kMaxRegular));
        m_owner.assign(m_sectors, false);
        m_buffer.resize(m_sectorBytes);
        // The order matters: chains need m_fat, the mini stream needs the root entry, and
        // checkStreams needs the mini table.
        return readFat() && readDirectory() && readMiniStream() && checkStreams();
    }

    std::string why() const { return m_why; }
    // Whether the workbook stream failed for its size alone.
    bool tooLarge() const { return m_tooLarge; }

private:
    bool fail(const char* why) {
        m_why = why;
        return false;
    }
    bool cut() { return fail("the file changed while it was read"); }
    // Sector 0 starts one sector past the file's start, so with 512-byte sectors sector 3 lies at
    // 2048.
    std::uint64_t offsetOf(std::uint32_t id) const { return (std::uint64_t(id) + 1) * m_sectorBytes; }
    // Sector `id` into m_buffer; false (with the reason) when it cannot be read whole.
    bool sector(std::uint32_t id) { return m_source.read(offsetOf(id), m_sectorBytes, m_buffer.data()) || cut(); }
    std::size_t idsPerSector() const { return m_sectorBytes / 4; }

    // The first 109 table-sector ids sit in the header at 0x4C. Any further ids come from a chain
    // of extra sectors starting at 0x44, and the last slot of each of those sectors links to the
    // next one.
    bool readFat() {
        const std::uint32_t fatSectors = u32(m_header + 0x2C);
        const std::uint32_t difatSectors = u32(m_header + 0x48);
        if (fatSectors == 0) return fail("no allocation table");
        // Bounding both counts by the file's sectors keeps the reserve and the loops below
        // proportional to the file, whatever the header claims.
        if (fatSectors > m_sectors || difatSectors > m_sectors) return fail("more table sectors than the file has");
        std::vector<std::uint32_t> fatIds;
        fatIds.reserve(fatSectors);
        for (std::uint32_t i = 0; i < 109 && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(u32(m_header + 0x4C + 4 * i));
        std::uint32_t next = u32(m_header + 0x44);
        std::vector<bool> seen(m_sectors, false);
        for (std::uint32_t n = 0; fatIds.size() < fatSectors; ++n) {
            // The loop stops on the first of three faults: more extra sectors than the header
            // counts, a link outside the file, or a sector met twice.
            if (n >= difatSectors || next >= m_sectors || seen[next]) return fail("broken chain of table sectors");
            seen[next] = true;
            if (!sector(next)) return false;
            const unsigned char* p = m_buffer.data();
            for (std::size_t i = 0; i + 1 < idsPerSector() && fatIds.size() < fatSectors; ++i)
                fatIds.push_back(u32(p + 4 * i));
            next = u32(p + 4 * (idsPerSector() - 1));
        }
        for (std::uint32_t id : fatIds) {
            if (id >= m_sectors) return fail("allocation table sector outside the file");
        }
        // Entries past the file's sectors can only name sectors outside it, which every chain
        // refuses anyway: the table is read only as far as the file reaches.
        const std::size_t needed =
            std::min<std::size_t>(fatIds.size(), (m_sectors + idsPerSector() - 1) / idsPerSector());
        m_fat.resize(needed * idsPerSector());
        for (std::size_t k = 0; k < needed;) {
            // Table sectors lying one after another are read in one piece.
            std::size_t run = 1;
            while (k + run < needed && fatIds[k + run] == fatIds[k] + run && run < 256) ++run;
            // The raw bytes land straight in m_fat's storage, and each 4-byte slot is then
            // rewritten in place in host order.
            auto* into = reinterpret_cast<unsigned char*>(m_fat.data() + k * idsPerSector());
            if (!m_source.read(offsetOf(fatIds[k]), run * m_sectorBytes, into)) return cut();
            for (std::size_t i = k * idsPerSector(); i < (k + run) * idsPerSector(); ++i)
                m_fat[i] = u32(reinterpret_cast<const unsigned char*>(&m_fat[i]));
            k += run;
        }
        return true;
    }

    // Follows a chain of regular sectors; each sector belongs to one chain only.
    bool chain(std::uint32_t start, std::vector<std::uint32_t>* out) {
        // A start of kEndOfChain gives an empty chain. Free and marker ids fail the bound test,
        // and m_fat may be shorter than m_sectors when the header lists too few table sectors.
        for (std::uint32_t s = start; s != kEndOfChain; s = m_fat[s]) {
            if (s >= m_sectors || s >= m_fat.size()) return fail("sector chain leaves the file");
            if (m_owner[s]) return fail("sector chain loops or is shared");
            m_owner[s] = true;
            out->push_back(s);
        }
        return true;
    }

    const unsigned char* entry(std::size_t i) const { return m_directory.data() + i * kEntryBytes; }

    // The directory is read whole. It holds one 128-byte entry per slot, so a 512-byte sector
    // holds 4 entries.
    bool readDirectory() {
        std::vector<std::uint32_t> sectors;
        if (!chain(u32(m_header + 0x30), &sectors)) return false;
        if (sectors.empty()) return fail("no directory");
        m_directory.resize(sectors.size() * m_sectorBytes);
        for (std::size_t k = 0; k < sectors.size(); ++k) {
            if (!m_source.read(offsetOf(sectors[k]), m_sectorBytes, m_directory.data() + k * m_sectorBytes))
                return cut();
        }
        m_entryCount = m_directory.size() / kEntryBytes;
        const std::size_t count = m_entryCount;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* e = entry(i);
            const std::uint16_t nameBytes = u16(e + 0x40);
            const unsigned type = e[0x42];
            if (nameBytes > 64) return fail("directory name longer than 64 bytes");
            // Type 0 is unused, 1 a storage, 2 a stream and 5 the root.
            if (type != 0 && type != 1 && type != 2 && type != 5) return fail("unknown directory entry type");
            if ((type == 5) != (i == 0)) return fail("the root entry is not the first");
            // FreeXL takes the mini stream from whichever entry carries the root's name.
            if (i > 0 && named(e, "Root Entry")) return fail("a second entry named as the root");
            // Unused entries skip the name-length and link tests below.
            if (type == 0) continue;
            if (nameBytes < 2 || nameBytes % 2 != 0) return fail("directory name of a bad length");
            // The left sibling, right sibling and child links lie at 0x44, 0x48 and 0x4C.
            for (std::size_t link : {0x44u, 0x48u, 0x4Cu}) {
                const std::uint32_t id = u32(e + link);
                if (id != kNoStream && id >= count) return fail("directory link outside the directory");
            }
        }
        return true;
    }

    std::uint64_t streamSize(const unsigned char* entry) const {
        // Version 3 files may leave garbage in the high half of the size.
        return m_v3 ? u32(entry + 0x78) : u64(entry + 0x78);
    }

    // The root entry's chain (start at 0x74) holds the mini stream in regular sectors, and its
    // size counts whole 64-byte mini sectors.
    bool readMiniStream() {
        const unsigned char* root = entry(0);
        std::vector<std::uint32_t>& stream = m_rootChain;
        if (!chain(u32(root + 0x74), &stream)) return false;
        const std::uint64_t size = streamSize(root);
        if (size > std::uint64_t(stream.size()) * m_sectorBytes) return fail("mini stream longer than its chain");
        m_rootSize = size;
        m_miniSectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / kMiniSectorBytes, kMaxRegular));
        m_miniOwner.assign(m_miniSectors, false);

        const std::uint32_t miniFatSectors = u32(m_header + 0x40);
        m_hasMiniFat = miniFatSectors > 0;
        std::vector<std::uint32_t> miniFat;
        // A mini-table start other than end-of-chain is followed even when the count is 0, so its
        // sectors are claimed and can belong to no other chain.
        if (miniFatSectors > 0 || u32(m_header + 0x3C) != kEndOfChain) {
            if (!chain(u32(m_header + 0x3C), &miniFat)) return false;
            if (miniFat.size() < miniFatSectors) return fail("mini allocation table shorter than its count");
        }
        // Entries past the mini stream's sectors name nothing a chain may use.
        const std::size_t needed =
            std::min<std::size_t>(miniFat.size(), (std::size_t(m_miniSectors) + idsPerSector() - 1) / idsPerSector());
        m_miniFat.reserve(needed * idsPerSector());
        for (std::size_t k = 0; k < needed; ++k) {
            if (!sector(miniFat[k])) return false;
            for (std::size_t i = 0; i < idsPerSector(); ++i) m_miniFat.push_back(u32(m_buffer.data() + 4 * i));
        }
        return true;
    }

    // Counts the chain's mini sectors into *length, claiming each one in m_miniOwner just as chain
    // does for regular sectors.
    bool miniChain(std::uint32_t start, std::uint64_t* length) {
        *length = 0;
        for (std::uint32_t s = start; s != kEndOfChain; s = m_miniFat[s]) {
            if (s >= m_miniSectors || s >= m_miniFat.size()) return fail("mini chain leaves the mini stream");
            if (m_miniOwner[s]) return fail("mini chain loops or is shared");
            m_miniOwner[s] = true;
            ++*length;
        }
        return true;
    }

    // Names are stored as UTF-16LE with their byte length including the terminator, so "Book" must
    // count 10 bytes. Each unit is compared with an ASCII byte.
    static bool named(const unsigned char* entry, const char* name) {
        const std::size_t n = std::strlen(name);
        if (u16(entry + 0x40) != 2 * (n + 1)) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (u16(entry + 2 * i) != static_cast<unsigned char>(name[i])) return false;
        }
        return u16(entry + 2 * n) == 0;
    }

    // Only stream entries past the root are followed. Under the 4096-byte cutoff a stream's chain
    // is in the mini table; otherwise its regular chain is kept in m_chains for workbookBytes.
    bool checkStreams() {
        for (std::size_t i = 1; i < m_entryCount; ++i) {
            const unsigned char* e = entry(i);
            if (e[0x42] != 2) continue;
            const std::uint64_t size = streamSize(e);
            if (size == 0) {
                // An empty stream holds no sector; writers differ in what they put as its start.
            } else if (size < 4096) {
                std::uint64_t length = 0;
                if (!miniChain(u32(e + 0x74), &length)) return false;
                // For example, a 100-byte stream needs a mini chain of at least 2 sectors (128
                // bytes).
                if (size > length * kMiniSectorBytes) return fail("stream longer than its mini chain");
            } else {
                std::vector<std::uint32_t> sectors;
                if (!chain(u32(e + 0x74), &sectors)) return false;
                if (size > std::uint64_t(sectors.size()) * m_sectorBytes) return fail("stream longer than its chain");
                m_chains.emplace(i, std::move(sectors));
            }
        }
        // The workbook is the first entry of the first directory sector named "Workbook" (or
        // "Book", Excel 5), whatever its type: that is the one FreeXL reads.
        const std::size_t firstSector = std::min(m_entryCount, m_sectorBytes / kEntryBytes);
        for (std::size_t i = 0; i < firstSector; ++i) {
            const unsigned char* e = entry(i);
            if (!named(e, "Workbook") && !named(e, "Book")) continue;
            if (e[0x42] != 2) return fail("the workbook is no stream");
            if (streamSize(e) == 0) return fail("empty workbook stream");
            m_workbook = i;
            return true;
        }
        return fail("no workbook stream");
    }

public:
    // The bytes FreeXL parses as the workbook, read into *out: with a mini table and a stream
    // of at most 4096 bytes it reads them from the start of the mini stream, otherwise along
    // the stream's chain. Sectors lying one after another are read in one piece.
    bool workbookBytes(StreamBytes* out) {
        const unsigned char* e = entry(m_workbook);
        const std::uint64_t size = streamSize(e);
        const std::vector<std::uint32_t>* sectors = nullptr;
        // A size of exactly 4096 takes this branch when a mini table exists.
        if (m_hasMiniFat && size <= 4096) {
            if (size > m_rootSize) return fail("workbook longer than the mini stream it is read from");
            sectors = &m_rootChain;
        } else {
            const auto it = m_chains.find(m_workbook);
            // A stream under 4096 bytes was followed through the mini table, so it has no regular
            // chain to read along here.
            if (it == m_chains.end()) return fail("small workbook without a mini table");
            sectors = &it->second;
        }
        // The chain covers the size (checked above), and the chain's sectors lie in the file.
        if (size > kMaxWorkbookStream) {
            m_tooLarge = true;
            return fail("a workbook stream longer than can be read");
        }
        if (!out->allocate(static_cast<std::size_t>(size))) return fail("no memory for the workbook stream");
        std::size_t done = 0;
        // For example, with sectors 5, 6, 7, 9 of 512 bytes and a size of 1700, the first read
        // takes 5 to 7 (1536 bytes) and the second takes 164 bytes of sector 9.
        for (std::size_t k = 0; done < size && k < sectors->size();) {
            std::size_t run = 1;
            while (k + run < sectors->size() && (*sectors)[k + run] == (*sectors)[k] + run &&
                   done + run * m_sectorBytes < size)
                ++run;
            const std::size_t take = std::min<std::size_t>(run * m_sectorBytes, static_cast<std::size_t>(size) - done);
            if (!m_source.read(offsetOf((*sectors)[k]), take, out->data() + done)) return cut();
            done += take;
            k += run;
        }
        // The loop ends early when the sectors run out, which leaves done short.
        return done == size || fail("workbook stream shorter than its chain");
    }

private:
    XlsSource& m_source;
    std::uint64_t m_size;
    // Kept after run for the version, table starts and counts read by later steps.
    unsigned char m_header[kHeaderBytes] = {};
    std::vector<unsigned char> m_buffer;  // one sector
    bool m_v3 = true;
    std::size_t m_sectorBytes = 512;
    std::uint32_t m_sectors = 0;
    std::vector<std::uint32_t> m_fat;
    // One flag per regular sector, set when any chain claims it; shared by every chain followed in
    // one run.
    std::vector<bool> m_owner;
    std::vector<unsigned char> m_directory;
    std::size_t m_entryCount = 0;
    std::uint32_t m_miniSectors = 0;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<bool> m_miniOwner;
    // The mini stream's own chain of regular sectors, kept for workbookBytes.
    std::vector<std::uint32_t> m_rootChain;
    std::uint64_t m_rootSize = 0;
    bool m_hasMiniFat = false;
    std::map<std::size_t, std::vector<std::uint32_t>> m_chains;  // of the streams in regular sectors
    // The index of the chosen workbook entry, set by checkStreams.
    std::size_t m_workbook = 0;
    std::string m_why;
    bool m_tooLarge = false;
};

}  // namespace

StreamBytes::~StreamBytes() {
    if (m_data) ::munmap(m_data, m_size);
}

// Any earlier mapping goes first, and a size of 0 leaves the object empty.
bool StreamBytes::allocate(std::size_t size) {
    if (m_data) ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    if (size == 0) return true;
    // Mapped at once rather than a page fault at a time as the reads fill it.
    void* at = MAP_FAILED;
    // Anonymous memory is private. For a file, the file is first grown to offset plus size and
    // then mapped shared, so every write lands in the file; the offset must be page-aligned for
    // mmap.
    if (m_fd < 0)
        at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    else if (::ftruncate(m_fd, static_cast<off_t>(m_offset + size)) == 0)
        at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                    static_cast<off_t>(m_offset));
    if (at == MAP_FAILED) return false;
    m_data = static_cast<unsigned char*>(at);
    m_size = size;
    return true;
}

bool MemorySource::read(std::uint64_t at, std::size_t n, unsigned char* into) {
    // Testing at first keeps m_size - at from wrapping, and the form avoids computing at + n,
    // which could overflow.
    if (at > m_size || n > m_size - at) return false;
    if (n > 0) std::memcpy(into, m_data + at, n);
    return true;
}

FileSource::FileSource(int fd) : m_fd(fd) {
    struct stat st {};
    // The size stays 0 when fstat fails or the file is empty, and run then fails as shorter than a
    // header.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) m_size = static_cast<std::uint64_t>(st.st_size);
}

bool FileSource::read(std::uint64_t at, std::size_t n, unsigned char* into) {
    std::size_t done = 0;
    while (done < n) {
        // Retries after a signal. End of file (0) or any other error marks the read as cut, so a
        // file that shrank fails the check.
        const ssize_t got = ::pread(m_fd, into + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_cut = true;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool checkCompoundHeader(const unsigned char* header, std::size_t size, std::string* why) {
    const auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The signature is tested first, so a short non-compound file is reported as having no
    // signature.
    if (size < 8 || std::memcmp(header, kSignature, 8) != 0) return fail("no compound file signature");
    if (size < kHeaderBytes) return fail("shorter than a header");
    const std::uint16_t major = u16(header + 0x1A);
    if (major != 3 && major != 4) return fail("unknown major version");
    if (u16(header + 0x1C) != 0xFFFE) return fail("wrong byte order mark");
    const std::uint16_t shift = u16(header + 0x1E);
    if (shift != 9 && shift != 12) return fail("sector size neither 512 nor 4096 bytes");
    if (u16(header + 0x20) != 6) return fail("mini sector size not 64 bytes");
    // checkStreams and workbookBytes rely on this 4096-byte cutoff.
    if (u32(header + 0x38) != 4096) return fail("mini stream cutoff not 4096");
    return true;
}

bool checkCompoundFile(XlsSource& source, std::string* why) {
    Checker checker(source);
    if (checker.run()) return true;
    if (why) *why = checker.why();
    return false;
}

bool checkCompoundFile(const unsigned char* data, std::size_t size, std::string* why) {
    MemorySource source(data, size);
    return checkCompoundFile(source, why);
}

bool checkXlsFile(XlsSource& source, std::int64_t maxGridCells, std::string* why, BiffFacts* facts,
                  StreamBytes* stream) {
    // The facts are reset first, so a failure never leaves stale values in them.
    if (facts) *facts = {};
    Checker checker(source);
    StreamBytes own;
    // Without a caller's StreamBytes, the local one holds the bytes and unmaps them on return.
    StreamBytes& workbook = stream ? *stream : own;
    if (!checker.run() || !checker.workbookBytes(&workbook)) {
        if (why) *why = checker.why();
        // Only the size refusal in workbookBytes sets tooLarge, which lets a caller tell it apart
        // from a broken container.
        if (facts) facts->tooLarge = checker.tooLarge();
        return false;
    }
    return checkBiffStream(workbook.data(), workbook.size(), maxGridCells, why, facts);
}

bool checkXlsFile(const unsigned char* data, std::size_t size, std::int64_t maxGridCells, std::string* why,
                  BiffFacts* facts) {
    MemorySource source(data, size);
    return checkXlsFile(source, maxGridCells, why, facts);
}

}  // namespace tavo::sheets
