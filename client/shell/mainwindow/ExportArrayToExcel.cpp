#include "client/shell/mainwindow/ExportArrayToExcel.h"

#include "client/widgets/BusyCursor.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/XlsxWriter.h"

#include <QWidget>

#include <algorithm>

namespace tavo {

QString exportExcelErrorText(const QString& description) {
    return QStringLiteral("EXCEL文件导出发生错误：") + description + QStringLiteral("，导出失败");
}

int ExportArrayToExcel(IPrompter& prompter, QWidget* window, const QStringList& headers,
                       const QList<QVariantList>& data, int progressAbove, int progressMax, int progressStep,
                       int progressMin) {
    QString path = prompter.saveFileName(kExportExcelTitle, QString(), kExportExcelFilter);
    if (path.isEmpty()) return 0;
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");

    PushBusyCursor();
    if (window) window->setEnabled(false);
    frmPbar* bar = frmPbar::instance();
    bar->setMaximum(progressMax);
    bar->setValue(progressMin);
    const qint64 rows = data.size();
    qint64 columns = headers.size();
    for (const QVariantList& row : data) columns = std::max<qint64>(columns, row.size());
    if (rows > progressAbove) {
        bar->setText(kExportExcelBusy);
        bar->show();
    }
    sheets::XlsxWriter writer(path);
    bool ok = writer.addSheet(QStringLiteral("Sheet1"), headers);
    const qint64 cells = std::max<qint64>(1, rows * std::max<qint64>(1, columns));
    const int step = std::max(1, progressStep);
    qint64 count = 0;
    for (qsizetype r = 0; ok && r < data.size(); ++r) {
        ok = writer.writeRow(data.at(r));
        for (qint64 c = 0; c < columns; ++c) {
            if (++count % step == 0)
                bar->setValue(static_cast<int>(count * (progressMax - progressMin) / cells + progressMin));
        }
    }
    ok = ok && writer.commit();
    if (ok) bar->setValue(progressMax);
    if (window) window->setEnabled(true);
    frmPbar::unload();
    PopBusyCursor();
    if (ok) {
        prompter.message(kExportExcelDone, kProgramTitle, MsgIcon::Information);
    } else {
        prompter.message(exportExcelErrorText(writer.errorString()), kProgramTitle, MsgIcon::Warning);
    }
    return 0;
}

}  // namespace tavo
