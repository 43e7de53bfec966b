// The record check of an .xls workbook stream: the layouts that make FreeXL index one sheet's
// grid with another's size, leak a grid or hold more grid than a bound are refused; a sound
// stream passes. The streams are put together here record by record.
#include "platform/sheets/BiffCheck.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tavo::sheets;

namespace {

QByteArray le16(unsigned v) {
    return QByteArray(1, static_cast<char>(v & 0xFF)) + QByteArray(1, static_cast<char>((v >> 8) & 0xFF));
}
QByteArray le32(quint32 v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// A stream of records; sheets are BOUNDSHEET records whose offsets are filled in by finish().
class Stream {
public:
    void record(unsigned type, const QByteArray& body) {
        bytes += le16(type) + le16(static_cast<unsigned>(body.size())) + body;
    }
    void bof(unsigned version = 0x0600, unsigned kind = 0x0005) {
        record(0x0809, le16(version) + le16(kind) + QByteArray(12, '\0'));
    }
    void eof() { record(0x000A, {}); }
    // A BOUNDSHEET whose offset is patched to the `sheet`-th sheet BOF later.
    void boundSheet(int sheet) {
        patches.append({static_cast<int>(bytes.size()) + 4, sheet});
        record(0x0085, le32(0) + QByteArray("\x00\x00\x01\x00", 4) + "s");
    }
    void sheetBof() {
        sheetOffsets.append(static_cast<quint32>(bytes.size()));
        bof(0x0600, 0x0010);
    }
    void dimension(quint32 rows, unsigned columns) {
        record(0x0200, le32(0) + le32(rows) + le16(0) + le16(columns) + le16(0));
    }
    void number(unsigned row, unsigned column) {
        record(0x0203, le16(row) + le16(column) + le16(15) + QByteArray(8, '\0'));
    }
    QByteArray finish() const {
        QByteArray out = bytes;
        for (const auto& [at, sheet] : patches) {
            const quint32 offset = sheet < sheetOffsets.size() ? sheetOffsets[sheet] : 0x7FFF;
            out.replace(at, 4, le32(offset));
        }
        return out;
    }

    QByteArray bytes;
    QList<std::pair<int, int>> patches;
    QList<quint32> sheetOffsets;
};

// Globals naming two sheets, then the two sheets, each with its grid and a cell.
struct Layout {
    int sheets = 2;
    QList<int> dimensions{1, 1};  // DIMENSION records per sheet
    QList<int> boundTo{0, 1};     // which sheet BOF each BOUNDSHEET points at
    int xfs = 20;
    int ssts = 1;
    quint32 rows = 10;
    unsigned columns = 4;
    unsigned version = 0x0600;
    QList<std::pair<unsigned, QByteArray>> globals;  // after the first SST
    QList<std::pair<unsigned, QByteArray>> cells;    // in the first sheet, after its number cell
};

QByteArray text8(const QByteArray& chars, unsigned declared) {
    return le16(declared) + QByteArray(1, '\0') + chars;
}

QByteArray build(const Layout& l) {
    Stream s;
    s.bof(l.version);
    for (int i = 0; i < l.xfs; ++i) s.record(0x00E0, QByteArray(20, '\0'));
    for (int i = 0; i < l.ssts; ++i) s.record(0x00FC, le32(0) + le32(0));
    for (const auto& [type, body] : l.globals) s.record(type, body);
    for (int target : l.boundTo) s.boundSheet(target);
    s.eof();
    for (int i = 0; i < l.sheets; ++i) {
        s.sheetBof();
        for (int d = 0; d < l.dimensions.value(i); ++d) s.dimension(l.rows, l.columns);
        s.number(1, 1);
        if (i == 0)
            for (const auto& [type, body] : l.cells) s.record(type, body);
        s.eof();
    }
    return s.finish();
}

bool check(const QByteArray& stream, qint64 maxGrid, std::string* why) {
    return checkBiffStream(reinterpret_cast<const unsigned char*>(stream.constData()),
                           static_cast<std::size_t>(stream.size()), maxGrid, why);
}

// The formula texts of `stream` as the reader decodes them, read from the stream's bytes.
FormulaTexts textsOf(const QByteArray& stream, const BiffFacts& facts) {
    return FormulaTexts(facts.biff8, facts.codePage, [stream](std::uint64_t at, std::size_t n, unsigned char* into) {
        if (at > std::uint64_t(stream.size()) || n > std::uint64_t(stream.size()) - at) return false;
        std::memcpy(into, stream.constData() + at, n);
        return true;
    });
}

}  // namespace

TEST(BiffCheck, SoundStreamsPassAndHazardousLayoutsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Layout&)> change;
        bool passes;
    } cases[] = {
        {"two sheets with one grid each", [](Layout&) {}, true},
        {"an Excel 5 stream", [](Layout& l) { l.version = 0x0500; }, true},
        {"grids exactly at the bound",
         [](Layout& l) {
             l.rows = 50;
             l.columns = 10;
         },
         true},
        {"8192 cell formats", [](Layout& l) { l.xfs = 8192; }, true},
        {"a sheet without a DIMENSION record",
         [](Layout& l) {
             l.dimensions = {1, 0};
         },
         false},
        {"a sheet with two DIMENSION records",
         [](Layout& l) {
             l.dimensions = {2, 1};
         },
         false},
        {"two sheets at one offset",
         [](Layout& l) {
             l.boundTo = {0, 0};
         },
         false},
        {"a sheet offset that is no BOF",
         [](Layout& l) {
             l.boundTo = {0, 5};
         },
         false},
        {"grids past the bound",
         [](Layout& l) {
             l.rows = 51;
             l.columns = 10;
         },
         false},
        {"a grid whose size wraps 32 bits",
         [](Layout& l) {
             l.rows = 0xFFFFFFFF;
             l.columns = 0xFFFF;
         },
         false},
        {"8193 cell formats", [](Layout& l) { l.xfs = 8193; }, false},
        {"a second shared string table", [](Layout& l) { l.ssts = 2; }, false},
        {"an unknown BIFF version", [](Layout& l) { l.version = 0x0400; }, false},
        // Shared strings: FreeXL follows the lengths it is given.
        {"a shared string split into a CONTINUE",
         [](Layout& l) {
             l.ssts = 0;
             l.globals = {{0x00FC, le32(1) + le32(1) + le16(6) + QByteArray("\x01", 1) + QByteArray("a\0b\0", 4)},
                          {0x003C, QByteArray("\x00", 1) + "cdef"}};
         },
         true},
        {"a continued shared string longer than its CONTINUE",
         [](Layout& l) {
             l.ssts = 0;
             l.globals = {{0x00FC, le32(1) + le32(1) + le16(6) + QByteArray("\x01", 1) + QByteArray("a\0b\0", 4)},
                          {0x003C, QByteArray("\x01", 1) + "c\0"}};
         },
         false},
        {"an extension size that jumps past the next record",
         [](Layout& l) {
             l.ssts = 0;
             l.globals = {{0x00FC, le32(2) + le32(2) + le16(1) + QByteArray("\x04", 1) + le32(100000) + "a"},
                          {0x003C, le16(1) + QByteArray(1, '\0') + "b"}};
         },
         false},
        {"an empty shared string",
         [](Layout& l) {
             l.ssts = 0;
             l.globals = {{0x00FC, le32(1) + le32(1) + le16(0) + QByteArray(1, '\0')}};
         },
         false},
        {"a number format text",
         [](Layout& l) {
             l.globals = {{0x041E, le16(164) + text8("0.00", 4)}};
         },
         true},
        {"a number format text past its record",
         [](Layout& l) {
             l.globals = {{0x041E, le16(164) + text8("0.00", 50)}};
         },
         false},
        // Cells after the grid.
        {"a text cell",
         [](Layout& l) {
             l.cells = {{0x0204, le16(2) + le16(3) + le16(15) + text8("abc", 3)}};
         },
         true},
        {"a text cell outside the grid",
         [](Layout& l) {
             l.cells = {{0x0204, le16(10) + le16(0) + le16(15) + text8("abc", 3)}};
         },
         false},
        {"a text cell past its record",
         [](Layout& l) {
             l.cells = {{0x0204, le16(2) + le16(3) + le16(15) + text8("abc", 300)}};
         },
         false},
        {"a cell given a value twice",
         [](Layout& l) {
             l.cells = {{0x0203, le16(1) + le16(1) + le16(15) + QByteArray(8, '\0')}};
         },
         false},
        {"a row of values over a number",
         [](Layout& l) {
             l.cells = {{0x00BD, le16(1) + le16(0) + QByteArray(12, '\0') + le16(1)}};
         },
         false},
        {"a row of values beside it",
         [](Layout& l) {
             l.cells = {{0x00BD, le16(2) + le16(0) + QByteArray(12, '\0') + le16(1)}};
         },
         true},
    };
    for (const Case& c : cases) {
        Layout l;
        c.change(l);
        std::string why;
        EXPECT_EQ(check(build(l), 1000, &why), c.passes) << c.what << ": " << why;
        if (!c.passes) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }

    std::string why;
    EXPECT_FALSE(check(QByteArray(), 1000, &why)) << "empty";
    EXPECT_FALSE(check(QByteArray("\x09\x08\x02\x00\x00\x06", 6), 1000, &why)) << "a short first BOF";
}

