#pragma once

// What the import windows share about the files a user picks: how a workbook is opened (a
// seam the tests fill), how a long read turns the event loop and hears Cancel, how many
// columns a window lays out, and the words for a refused file in the interface's language,
// whatever the reading layer reported.

#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/Workbook.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavo {

using OpenWorkbook = std::function<std::unique_ptr<sheets::Workbook>(
    const QString& path, sheets::BookKind kind, sheets::SheetStatus* status, const sheets::ReadProgress& progress)>;
// sheets::Workbook::open with the layer's own limits.
OpenWorkbook defaultOpenWorkbook();

// The progress hook of a window's read: the window's events are let through (yield) about
// every `everyMs` of reading, and the read stops once *cancelled is set (the window was closed).
inline constexpr int kYieldEveryMs = 50;
sheets::ReadProgress windowProgress(std::function<void()> yield, const bool* cancelled, int everyMs = kYieldEveryMs);

// The most sheet columns a window lays out as a table: the width of an .xls sheet. One value
// far to the right of a larger sheet must not give every row thousands of cells.
inline constexpr int kMostSheetColumns = 256;

// The reason a sheet error gives, in words for the user ("文件不是Excel工作簿，或已损坏", ...).
QString sheetErrorText(sheets::SheetError error);
// Whether a window that passes over a file it cannot open in silence still tells this one:
// a file that opened but is beyond what the program will hold (too large, out of memory), a
// workbook saved with a password (it would otherwise look like a file with nothing in it),
// or a broken installation (no file would ever read).
bool sheetErrorIsTold(sheets::SheetError error);

// "文件“<path>”未能加载：<cause>".
QString loadFailureText(const QString& path, const QString& cause);

// The cause of an allocation failure while a file was read.
inline const QString kOutOfMemoryCause = QStringLiteral("内存不足");

}  // namespace tavo
