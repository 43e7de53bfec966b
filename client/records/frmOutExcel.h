#pragma once

// Writing record lists to workbooks (.xlsx) through the spreadsheet layer. There is no
// window here: the export needs none.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

namespace tavo::frmOutExcel {

// One header row and the rows, all as text, to `OutFileName`; "OK" (also for an empty
// name, which writes nothing) or the reason it failed.
QString OutExcel(const QStringList& ColList, const QVector<QStringList>& RowList, const QString& OutFileName);

// A header row, then one call of `next` per row until it gives false; the file is replaced
// only when the whole sheet was written. "OK" or the reason it failed.
QString WriteSheet(const QString& fileName, const QStringList& header,
                   const std::function<bool(QVariantList* row)>& next);

}  // namespace tavo::frmOutExcel
