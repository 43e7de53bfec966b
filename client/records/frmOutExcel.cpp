#include "client/records/frmOutExcel.h"

#include "platform/sheets/XlsxWriter.h"

namespace tavo::frmOutExcel {

QString WriteSheet(const QString& fileName, const QStringList& header,
                   const std::function<bool(QVariantList* row)>& next) {
    sheets::XlsxWriter writer(fileName);
    if (!writer.addSheet(QStringLiteral("Sheet1"), header)) return writer.errorString();
    QVariantList row;
    while (next(&row))
        if (!writer.writeRow(row)) return writer.errorString();
    if (!writer.commit()) return writer.errorString();
    return QStringLiteral("OK");
}

QString OutExcel(const QStringList& ColList, const QVector<QStringList>& RowList, const QString& OutFileName) {
    if (OutFileName.isEmpty()) return QStringLiteral("OK");
    qsizetype r = 0;
    return WriteSheet(OutFileName, ColList, [&](QVariantList* row) {
        if (r >= RowList.size()) return false;
        row->clear();
        // Every cell as the text it shows, so numbers keep their leading zeros.
        for (const QString& cell : RowList.at(r)) row->append(cell);
        ++r;
        return true;
    });
}

}  // namespace tavo::frmOutExcel
