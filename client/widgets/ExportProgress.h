#pragma once

// How the program's exports write and show themselves: an .xlsx workbook, and the shared
// progress window naming the rows written of the rows, with a 取消 that stops the export.

#include "client/common/SheetExportRun.h"

namespace tavo {

SheetExport WindowSheetExport();

class frmPbar;
// The progress window of an export, shown: stacked over the main window (a click on the main
// window, which takes no input meanwhile, does not bury it), its 取消 calling stop.
frmPbar* ShowExportProgress(const std::function<void()>& stop);

}  // namespace tavo
