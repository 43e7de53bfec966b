#pragma once

// The structure check an .xls file passes before FreeXL opens it.
//
// An Excel 97-2003 workbook is a stream inside a compound file: a header, an allocation table
// of sector chains, a directory of named entries. FreeXL trusts those fields (a directory
// name length past its 64 bytes makes it read outside a buffer), so the reader program checks
// them first and refuses what a sound file never holds: a header with impossible fields, an
// allocation table or chain that points outside the file, loops or is shared by two streams,
// a directory entry of an unknown type or with a name length of 0 or over 64 bytes, a sibling
// or child outside the directory, a stream whose chain does not cover its size, no workbook
// stream ("Workbook", or "Book" for Excel 5, as the first such name in the first directory
// sector, where FreeXL looks), a second entry named as the root.
//
// The check reads the file in pieces through an XlsSource: the header, the sectors of the
// tables and the directory, then the workbook stream; never the whole file at once, never by
// mapping it. A read that comes back short (the file shrank while it was read) fails the
// check. Its work is linear in what it reads. It needs the standard library alone: the reader
// program runs it.

#include "platform/sheets/BiffCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::sheets {

// Where the checked bytes come from.
class XlsSource {
public:
    virtual ~XlsSource() = default;
    // The size the file had when the check began.
    virtual std::uint64_t size() const = 0;
    // Exactly `n` bytes at `at` into `into`; false when they cannot all be read.
    virtual bool read(std::uint64_t at, std::size_t n, unsigned char* into) = 0;
};

// Bytes in memory.
class MemorySource final : public XlsSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t at, std::size_t n, unsigned char* into) override;

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

// An open file, read with pread (its offset untouched); its size taken once, at the start.
class FileSource final : public XlsSource {
public:
    explicit FileSource(int fd);
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t at, std::size_t n, unsigned char* into) override;
    // Whether a read came back short: the file shrank (or failed) while it was read.
    bool cut() const { return m_cut; }

private:
    int m_fd;
    std::uint64_t m_size = 0;
    bool m_cut = false;
};

// The workbook stream's bytes as the check reads them: laid out in one call and never cleared
// first (they are read over at once). In memory of their own, or in a file (placeIn).
class StreamBytes {
public:
    StreamBytes() = default;
    ~StreamBytes();
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;
    // The bytes are to lie in the empty file `fd` (kept open by the caller), from `offset` (a
    // multiple of the page size): what is read into them is written there.
    void placeIn(int fd, std::size_t offset) {
        m_fd = fd;
        m_offset = offset;
    }
    // Room for `size` bytes (what was held goes); false when there is none.
    bool allocate(std::size_t size);
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    int m_fd = -1;
    std::size_t m_offset = 0;
};

// The first bytes of a compound file the check needs, and what they must say before anything
// more is read: the signature and the header's fixed fields. A file that fails it is no
// workbook, however large.
inline constexpr std::size_t kCompoundHeaderBytes = 512;
bool checkCompoundHeader(const unsigned char* header, std::size_t size, std::string* why = nullptr);

// True when the source is a compound file whose structure holds together and that has a
// workbook stream; false with the reason (English, for logs) otherwise.
bool checkCompoundFile(XlsSource& source, std::string* why = nullptr);
bool checkCompoundFile(const unsigned char* data, std::size_t size, std::string* why = nullptr);

// The whole check of an .xls file before FreeXL opens it: the container as above, then the
// records of the workbook stream, taken as FreeXL takes them (checkBiffStream). False with
// the reason (English, for logs) otherwise, with what the record check learnt in *facts.
// A workbook stream longer than the reader's copy can hold (kMaxWorkbookStream) is refused as
// too large (BiffFacts::tooLarge) before it is read.
// The workbook stream read for the check is left in *stream when given.
bool checkXlsFile(XlsSource& source, std::int64_t maxGridCells, std::string* why = nullptr, BiffFacts* facts = nullptr,
                  StreamBytes* stream = nullptr);
bool checkXlsFile(const unsigned char* data, std::size_t size, std::int64_t maxGridCells, std::string* why = nullptr,
                  BiffFacts* facts = nullptr);

}  // namespace tavo::sheets
