#pragma once

// The structure check an .xls file passes before FreeXL opens it.
//
// An Excel 97-2003 workbook is a stream inside a compound file: a header, an allocation table
// of sector chains, a directory of named entries. FreeXL trusts those fields (a directory
// name length past its 64 bytes makes it read outside a buffer), so the layer checks them
// first and refuses what a sound file never holds: a header with impossible fields, an
// allocation table or chain that points outside the file, loops or is shared by two streams,
// a directory entry of an unknown type or with a name length of 0 or over 64 bytes, a sibling
// or child outside the directory, a stream whose chain does not cover its size, no workbook
// stream ("Workbook", or "Book" for Excel 5, as the first such name in the first directory
// sector, where FreeXL looks), a second entry named as the root. The check reads only the
// bytes given and its work is linear in their size.

#include "platform/sheets/BiffCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tavo::sheets {

// True when `data` is a compound file whose structure holds together and that has a workbook
// stream; false with the reason (English, for logs) otherwise.
bool checkCompoundFile(const unsigned char* data, std::size_t size, QString* why = nullptr);

// The whole check of an .xls file before FreeXL opens it: the container as above, then the
// records of the workbook stream, taken as FreeXL takes them (checkBiffStream). False with
// the reason (English, for logs) otherwise, with what the record check learnt in *facts.
bool checkXlsFile(const unsigned char* data, std::size_t size, std::int64_t maxGridCells, QString* why = nullptr,
                  BiffFacts* facts = nullptr);

}  // namespace tavo::sheets
