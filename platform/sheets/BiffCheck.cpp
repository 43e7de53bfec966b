#include "platform/sheets/BiffCheck.h"

#include "platform/sheets/SerialDate.h"
#include "platform/sheets/XlsLongStrings.h"
#include "platform/sheets/XlsStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <iconv.h>

namespace tavo::sheets {

namespace {

constexpr unsigned kBof = 0x0809;
constexpr unsigned kEof = 0x000A;
constexpr unsigned kBoundSheet = 0x0085;
constexpr unsigned kDimension = 0x0200;
constexpr unsigned kXf = 0x00E0;
constexpr unsigned kSst = 0x00FC;
constexpr unsigned kFilePass = 0x002F;
constexpr std::size_t kMaxRecord = 8224;  // BIFF8's largest record; a larger size ends the stream for FreeXL
constexpr int kMaxXf = 8192;              // the cell formats FreeXL's table holds
constexpr std::uint32_t kMaxSharedStrings = 1024 * 1024;  // what one workbook's table may count

unsigned u16(const unsigned char* p) {
    return static_cast<unsigned>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr unsigned kContinue = 0x003C;
constexpr unsigned kFormat = 0x041E;
constexpr unsigned kLabel = 0x0204;
constexpr unsigned kFormula = 0x0006;
constexpr unsigned kString = 0x0207;  // a formula's text result, after its FORMULA record
// Records that may stand between a FORMULA record and its STRING record.
constexpr unsigned kSharedFormula = 0x04BC;
constexpr unsigned kArray = 0x0221;
constexpr unsigned kTable = 0x0236;

struct Sheet {
    int index = 0;  // in the workbook's order
    bool bofSeen = false;
    int dimensions = 0;
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::vector<std::uint64_t> written;  // a bit for each cell of the grid given a value, once the first is
    DateCells dates;
    std::vector<SharedCell> sharedCells;  // noted only when the table is read apart
    std::vector<FormulaCell> formulas;
    SheetMeasure measure;

    // A cell inside the grid with a value whose text takes [least, most] UTF-16 units.
    void count(std::uint32_t row, std::size_t least, std::size_t most) {
        measure.rows = std::max<std::size_t>(measure.rows, std::size_t(row) + 1);
        ++measure.cells;
        measure.least += least;
        measure.chars += most;
        measure.longest = std::max(measure.longest, most);
    }
    void countNumber(std::uint32_t row, std::uint32_t column) {
        if (row < rows && column < columns) count(row, 1, kLongestNumberText);
    }

    // Notes a number cell inside the grid as one whose format shows a date, a time or an
    // elapsed time, and which of them.
    void markDate(std::int64_t row, std::int64_t column, DateShown shown) {
        if (row >= rows || column >= columns) return;
        if (dates.nibbles.empty()) {
            dates.rows = rows;
            dates.columns = columns;
            dates.nibbles.assign(static_cast<std::size_t>(rows * columns + 15) / 16, 0);
        }
        const auto at = static_cast<std::size_t>(row * columns + column);
        std::uint64_t& word = dates.nibbles[at / 16];
        const unsigned shift = at % 16 * 4;
        word = (word & ~(std::uint64_t(0xF) << shift)) | std::uint64_t(static_cast<unsigned>(shown)) << shift;
    }

    // False when the cell inside the grid already has a value (FreeXL would lose the text
    // it holds). A cell outside the grid makes FreeXL stop with an error and is let be.
    bool write(std::int64_t row, std::int64_t column) {
        if (row >= rows || column >= columns) return true;
        if (written.empty()) written.assign(static_cast<std::size_t>(rows * columns + 63) / 64, 0);
        const auto at = static_cast<std::size_t>(row * columns + column);
        const std::uint64_t bit = std::uint64_t(1) << (at % 64);
        std::uint64_t& word = written[at / 64];
        if (word & bit) return false;
        word |= bit;
        return true;
    }
};

// FreeXL's reading of the shared string table, step by step, to tell whether any read of
// it would leave the record it is in: a string's length, its option bytes and its run and
// extension sizes are taken as given, and a string may go on in the next CONTINUE record.
// FreeXL tells the end of a record from the low 32 bits of its place in it, so a skip that
// takes it 4 GiB past the record's start would have it read there: that is refused.
class SstWalk {
    static constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;

public:
    // The first record (`first`) or a CONTINUE; false when FreeXL would read outside it.
    bool record(const unsigned char* b, std::size_t n, bool first, const char** why) {
        std::uint64_t p = 0;
        if (first) {
            if (n < 8) return fail(why, "short shared string table");
            m_count = u32(b + 4);
            if (m_count > kMaxSharedStrings) {
                m_tooMany = true;
                return fail(why, "more shared strings than can be read");
            }
            p = 8;
        } else if (m_length > 0) {
            // The rest of a string that began in the record before.
            if (n < 1) return fail(why, "empty CONTINUE record");
            const bool wide = b[0] & 0x01;
            p = 1;
            const std::uint64_t rest = std::uint64_t(m_length - m_done) * (wide ? 2 : 1);
            if (p + rest > n) {
                // It goes on in one more CONTINUE record: FreeXL cannot read that (it takes the
                // whole rest from this one), so the table is read apart (XlsLongStrings.h).
                if (wide && (n - p) % 2 != 0) return fail(why, "a shared string character split between records");
                m_done += static_cast<std::uint32_t>(wide ? (n - p) / 2 : n - p);
                m_long = true;
                return true;
            }
            p += rest + m_skip;
            if (p > kMaxOffset) return fail(why, "a shared string's extension runs past what can be read");
            m_skip = static_cast<std::uint32_t>(p >= n ? p - n : 0);
            m_nextSkip = 0;
            m_length = m_done = 0;
            ++m_index;
        }
        for (; m_index < m_count; ++m_index) {
            if (p >= n) return true;
            p += m_nextSkip;
            if (p + 3 > n) return fail(why, "a shared string header runs past its record");
            const std::uint32_t length = u16(b + p);
            const unsigned char options = b[p + 2];
            p += 3;
            std::uint32_t runs = 0;
            std::uint32_t extension = 0;
            if (options & 0x08) {
                if (p + 2 > n) return fail(why, "a shared string header runs past its record");
                runs = u16(b + p);
                p += 2;
            }
            if (options & 0x04) {
                if (p + 4 > n) return fail(why, "a shared string header runs past its record");
                extension = u32(b + p);
                p += 4;
            }
            m_lengths.push_back(length);
            m_skip = extension + runs * 4;  // unsigned arithmetic, as FreeXL does it
            m_nextSkip = 0;
            m_done = 0;
            m_length = length;
            const bool wide = options & 0x01;
            const std::uint64_t required = std::uint64_t(length) * (wide ? 2 : 1);
            const std::uint64_t available = n - p;
            if (required > available) {
                m_done = static_cast<std::uint32_t>(wide ? available / 2 : available);
                return true;  // goes on in the next CONTINUE record
            }
            if (length == 0) return fail(why, "an empty shared string");
            p += required + m_skip;
            if (p > kMaxOffset) return fail(why, "a shared string's extension runs past what can be read");
            m_nextSkip = static_cast<std::uint32_t>(p >= n ? p - n : 0);
            m_length = m_done = 0;
            m_skip = 0;
        }
        return true;
    }

    bool longStrings() const { return m_long; }
    // Whether the failure was a count past what is read.
    bool tooMany() const { return m_tooMany; }
    // The length of string `index` in UTF-16 units (0 for none met).
    std::uint32_t length(std::uint32_t index) const { return index < m_lengths.size() ? m_lengths[index] : 0; }

private:
    static bool fail(const char** why, const char* reason) {
        *why = reason;
        return false;
    }
    std::uint32_t m_count = 0;
    std::uint32_t m_index = 0;
    std::uint32_t m_length = 0;  // of a string cut by the end of its record
    std::uint32_t m_done = 0;    // characters of it read
    std::uint32_t m_skip = 0;
    std::uint32_t m_nextSkip = 0;
    bool m_long = false;
    bool m_tooMany = false;
    std::vector<std::uint32_t> m_lengths;  // of the strings met, in their order
};

// Where FreeXL reads a string as a 16-bit length at `lengthAt` and the option byte and
// characters at `at`: whether the characters lie inside the record.
bool stringFits(const unsigned char* b, std::size_t n, std::size_t lengthAt, std::size_t at) {
    if (lengthAt + 2 > n || at + 1 > n) return false;
    const std::uint64_t length = u16(b + lengthAt);
    const unsigned char options = b[at];
    const std::uint64_t start = at + 1 + (options & 0x08 ? 2 : 0) + (options & 0x04 ? 4 : 0);
    return length > 0 && start + length * (options & 0x01 ? 2 : 1) <= n;
}

// What a FORMAT record's code shows of a date: BIFF8 gives a string (its length, an
// option byte, perhaps the sizes of runs that follow it, then one or two bytes a character),
// Excel 5 a byte length and bytes of its code page, taken one a character here, as the letters
// that matter are ASCII.
DateShown formatShows(const unsigned char* body, std::size_t size, bool biff8) {
    std::u16string code;
    if (biff8) {
        if (size < 5) return DateShown::None;
        const std::size_t length = u16(body + 2);
        const unsigned char options = body[4];
        const bool wide = options & 0x01;
        std::size_t p = 5 + (options & 0x08 ? 2 : 0) + (options & 0x04 ? 4 : 0);
        for (std::size_t k = 0; k < length && p + (wide ? 1 : 0) < size; ++k, p += wide ? 2 : 1)
            code.push_back(static_cast<char16_t>(wide ? u16(body + p) : body[p]));
    } else {
        if (size < 3) return DateShown::None;
        const std::size_t length = body[2];
        for (std::size_t p = 3; p < size && p < 3 + length; ++p) code.push_back(static_cast<char16_t>(body[p]));
    }
    return dateFormatShown(code);
}

// The text of an error a formula gave, as a sheet shows it; null for a code of no error.
const char* errorText(unsigned code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return nullptr;
    }
}

// Excel 5 bytes in the workbook's code page (its CODEPAGE record) as UTF-8, its converter
// opened at the first text that needs it.
class CodePageText {
public:
    CodePageText() = default;
    ~CodePageText() {
        if (m_open) iconv_close(m_convert);
    }
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;
    void setCodePage(unsigned codePage) {
        if (m_open) iconv_close(m_convert);
        m_open = m_tried = false;
        m_codePage = codePage;
    }
    // Appends `bytes` as UTF-8; false when the code page is unknown here or the bytes are not of it.
    bool append(const std::vector<std::uint16_t>& bytes, std::string* out) {
        if (!m_tried) {
            m_tried = true;
            m_open = open();
        }
        if (!m_open) return false;
        std::string in(bytes.begin(), bytes.end());
        std::string converted(4 * in.size() + 4, '\0');
        char* from = in.data();
        std::size_t fromLeft = in.size();
        char* to = converted.data();
        std::size_t toLeft = converted.size();
        iconv(m_convert, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each text
        if (iconv(m_convert, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || fromLeft != 0)
            return false;
        out->append(converted.data(), converted.size() - toLeft);
        return true;
    }

private:
    bool open() {
        char name[16];
        switch (m_codePage) {
            case 0:
            case 1200:  // no code page, or one no Excel 5 text is in
                return false;
            case 367:
                std::snprintf(name, sizeof name, "ASCII");
                break;
            case 10000:
            case 32768:
                std::snprintf(name, sizeof name, "MACINTOSH");
                break;
            case 65001:
                std::snprintf(name, sizeof name, "UTF-8");
                break;
            default:
                std::snprintf(name, sizeof name, "CP%u", m_codePage);
                break;
        }
        m_convert = iconv_open("UTF-8", name);
        return m_convert != reinterpret_cast<iconv_t>(-1);
    }

    unsigned m_codePage = 0;
    iconv_t m_convert{};
    bool m_open = false;
    bool m_tried = false;
};

// Where the characters of a STRING or CONTINUE record's body begin and how wide each is: BIFF8
// gives an option byte first (an empty body holds none), Excel 5 one byte a character.
struct TextRun {
    std::size_t at;
    std::size_t width;
};
std::optional<TextRun> textRunOf(const unsigned char* body, std::size_t size, bool biff8) {
    if (!biff8) return TextRun{0, 1};
    if (size < 1) return std::nullopt;
    return TextRun{1, body[0] & 0x01 ? 2u : 1u};
}

// The text result of the last formula read, measured from its STRING record and the CONTINUE
// records after it (each of those tells the width of its characters again) without being
// decoded: FormulaTexts decodes it when its sheet is read.
class FormulaString {
public:
    // A formula whose result is a text: its STRING record is due.
    void expect(Sheet* sheet, std::uint32_t row, std::uint32_t column) {
        m_sheet = sheet;
        m_row = row;
        m_column = column;
        m_open = false;
    }
    // A record that is neither CONTINUE nor STRING: a text still due or still open is lost
    // (the formula gives nothing), except past the records a formula may have before its STRING.
    void other(unsigned type) {
        m_open = false;
        if (type != kSharedFormula && type != kArray && type != kTable) m_sheet = nullptr;
    }
    // The STRING record at stream offset `at`.
    void string(const unsigned char* body, std::size_t size, std::size_t at, bool biff8) {
        Sheet* sheet = m_sheet;
        m_sheet = nullptr;
        if (!sheet || size < (biff8 ? 3u : 2u)) return;
        m_length = u16(body);
        m_done = 0;
        m_at = at;
        m_biff8 = biff8;
        m_target = sheet;
        m_open = true;
        take(body + 2, size - 2);
    }
    // A CONTINUE record: the rest of an open text.
    void more(const unsigned char* body, std::size_t size) {
        if (!m_open || size < 1) return;
        take(body, size);
    }
    bool open() const { return m_open; }

private:
    // The characters in `body` (an option byte first in BIFF8), up to the text's length.
    void take(const unsigned char* body, std::size_t size) {
        const auto run = textRunOf(body, size, m_biff8);
        if (!run) return;
        m_done += static_cast<std::uint32_t>(std::min<std::size_t>(m_length - m_done, (size - run->at) / run->width));
        if (m_done < m_length) return;  // goes on in a CONTINUE record
        m_open = false;
        if (m_length == 0) return;
        FormulaCell cell;
        cell.row = m_row;
        cell.column = m_column;
        cell.at = m_at;
        cell.length = m_length;
        m_target->formulas.push_back(cell);
        // BIFF8 counts UTF-16 units; Excel 5 counts bytes of its code page, one to three a unit.
        m_target->count(m_row, m_biff8 ? m_length : (m_length + 2) / 3, m_length);
    }

    Sheet* m_sheet = nullptr;   // the sheet of a formula whose STRING record is due
    Sheet* m_target = nullptr;  // the sheet of the text being measured
    std::uint32_t m_row = 0;
    std::uint32_t m_column = 0;
    bool m_open = false;  // a text is being measured and goes on in a CONTINUE record
    bool m_biff8 = true;
    std::size_t m_at = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_done = 0;
};

}  // namespace

bool checkBiffStream(const unsigned char* stream, std::size_t size, std::int64_t maxGridCells, std::string* why,
                     BiffFacts* facts) {
    const auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    // The records as FreeXL reads them: one after another until a zero record, a record
    // larger than BIFF allows, or the end of the stream. Walked in place, once. A record that
    // runs past the end is no end: FreeXL would read it, and what lies after the stream, as a
    // record nobody checked (a stream is read from a copy that lies among zeros).
    struct Record {
        std::size_t at;
        unsigned type;
        std::size_t size;
    };
    std::size_t pos = 0;
    bool cut = false;
    const auto next = [&](Record* r) {
        if (pos + 4 > size) {
            // The last bytes are too few for a record's header: zeros end the stream as a zero
            // record does; anything else would begin one.
            cut = std::any_of(stream + pos, stream + size, [](unsigned char b) { return b != 0; });
            return false;
        }
        const unsigned type = u16(stream + pos);
        const std::size_t length = u16(stream + pos + 2);
        if ((type == 0 && length == 0) || length > kMaxRecord) return false;
        if (pos + 4 + length > size) {
            cut = true;
            return false;
        }
        *r = {pos, type, length};
        pos += 4 + length;
        return true;
    };
    BiffFacts learnt;
    if (facts) *facts = learnt;
    Record first{};
    if (!next(&first) || first.type != kBof || first.size < 4) return fail("no BOF record first");
    pos = 0;
    const unsigned version = u16(stream + first.at + 4);
    if (version != 0x0500 && version != 0x0600) return fail("neither BIFF5 nor BIFF8");
    const bool biff8 = version == 0x0600;
    learnt.biff8 = biff8;

    // FreeXL's own walk: a BOF that follows an EOF selects the sheet named (so far) at its
    // offset, or none; a DIMENSION gives the selected sheet its grid; any other record where a
    // BOF is due ends the reading with an error (nothing is held then).
    std::map<std::uint32_t, Sheet> sheets;  // by the offset of their BOF record
    Sheet* active = nullptr;
    int state = -1;  // -1 before the first BOF, 0 where a BOF is due, 1 inside a stream
    std::int64_t gridCells = 0;
    int xfs = 0;
    int ssts = 0;
    SstWalk sst;
    unsigned previous = 0;
    const char* reason = nullptr;
    bool inGlobals = true;
    std::vector<DateShown> dateFormats(65536, DateShown::None);  // by format id: what it shows of a date
    for (unsigned id = 0; id < 65536; ++id) dateFormats[id] = builtinFormatShown(id);
    std::vector<std::uint16_t> xfFormats;  // by XF index: its format id
    // A number cell in cell format `xf`: noted when that format shows a date.
    const auto number = [&](unsigned row, std::int64_t column, unsigned xf) {
        if (!active || active->dimensions == 0) return;
        if (xf >= xfFormats.size() || dateFormats[xfFormats[xf]] == DateShown::None) return;
        active->markDate(row, column, dateFormats[xfFormats[xf]]);
    };
    FormulaString formulaString;
    // A formula's result given as its text.
    const auto formulaText = [&](unsigned row, unsigned column, const char* text) {
        FormulaCell cell;
        cell.row = row;
        cell.column = column;
        cell.fixed = text;
        active->formulas.push_back(cell);
        const std::size_t length = std::strlen(text);
        active->count(row, length, length);
    };
    for (Record r{}; next(&r);) {
        const unsigned char* body = stream + r.at + 4;
        if (r.type == kContinue) {
            if (previous == kSst && ssts > 0) {
                if (!sst.record(body, r.size, false, &reason)) return fail(reason);
                learnt.sstEnd = r.at + 4 + r.size;
            } else if (formulaString.open()) {
                formulaString.more(body, r.size);
            }
            continue;
        }
        previous = r.type;
        if (r.type == kString) {
            formulaString.string(body, r.size, r.at, biff8);
            continue;
        }
        formulaString.other(r.type);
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
                inGlobals = false;
                break;
            case kFilePass:
                // Every record after it is cipher text: nothing further can be checked, and
                // what FreeXL would read from it are not the workbook's cells.
                if (!inGlobals) break;
                learnt.encrypted = true;
                learnt.sheets = static_cast<int>(sheets.size());
                if (facts) *facts = learnt;
                return fail("the workbook is protected by a password");
            case kBoundSheet: {
                if (r.size < 4) return fail("short BOUNDSHEET record");
                Sheet sheet;
                sheet.index = static_cast<int>(sheets.size());
                if (!sheets.emplace(u32(body), std::move(sheet)).second) return fail("two sheets at one offset");
                break;
            }
            case kXf:
                if (++xfs > kMaxXf) return fail("more cell formats than can be read");
                xfFormats.push_back(r.size >= 4 ? static_cast<std::uint16_t>(u16(body + 2)) : 0);
                learnt.formatRecords.push_back(r.at);
                break;
            case 0x0022:  // DATEMODE
                if (inGlobals && r.size >= 2) learnt.base1904 = u16(body) == 1;
                break;
            case kSst:
                if (++ssts > 1) return fail("a second shared string table");
                if (!sst.record(body, r.size, true, &reason)) {
                    learnt.tooLarge = sst.tooMany();
                    if (facts) *facts = learnt;
                    return fail(reason);
                }
                learnt.sstBegin = r.at;
                learnt.sstEnd = r.at + 4 + r.size;
                break;
            case kFormat:
                if (biff8 && !stringFits(body, r.size, 2, 4)) return fail("a FORMAT text runs past its record");
                // A code given for a built-in format's id stands for it.
                if (r.size >= 2) dateFormats[u16(body)] = formatShows(body, r.size, biff8);
                learnt.formatRecords.push_back(r.at);
                break;
            case 0x0203:  // NUMBER
            case 0x0205:  // BOOLERR
            case 0x027E:  // RK
            case 0x00FD:  // LABELSST
                if (active && active->dimensions > 0 && r.size >= 4) {
                    if (!active->write(u16(body), u16(body + 2))) return fail("a cell given two values");
                    if (r.type != 0x00FD) {
                        active->countNumber(u16(body), u16(body + 2));
                    } else if (r.size >= 10 && u16(body) < active->rows && u16(body + 2) < active->columns) {
                        const std::uint32_t units = sst.length(u32(body + 6));
                        if (units > 0) active->count(u16(body), units, units);
                    }
                }
                if (r.type == 0x00FD && r.size >= 10 && sst.longStrings() && active && active->dimensions > 0)
                    active->sharedCells.push_back({u16(body), u16(body + 2), u32(body + 6)});
                if ((r.type == 0x0203 && r.size >= 14) || (r.type == 0x027E && r.size >= 10))
                    number(u16(body), u16(body + 2), u16(body + 4));
                break;
            case 0x00BD:  // MULRK: one row, a value for each column from the first on
                if (active && active->dimensions > 0 && r.size >= 4) {
                    std::int64_t column = u16(body + 2);
                    for (std::size_t off = 4; off + 6 < r.size; off += 6, ++column) {
                        if (!active->write(u16(body), column)) return fail("a cell given two values");
                        active->countNumber(u16(body), static_cast<std::uint32_t>(column));
                        number(u16(body), column, u16(body + off));
                    }
                }
                break;
            case 0x0042:  // CODEPAGE
                if (r.size >= 2) learnt.codePage = u16(body);
                break;
            case kFormula: {
                // Its result as last computed (FreeXL gives nothing for the cell): a number, or
                // a marker 0xFFFF in the top bytes with the kind of result in the first byte.
                if (!active || active->dimensions == 0 || r.size < 14) break;
                const unsigned row = u16(body), column = u16(body + 2);
                if (row >= active->rows || column >= active->columns) break;  // never reached
                if (!active->write(row, column)) return fail("a cell given two values");
                if (u16(body + 12) != 0xFFFF) {
                    // A number: FreeXL is to read it as the number cell it shows (formulasAsNumbers).
                    active->countNumber(row, column);
                    number(row, column, u16(body + 4));
                    learnt.numberFormulas.push_back(r.at);
                    break;
                }
                switch (body[6]) {
                    case 0:  // a text, in the STRING record that follows
                        formulaString.expect(active, row, column);
                        break;
                    case 1:
                        formulaText(row, column, body[8] ? "TRUE" : "FALSE");
                        break;
                    case 2:
                        if (const char* error = errorText(body[8])) formulaText(row, column, error);
                        break;
                    default:  // an empty text
                        break;
                }
                break;
            }
            case kLabel: {
                if (r.size < 8) return fail("short LABEL record");
                // Before its grid a sheet only grows by a cell; after it, the text is read and
                // kept only inside the grid (FreeXL loses it otherwise).
                if (active && active->dimensions == 0) break;
                if (!active || u16(body) >= active->rows || u16(body + 2) >= active->columns)
                    return fail("a text cell outside its sheet's grid");
                const bool fits = biff8 ? stringFits(body, r.size, 6, 8) : 8u + u16(body + 6) <= r.size;
                if (!fits) return fail("a LABEL text runs past its record");
                if (!active->write(u16(body), u16(body + 2))) return fail("a cell given two values");
                // BIFF8 counts UTF-16 units; Excel 5 counts bytes of its code page, one to three a unit.
                if (const std::size_t length = u16(body + 6); length > 0)
                    active->count(u16(body), biff8 ? length : (length + 2) / 3, length);
                break;
            }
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
                active->rows = rows;
                active->columns = columns;
                gridCells += rows * columns;
                if (gridCells > maxGridCells) {
                    learnt.tooLarge = true;
                    if (facts) *facts = learnt;
                    return fail("sheet grids larger than can be read");
                }
                break;
            }
            default:
                break;
        }
    }
    if (cut) return fail("a record runs past the end of the stream");
    for (const auto& [offset, sheet] : sheets) {
        if (!sheet.bofSeen) return fail("a sheet offset that is no BOF record");
        if (sheet.dimensions != 1) return fail("a sheet without a DIMENSION record");
    }
    learnt.sheets = static_cast<int>(sheets.size());
    learnt.dateCells.resize(sheets.size());
    learnt.formulas.resize(sheets.size());
    learnt.measures.resize(sheets.size());
    learnt.longStrings = sst.longStrings();
    if (learnt.longStrings) learnt.sharedCells.resize(sheets.size());
    for (auto& [offset, sheet] : sheets) {
        learnt.dateCells[static_cast<std::size_t>(sheet.index)] = std::move(sheet.dates);
        SheetMeasure& measure = learnt.measures[static_cast<std::size_t>(sheet.index)];
        measure = sheet.measure;
        measure.gridRows = sheet.rows;
        measure.gridColumns = sheet.columns;
        auto& formulas = sheet.formulas;
        std::stable_sort(formulas.begin(), formulas.end(), cellBefore<FormulaCell>);
        learnt.formulas[static_cast<std::size_t>(sheet.index)] = std::move(formulas);
        if (!learnt.longStrings) continue;
        auto& shared = sheet.sharedCells;
        std::stable_sort(shared.begin(), shared.end(), cellBefore<SharedCell>);
        learnt.sharedCells[static_cast<std::size_t>(sheet.index)] = std::move(shared);
    }
    if (facts) *facts = std::move(learnt);
    return true;
}

void formulasAsNumbers(unsigned char* stream, std::size_t size, const std::vector<std::size_t>& at) {
    // A FORMULA record begins as a NUMBER record does: row, column, cell format, the number.
    constexpr unsigned kNumber = 0x0203;
    for (const std::size_t a : at) {
        if (a + 4 + 14 > size || u16(stream + a) != kFormula) continue;
        stream[a] = kNumber & 0xFF;
        stream[a + 1] = kNumber >> 8;
    }
}

void formatsAsGeneral(unsigned char* stream, std::size_t size, const std::vector<std::size_t>& at) {
    // An XF record's format id follows its font index; a FORMAT record begins with the id it
    // defines, moved to one no cell format names now (the general format's, 0, is named by all).
    for (const std::size_t a : at) {
        if (a + 4 > size) continue;
        const unsigned type = u16(stream + a);
        const std::size_t length = u16(stream + a + 2);
        if (a + 4 + length > size) continue;
        unsigned char* body = stream + a + 4;
        if (type == kXf && length >= 4) {
            body[2] = body[3] = 0;
        } else if (type == kFormat && length >= 2) {
            body[0] = 1;
            body[1] = 0;
        }
    }
}

struct FormulaTexts::Decoder {
    bool biff8 = true;
    CodePageText codePage;
    Read read;
    std::vector<unsigned char> record;
    std::vector<std::uint16_t> units;
    std::string text;

