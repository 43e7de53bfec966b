#pragma once

// How the program's exports write and show themselves: an .xlsx workbook, and the shared
// progress window naming the rows written of the rows, with a 取消 that stops the export.

#include "client/common/SheetExportRun.h"

namespace tavo {

SheetExport WindowSheetExport();

}  // namespace tavo
