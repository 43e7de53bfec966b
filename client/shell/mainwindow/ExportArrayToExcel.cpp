/*
 * Asks for a file name, then writes a header row and the caller's rows to an .xlsx file through
 * RunSheetExport, moving the shared frmPbar bar from the export's progress callback. While the
 * file is written the busy cursor is pushed and the given window disabled; both are undone and the
 * bar unloaded before a box tells how the export ended. Rows are read one at a time through a
 * lambda that holds a reference to data.
 */
#include "client/shell/mainwindow/ExportArrayToExcel.h"

#include "client/common/Session.h"
#include "client/common/SheetExportRun.h"
#include "client/common/WorkScope.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/ExportProgress.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/Prompter.h"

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
    // An empty name ends the call with nothing written; 0 is returned here as on every other path.
    if (path.isEmpty()) return 0;
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");

    PushBusyCursor();
    if (window) window->setEnabled(false);
    const qint64 rows = data.size();
    qint64 columns = headers.size();
    for (const QVariantList& row : data) columns = std::max<qint64>(columns, row.size());
    // Kept at least 1 so the division in the progress callback always has a nonzero divisor, even
    // with no rows or columns; 10 rows of 3 columns give 30.
    const qint64 cells = std::max<qint64>(1, rows * std::max<qint64>(1, columns));
    const int step = std::max(1, progressStep);

    ExportRows source;
    source.header = headers;
    source.count = rows;
    // The caller's rows are written as they are, one at a time: nothing is copied.
    source.fill = [&data](qint64 r, QVariantList* out) {
        // A row index past the data tells the export there are no more rows.
        if (r >= data.size()) return false;
        *out = data.at(r);
        return true;
    };
    SheetExport how;
    // Below the threshold the bar still gets values, but its text and window are not shown.
    const bool shown = rows > progressAbove;
    how.progress = [&](const QString& text, qint64 written, qint64, const std::function<void()>& stop) {
        // Only the first call after the bar was unloaded sets its range.
        const bool opening = !frmPbar::isLoaded();
        frmPbar* bar = frmPbar::instance();
        if (opening) {
            bar->setMaximum(progressMax);
            bar->setValue(progressMin);
        }
        // The bar moves on each progressStep-th cell written, as far as the cells written take it.
        const qint64 count = written * std::max<qint64>(1, columns);
        // With step 4, three rows of 3 columns give 9 cells, rounded down to 8; with range 0 to
        // 100 over 30 cells the bar reads 26.
        const qint64 moved = count - count % step;
        bar->setValue(static_cast<int>(moved * (progressMax - progressMin) / cells + progressMin));
        if (shown) {
            bar->setText(text);
            if (opening) ShowExportProgress(stop);
        }
    };
    QString error;
    ExportEnd end = ExportEnd::Failed;
    {
        WorkScope work(window ? window->window() : nullptr);
        end = RunSheetExport(work, how, OpenExportSheet(how, path), source, &error);
    }
    // Only a finished export jumps the bar to its maximum, covering the rounding down.
    if (end == ExportEnd::Written && frmPbar::isLoaded()) frmPbar::instance()->setValue(progressMax);
    if (window) window->setEnabled(true);
    frmPbar::unload();
    PopBusyCursor();
    switch (end) {
        case ExportEnd::Written:
            prompter.message(kExportExcelDone, kProgramTitle, MsgIcon::Information);
            break;
        case ExportEnd::Stopped:
            // A quit stops the export quietly; the user's own stop is told.
            if (!gExiting && !WorkScope::quitting())
                prompter.message(kExportStoppedText, kProgramTitle, MsgIcon::Warning);
            break;
        case ExportEnd::Failed:
            prompter.message(exportExcelErrorText(error), kProgramTitle, MsgIcon::Warning);
            break;
    }
    return 0;
}

}  // namespace tavo
