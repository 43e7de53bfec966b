/*
 * Opens the target sheet and hands the rows to the shared export runner; an empty file name writes
 * nothing.
 */
#include "client/records/frmOutExcel.h"

namespace tavo::frmOutExcel {

ExportEnd OutExcel(WorkScope& work, const SheetExport& how, const QString& OutFileName, const ExportRows& rows,
                   QString* error) {
    if (OutFileName.isEmpty()) return ExportEnd::Written;
    return RunSheetExport(work, how, OpenExportSheet(how, OutFileName), rows, error);
}

}  // namespace tavo::frmOutExcel