// FreeXL reads a record that runs past the stream's end, and what lies after the stream, as one
// more record: such a record is refused, not taken for the stream's end. Zeros after the last
// record end it, as a zero record does.
TEST(BiffCheck, ARecordRunningPastTheStreamsEndIsRefused) {
    const QByteArray sound = build(Layout{});
    // The stream ends with the second sheet's number cell (18 bytes) and EOF record (4 bytes).
    const QByteArray body = le16(2) + le16(3) + le16(15) + text8("abc", 3);
    const QByteArray label = le16(0x0204) + le16(unsigned(body.size())) + body;
    struct Case {
        const char* what;
        QByteArray stream;
        bool passes;
    } cases[] = {
        {"whole", sound, true},
        {"zeros after it", sound + QByteArray(3, '\0'), true},
        {"a zero record and more after it", sound + QByteArray(4, '\0') + label.left(6), true},
        {"the last record cut in its body", sound.left(sound.size() - 4 - 3), false},
        {"the last record cut in its header", sound.left(sound.size() - 1), false},
        {"a record claiming more than is left", sound + label.left(label.size() - 1), false},
        {"a record's header alone", sound + label.left(4), false},
        {"a record's first bytes", sound + label.left(2), false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(check(c.stream, 1000, &why), c.passes) << c.what << ": " << why;
    }
}

// A formula cell's result as last computed, noted for the reader (FreeXL gives nothing for it):
// a number in the FORMULA record (which FreeXL is then to read as a number cell), a text in the
// STRING record after it (perhaps past a shared formula's record, perhaps over CONTINUE
// records), a truth value, an error; nothing for an empty text, for a text whose STRING record
// is missing or cut short, or for a cell outside the grid.
TEST(BiffCheck, FormulaResultsAreNotedByCell) {
    const auto formula = [](unsigned row, unsigned column, const QByteArray& result) {
        return std::pair<unsigned, QByteArray>{0x0006, le16(row) + le16(column) + le16(15) + result + le16(0) +
                                                           le32(0) + le16(3) + QByteArray("\x1E\x01\x00", 3)};
    };
    const auto special = [](unsigned kind, unsigned value) {
        return QByteArray(1, char(kind)) + QByteArray(1, '\0') + QByteArray(1, char(value)) + QByteArray(3, '\0') +
               le16(0xFFFF);
    };
    double number = 13800138001.0;
    const QByteArray numberBytes(reinterpret_cast<const char*>(&number), 8);
    const std::pair<unsigned, QByteArray> string{0x0207, le16(3) + QByteArray(1, '\0') + "abc"};
    struct Case {
        const char* what;
        QList<std::pair<unsigned, QByteArray>> records;
        QStringList expected;  // "row,column=text", or "row,column#number"
    } cases[] = {
        {"a number", {formula(2, 0, numberBytes)}, {"2,0#13800138001"}},
        {"a text", {formula(2, 0, special(0, 0)), string}, {"2,0=abc"}},
        {"a text past a shared formula's record",
         {formula(2, 0, special(0, 0)), {0x04BC, QByteArray(8, '\0')}, string},
         {"2,0=abc"}},
        {"a wide text over a CONTINUE record",
         {formula(2, 0, special(0, 0)),
          {0x0207, le16(3) + QByteArray("\x01", 1) + QByteArray("\x2D\x4E", 2)},
          {0x003C, QByteArray("\x00", 1) + "yz"}},
         {"2,0=\xE4\xB8\xADyz"}},
        {"a text whose STRING record is missing",
         {formula(2, 0, special(0, 0)), formula(3, 0, special(1, 1)), string},
         {"3,0=TRUE"}},
        {"a text cut short", {formula(2, 0, special(0, 0)), {0x0207, le16(5) + QByteArray(1, '\0') + "ab"}}, {}},
        {"truth values", {formula(2, 0, special(1, 1)), formula(2, 1, special(1, 0))}, {"2,0=TRUE", "2,1=FALSE"}},
        {"errors",
         {formula(2, 0, special(2, 0x07)), formula(2, 1, special(2, 0x2A)), formula(2, 2, special(2, 0x99))},
         {"2,0=#DIV/0!", "2,1=#N/A"}},
        {"an empty text", {formula(2, 0, special(3, 0))}, {}},
        {"outside the grid", {formula(10, 0, numberBytes), formula(2, 4, special(1, 1))}, {}},
        {"given out of order", {formula(3, 1, special(1, 1)), formula(2, 3, special(1, 0))}, {"2,3=FALSE", "3,1=TRUE"}},
    };
    for (const Case& c : cases) {
        Layout l;
        l.cells = c.records;
        const QByteArray stream = build(l);
        std::string why;
        BiffFacts facts;
        ASSERT_TRUE(checkBiffStream(reinterpret_cast<const unsigned char*>(stream.constData()),
                                    static_cast<std::size_t>(stream.size()), 1000, &why, &facts))
            << c.what << ": " << why;
        ASSERT_EQ(facts.formulas.size(), 2u) << c.what;
        EXPECT_TRUE(facts.formulas[1].empty()) << c.what;
        QStringList got;
        QByteArray asNumbers = stream;
        formulasAsNumbers(reinterpret_cast<unsigned char*>(asNumbers.data()), std::size_t(asNumbers.size()),
                          facts.numberFormulas);
        for (const std::size_t at : facts.numberFormulas) {
            // Now a NUMBER record: row, column, format, the number.
            const auto* r = reinterpret_cast<const unsigned char*>(asNumbers.constData()) + at;
            ASSERT_EQ(r[0] | r[1] << 8, 0x0203) << c.what;
            double value = 0;
            std::memcpy(&value, r + 4 + 6, sizeof value);
            got.append(QString::number(r[4] | r[5] << 8) + QLatin1Char(',') + QString::number(r[6] | r[7] << 8) +
                       QLatin1Char('#') + QString::number(value, 'f', 0));
        }
        FormulaTexts texts = textsOf(stream, facts);
        for (const FormulaCell& f : facts.formulas[0]) {
            const std::string_view text = texts.text(f);
            got.append(QString::number(f.row) + QLatin1Char(',') + QString::number(f.column) + QLatin1Char('=') +
                       QString::fromUtf8(text.data(), qsizetype(text.size())));
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }

    // An Excel 5 text result is in the workbook's code page.
    {
        Layout l;
        l.version = 0x0500;
        l.dimensions = {0, 1};
        l.globals = {{0x0042, le16(936)}};
        l.cells = {{0x0200, le16(0) + le16(10) + le16(0) + le16(4) + le16(0)},
                   formula(2, 0, special(0, 0)),
                   {0x0207, le16(5) + QByteArray("\xD6\xD0\xCE\xC4x", 5)},
                   formula(3, 0, special(0, 0)),
                   {0x0207, le16(2) + QByteArray("ab", 2)}};
        const QByteArray stream = build(l);
        std::string why;
        BiffFacts facts;
        ASSERT_TRUE(checkBiffStream(reinterpret_cast<const unsigned char*>(stream.constData()),
                                    static_cast<std::size_t>(stream.size()), 1000, &why, &facts))
            << why;
        ASSERT_EQ(facts.formulas.size(), 2u);
        ASSERT_EQ(facts.formulas[0].size(), 2u);
        FormulaTexts texts = textsOf(stream, facts);
        EXPECT_EQ(texts.text(facts.formulas[0][0]), "中文x");
        EXPECT_EQ(texts.text(facts.formulas[0][1]), "ab");
        // Measured from their lengths in bytes: one to three bytes a character.
        EXPECT_EQ(facts.measures[0].cells, 2u);
        EXPECT_EQ(facts.measures[0].chars, 5u + 2u);
        EXPECT_EQ(facts.measures[0].least, 2u + 1u);
    }

    // A formula over another value of its cell is a cell given two values.
    Layout l;
    l.cells = {formula(1, 1, numberBytes)};
    std::string why;
    EXPECT_FALSE(check(build(l), 1000, &why));
}
