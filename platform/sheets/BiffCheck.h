#pragma once

// The record check of an .xls workbook stream, the second half of what an .xls file passes
// before FreeXL opens it (the first is the container check).
//
// FreeXL allocates a grid of cells for each worksheet from the sheet's DIMENSION record and
// keeps the sheets apart by the stream offsets the BOUNDSHEET records give. Some record
// layouts make it index one sheet's grid with another's size, or leak a grid: a worksheet
// with no DIMENSION record or with two, two sheets at one offset, a sheet offset that is no
// BOF record, more cell formats (XF) than its table holds, a second shared-string table.
// Those are refused, and so is a workbook whose grids together pass a bound, since FreeXL
// holds them all from the moment it opens the file.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tavo::sheets {

// What the check learnt of the workbook on the way.
struct BiffFacts {
    int sheets = 0;          // the sheets its BOUNDSHEET records name
    bool encrypted = false;  // saved with a password (the check then fails: the rest is cipher text)
};

// True when the records of the workbook stream `stream` hold together as above and the
// cells of all worksheet grids are at most `maxGridCells`; false with the reason (English,
// for logs) otherwise, with what it learnt in *facts when given.
bool checkBiffStream(const unsigned char* stream, std::size_t size, std::int64_t maxGridCells, QString* why = nullptr,
                     BiffFacts* facts = nullptr);

}  // namespace tavo::sheets
