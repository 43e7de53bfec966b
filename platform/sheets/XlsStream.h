#pragma once

// The stream between the program and its .xls reader program (TavoXlsReader): what each side
// writes, in one place for both.
//
// The reader sends records: a type byte, a 32-bit little-endian payload length, the payload.
//   Name      text         a sheet name (UTF-8, at most kMaxNameChars), in the workbook's order
//   NamesEnd               the names are all sent
//   Cells     count narrow places texts
//                          a run of cells: their count (at least one), the bytes of their
//                          one-byte texts, then for each cell its row, column and length (its
//                          top bit set for a text of one byte a character, Latin-1; else in
//                          UTF-16 units; at least one), then the one-byte texts one after
//                          another, then the others (UTF-16, little-endian); in ascending rows,
//                          then columns; all numbers 32-bit little-endian. A run takes at most
//                          kBlockBytes, or one cell's room when a single cell needs more, so the
//                          program lays many texts into the sheet with two copies.
//   SheetSize rows cells chars least
//                          what the sheet asked for holds, before its cells (32-bit
//                          little-endian numbers each: rows up to its last cell, cells, at
//                          least the UTF-16 units of their texts, and at most those units), so
//                          the program lays its rows out at once, or refuses at once a sheet
//                          whose texts cannot fit what one workbook may hold
//   Progress  share        a 32-bit number of kProgressScale-ths done
//   SheetEnd               the sheet asked for is all sent
//   Failure   kind text    a failure: a SheetError kind byte, then an English detail of at
//                          most kMaxDetailBytes
// The reader touches the workbook only once the program has written kGo (the program starts
// it while it looks at the file's first sector, so the start costs no time); it then checks
// the workbook's structure and answers a file that fails with Failure. The program asks for a sheet by
// writing its index (32-bit little-endian); the reader answers with its size, its cells, then
// SheetEnd; or Failure. After opening it sends the names, then NamesEnd (or Failure).
//
// The program reads the stream as outside input (XlsStreamReader.h). This header needs only
// the standard library: the reader program links no more.

#include "platform/sheets/SheetError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::sheets::xlsstream {

enum class Record : char {
    Name = 'N',
    NamesEnd = 'O',
    Cells = 'B',
    Progress = 'P',
    SheetEnd = 'S',
    Failure = 'F',
    SheetSize = 'Z',
};

inline constexpr std::size_t kHeaderBytes = 5;             // the type and the payload length
inline constexpr std::size_t kCellPlaceBytes = 12;         // a cell's row, column and length in a run
inline constexpr std::size_t kRunHeadBytes = 8;            // a run's count and the bytes of its one-byte texts
inline constexpr std::uint32_t kNarrowText = 0x80000000u;  // in a cell's length: a one-byte text
inline constexpr std::size_t kBlockBytes = 64 * 1024;
inline constexpr std::size_t kMaxDetailBytes = 1024;
inline constexpr std::size_t kMaxNameChars = 255;  // in UTF-16 units: the workbook format's own bound
inline constexpr std::uint32_t kProgressScale = 1000000;
inline constexpr char kGo = 'G';

inline std::uint32_t getU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// The longest payload of a run of cells when a cell holds at most `maxCellChars` units.
std::size_t maxBlockPayload(std::size_t maxCellChars);

// UTF-8 as UTF-16 little-endian units written from `into` (room for 2 * utf8.size() bytes: a
// unit never takes fewer bytes of UTF-8): the units written. A malformed sequence becomes
// U+FFFD.
std::size_t putUtf16(std::string_view utf8, char* into);
// What putUtf16 would write, counted.
std::size_t utf16Units(std::string_view utf8);

// The reader program's run of cells being gathered (its texts converted as they come), sent as
// one record when it is full or the sheet ends.
class CellBlock {
public:
    // Adds a cell (UTF-8 text, not empty): its length in UTF-16 units. A text of ASCII goes
    // as it is, one byte a character.
    std::size_t add(std::uint32_t row, std::uint32_t column, std::string_view utf8);
    bool empty() const { return m_count == 0; }
    // Whether the next cell of `utf8Bytes` bytes should start a new run.
    bool fullFor(std::size_t utf8Bytes) const {
        return m_count > 0 &&
               kRunHeadBytes + m_placesUsed + kCellPlaceBytes + m_narrowUsed + m_units + 2 * utf8Bytes > kBlockBytes;
    }
    // The record in four pieces (header, places, one-byte texts, the others), to be written in
    // turn; valid until the next add or clear.
    struct Pieces {
        std::string_view head, places, narrow, texts;
    };
    Pieces pieces();
    void clear();

private:
    // Each piece is written in place at its count of bytes used; it grows only for a cell
    // larger than a run (a run's cells are many, and each costs no more than a few stores).
    static void makeRoom(std::string* piece, std::size_t used, std::size_t more);

    char m_head[kHeaderBytes + kRunHeadBytes] = {};
    std::string m_places;
    std::string m_narrow;
    std::string m_texts;  // room for the UTF-16 texts
    std::size_t m_placesUsed = 0;
    std::size_t m_narrowUsed = 0;
    std::size_t m_units = 0;  // bytes of UTF-16 texts held
    std::uint32_t m_count = 0;
};

// Writing: records appended to `out`.
void putName(std::string* out, std::string_view utf8);
void putNamesEnd(std::string* out);
// A run of one cell (UTF-8 text, not empty).
void putCell(std::string* out, std::uint32_t row, std::uint32_t column, std::string_view utf8);
void putSheetSize(std::string* out, std::size_t rows, std::size_t cells, std::size_t chars, std::size_t least);
void putProgress(std::string* out, double done);
void putSheetEnd(std::string* out);
void putFailure(std::string* out, SheetError kind, std::string_view detail);
// A sheet request (the program's side).
std::string sheetRequest(int index);

}  // namespace tavo::sheets::xlsstream
