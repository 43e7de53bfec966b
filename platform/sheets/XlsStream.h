#pragma once

// The stream between the program and its .xls reader program (TavoXlsReader): what each side
// writes, in one place for both.
//
// The reader sends records: a type byte, a 32-bit little-endian payload length, the payload.
//   Name      text         a sheet name (UTF-8, at most kMaxNameChars), in the workbook's order
//   NamesEnd               the names are all sent
//   Cell      row col text a cell: row and column as 32-bit little-endian numbers, then its
//                          text (UTF-8, not empty), in ascending rows, then columns
//   SheetSize rows cells chars  what the sheet asked for holds, before its cells (32-bit
//                          little-endian numbers each: rows up to its last cell, cells, UTF-16
//                          units of their texts), so the program lays its rows out at once
//   Progress  share        a 32-bit number of kProgressScale-ths done
//   SheetEnd               the sheet asked for is all sent
//   Failure   kind text    a failure: a SheetError kind byte, then an English detail of at
//                          most kMaxDetailBytes
// The program asks for a sheet by writing its index (32-bit little-endian); the reader
// answers with its size, its cells, then SheetEnd; or Failure. After opening it sends the names, then
// NamesEnd (or Failure).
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
    Cell = 'C',
    Progress = 'P',
    SheetEnd = 'S',
    Failure = 'F',
    SheetSize = 'Z',
};

inline constexpr std::size_t kHeaderBytes = 5;    // the type and the payload length
inline constexpr std::size_t kCellPlaceBytes = 8;  // a cell's row and column, before its text
inline constexpr std::size_t kMaxDetailBytes = 1024;
inline constexpr std::size_t kMaxNameChars = 255;  // in UTF-16 units: the workbook format's own bound
inline constexpr std::uint32_t kProgressScale = 1000000;

inline std::uint32_t getU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// Writing: records appended to `out`.
void putName(std::string* out, std::string_view utf8);
void putNamesEnd(std::string* out);
void putCell(std::string* out, std::uint32_t row, std::uint32_t column, std::string_view utf8);
void putSheetSize(std::string* out, std::size_t rows, std::size_t cells, std::size_t chars);
void putProgress(std::string* out, double done);
void putSheetEnd(std::string* out);
void putFailure(std::string* out, SheetError kind, std::string_view detail);
// A sheet request (the program's side).
std::string sheetRequest(int index);

}  // namespace tavo::sheets::xlsstream
