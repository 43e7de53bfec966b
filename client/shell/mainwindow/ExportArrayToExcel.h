#pragma once

// The main window's export of a table to a workbook: headers in the first row, the data
// below, written as .xlsx through the spreadsheet layer. Nothing in the client calls it yet.

#include <QList>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace tavo {

class IPrompter;

inline const QString kExportExcelTitle = QStringLiteral("输入要导出的EXCEL文件名");
inline const QString kExportExcelFilter = QStringLiteral("Excel文件(*.xlsx)");
inline const QString kExportExcelDone = QStringLiteral("EXCEL文件导出成功");
inline const QString kExportExcelBusy = QStringLiteral("正在导出数据，请稍候...");
// "EXCEL文件导出发生错误：<description>，导出失败".
QString exportExcelErrorText(const QString& description);

// Asks for a file name and writes headers and data to it (rows of cells: text, numbers,
// dates). Above progressAbove rows the progress window shows, its bar running from
// progressMin to progressMax and moved every progressStep-th cell, its text naming the rows
// written of the rows and its 取消 stopping the export (no file is written, and a box says
// so). window, when given, is disabled and kept from input while the file is written, which
// turns the event loop. The result is always 0, as the callers expect.
int ExportArrayToExcel(IPrompter& prompter, QWidget* window, const QStringList& headers,
                       const QList<QVariantList>& data, int progressAbove, int progressMax, int progressStep,
                       int progressMin);

}  // namespace tavo
