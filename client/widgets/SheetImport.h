#pragma once

// What the import windows share about the files a user picks: how a workbook is opened (a
// seam the tests fill), and the words for a refused file, in the interface's language
// whatever the reading layer reported.

#include "platform/sheets/Workbook.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavo {

using OpenWorkbook =
    std::function<std::unique_ptr<sheets::Workbook>(const QString& path, sheets::BookKind kind, QString* error)>;
// sheets::Workbook::open.
OpenWorkbook defaultOpenWorkbook();

// "文件“<path>”未能加载：<cause>".
QString loadFailureText(const QString& path, const QString& cause);

// The cause of an allocation failure while a file was read.
inline const QString kOutOfMemoryCause = QStringLiteral("内存不足");

}  // namespace tavo
