#pragma once

// Shared strings that run over more than one CONTINUE record (a cell of more than about 8,200
// bytes; Excel writes up to 32,767 characters). FreeXL cannot read them: it takes the whole
// rest of such a string from the first CONTINUE record and reads past it. The reader program
// then reads the table itself, and gives FreeXL a copy of the workbook stream whose table
// holds as many one-character strings in its place, so FreeXL reads the cells and their places
// while their texts come from here. Standard library only: the reader program runs it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::sheets {

// The strings of the shared string table whose SST record starts at `begin` of the workbook
// stream and whose last CONTINUE record ends at `end`, as UTF-8, in their order. False with
// the reason (English) when the table does not hold together.
bool decodeSharedStrings(const unsigned char* stream, std::size_t begin, std::size_t end,
                         std::vector<std::string>* strings, std::string* why);

// Appends UTF-16 units as UTF-8 to *out; a half of a pair alone becomes U+FFFD.
void appendUtf8(const std::uint16_t* units, std::size_t count, std::string* out);

// Rewrites [begin, end) of the stream in place: the table with the same count of strings of
// one character each, then records no reader takes, to fill the same bytes. False when they
// do not fit (they always do for a table that decodes).
bool placeholdSharedStrings(unsigned char* stream, std::size_t begin, std::size_t end, std::uint32_t count);

// Writes a compound file holding `stream` as its workbook stream into the empty file `fd`.
bool writeWorkbookFile(int fd, const unsigned char* stream, std::size_t size, std::string* why);

// Where writeWorkbookFile lays the stream in the file (a multiple of the page size), and the
// rest of that file around a stream of `size` bytes already there (the bytes after it left
// as the file holds them: zeros in a file only grown).
inline constexpr std::size_t kWorkbookStreamAt = 4096;
bool writeWorkbookFrame(int fd, std::size_t size, std::string* why);

// The longest stream those files hold: their allocation table is named in the header alone
// (109 sectors of 1,024 entries, which also cover the directory's sector and their own).
inline constexpr std::size_t kMaxWorkbookStream = (109 * (kWorkbookStreamAt / 4) - 1 - 109) * kWorkbookStreamAt;

}  // namespace tavo::sheets