    // The body of the record at `at` into `record`, with its type; false when it cannot be read.
    bool readRecord(std::uint64_t at, unsigned* type) {
        unsigned char head[4];
        if (!read(at, sizeof head, head)) return false;
        *type = u16(head);
        record.resize(u16(head + 2));
        return record.empty() || read(at + 4, record.size(), record.data());
    }
    // The characters of `body` (an option byte first in BIFF8) up to `length` in all.
    void take(const unsigned char* body, std::size_t size, std::uint32_t length) {
        const auto run = textRunOf(body, size, biff8);
        if (!run) return;
        const std::size_t fit = std::min<std::size_t>(length - units.size(), (size - run->at) / run->width);
        for (std::size_t k = 0, p = run->at; k < fit; ++k, p += run->width)
            units.push_back(static_cast<std::uint16_t>(run->width == 2 ? u16(body + p) : body[p]));
    }
};

FormulaTexts::FormulaTexts(bool biff8, unsigned codePage, Read read) : m_decoder(std::make_unique<Decoder>()) {
    m_decoder->biff8 = biff8;
    m_decoder->codePage.setCodePage(codePage);
    m_decoder->read = std::move(read);
}

FormulaTexts::~FormulaTexts() = default;

std::string_view FormulaTexts::text(const FormulaCell& cell) {
    if (cell.fixed) return cell.fixed;
    Decoder& d = *m_decoder;
    d.units.clear();
    d.text.clear();
    // The STRING record, then as many CONTINUE records as the text goes on in.
    std::uint64_t at = cell.at;
    unsigned type = 0;
    if (!d.read || !d.readRecord(at, &type) || type != kString || d.record.size() < 2 ||
        u16(d.record.data()) != cell.length)
        return {};
    d.units.reserve(cell.length);
    d.take(d.record.data() + 2, d.record.size() - 2, cell.length);
    while (d.units.size() < cell.length) {
        at += 4 + d.record.size();
        if (!d.readRecord(at, &type) || type != kContinue) return {};
        d.take(d.record.data(), d.record.size(), cell.length);
    }
    const bool ascii = std::all_of(d.units.begin(), d.units.end(), [](std::uint16_t u) { return u < 0x80; });
    if (d.biff8 || ascii || !d.codePage.append(d.units, &d.text)) {
        d.text.clear();
        appendUtf8(d.units.data(), d.units.size(), &d.text);  // UTF-16, or Excel 5 bytes taken as Latin-1
    }
    return d.text;
}

}  // namespace tavo::sheets
