#pragma once

// The kinds of failure a workbook read ends in, shared with the .xls reader program (which
// sends them over its stream as one byte each, so a kind keeps its value: add at the end).

namespace tavo::sheets {

enum class SheetError : unsigned char {
    None,
    Unreadable,    // missing, a folder, no permission, a read error
    NotAWorkbook,  // not a workbook of the kind asked for, or a damaged one
    NoSuchSheet,   // a sheet index outside sheetNames()
    TooLarge,      // a part, a cell or a shared string beyond SheetLimits
    Cancelled,     // the progress hook asked to stop
    OutOfMemory,   // an allocation failed while reading
    Encrypted,     // a workbook saved with a password: its cells are cipher text
    NotInstalled,  // the program that reads the kind is missing: a broken installation
};

}  // namespace tavo::sheets
