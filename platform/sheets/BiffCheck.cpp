#include "platform/sheets/BiffCheck.h"

#include <map>
#include <vector>

namespace tavo::sheets {

namespace {

constexpr unsigned kBof = 0x0809;
constexpr unsigned kEof = 0x000A;
constexpr unsigned kBoundSheet = 0x0085;
constexpr unsigned kDimension = 0x0200;
constexpr unsigned kXf = 0x00E0;
constexpr unsigned kSst = 0x00FC;
constexpr std::size_t kMaxRecord = 8224;  // BIFF8's largest record; a larger size ends the stream for FreeXL
constexpr int kMaxXf = 8192;              // the cell formats FreeXL's table holds

unsigned u16(const unsigned char* p) {
    return static_cast<unsigned>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Sheet {
    bool bofSeen = false;
    int dimensions = 0;
};

}  // namespace

bool checkBiffStream(const unsigned char* stream, std::size_t size, std::int64_t maxGridCells, QString* why) {
    const auto fail = [why](const char* reason) {
        if (why) *why = QString::fromLatin1(reason);
        return false;
    };
    // The records as FreeXL reads them: one after another until a zero record, a record
    // larger than BIFF allows, or the end of the stream.
    struct Record {
        std::size_t at;
        unsigned type;
        std::size_t size;
    };
    std::vector<Record> records;
    for (std::size_t pos = 0; pos + 4 <= size;) {
        const unsigned type = u16(stream + pos);
        const std::size_t length = u16(stream + pos + 2);
        if ((type == 0 && length == 0) || length > kMaxRecord || pos + 4 + length > size) break;
        records.push_back({pos, type, length});
        pos += 4 + length;
    }
    if (records.empty() || records.front().type != kBof || records.front().size < 4) return fail("no BOF record first");
    const unsigned version = u16(stream + records.front().at + 4);
    if (version != 0x0500 && version != 0x0600) return fail("neither BIFF5 nor BIFF8");
    const bool biff8 = version == 0x0600;

    // FreeXL's own walk: a BOF that follows an EOF selects the sheet named (so far) at its
    // offset, or none; a DIMENSION gives the selected sheet its grid; any other record where a
    // BOF is due ends the reading with an error (nothing is held then).
    std::map<std::uint32_t, Sheet> sheets;  // by the offset of their BOF record
    Sheet* active = nullptr;
    int state = -1;  // -1 before the first BOF, 0 where a BOF is due, 1 inside a stream
    std::int64_t gridCells = 0;
    int xfs = 0;
    int ssts = 0;
    for (const Record& r : records) {
        const unsigned char* body = stream + r.at + 4;
        if (r.type == 0x003C) continue;  // CONTINUE
        if (state != 1) {
            if (r.type != kBof) break;
            if (state == 0) {
                const auto it = sheets.find(static_cast<std::uint32_t>(r.at));
                active = it == sheets.end() ? nullptr : &it->second;
                if (active) active->bofSeen = true;
            }
            state = 1;
            continue;
        }
        switch (r.type) {
            case kEof:
                state = 0;  // the sheet stays selected until the next BOF
                break;
            case kBoundSheet:
                if (r.size < 4) return fail("short BOUNDSHEET record");
                if (!sheets.emplace(u32(body), Sheet()).second) return fail("two sheets at one offset");
                break;
            case kXf:
                if (++xfs > kMaxXf) return fail("more cell formats than can be read");
                break;
            case kSst:
                if (++ssts > 1) return fail("a second shared string table");
                break;
            case kDimension: {
                if (!active) break;
                if (++active->dimensions > 1) return fail("a sheet with two DIMENSION records");
                std::int64_t rows = 0;
                std::int64_t columns = 0;
                if (biff8) {
                    if (r.size < 12) return fail("short DIMENSION record");
                    rows = u32(body + 4);
                    columns = u16(body + 10);
                } else {
                    if (r.size < 8) return fail("short DIMENSION record");
                    rows = u16(body + 2);
                    columns = u16(body + 6);
                }
                gridCells += rows * columns;
                if (gridCells > maxGridCells) return fail("sheet grids larger than can be read");
                break;
            }
            default:
                break;
        }
    }
    for (const auto& [offset, sheet] : sheets) {
        if (!sheet.bofSeen) return fail("a sheet offset that is no BOF record");
        if (sheet.dimensions != 1) return fail("a sheet without a DIMENSION record");
    }
    return true;
}

}  // namespace tavo::sheets
