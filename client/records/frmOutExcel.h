#pragma once

// Writing record lists to workbooks (.xlsx) through the spreadsheet layer, row by row from
// the list. There is no window here: the export needs none.

#include "client/common/SheetExportRun.h"

#include <QString>

namespace tavo::frmOutExcel {

// The rows, under their header row, to `OutFileName` as `how` writes them, under work (its
// turns, its stop); an empty name writes nothing and counts as written. Failed: error says why.
ExportEnd OutExcel(WorkScope& work, const SheetExport& how, const QString& OutFileName, const ExportRows& rows,
                   QString* error);

}  // namespace tavo::frmOutExcel
