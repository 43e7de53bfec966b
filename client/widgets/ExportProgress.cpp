#include "client/widgets/ExportProgress.h"

#include "client/widgets/frmPbar.h"
#include "platform/gui/WindowPlacement.h"

#include <algorithm>

namespace tavo {

SheetExport WindowSheetExport() {
    SheetExport how;
    how.progress = [](const QString& text, qint64 written, qint64 total, const std::function<void()>& stop) {
        const bool opening = !frmPbar::isLoaded();
        frmPbar* bar = frmPbar::instance();
        // The bar counts in thousandths, so any count fits its range.
        bar->setMaximum(1000);
        bar->setValue(total > 0 ? int(std::min<qint64>(written, total) * 1000 / total) : 0);
        bar->setText(text);
        if (opening || !bar->isVisible()) ShowExportProgress(stop);
    };
    how.closeProgress = [] { frmPbar::unload(); };
    return how;
}

frmPbar* ShowExportProgress(const std::function<void()>& stop) {
    frmPbar* bar = frmPbar::instance();
    if (!bar->isVisible() && !StackBase(bar)) {
        if (QWidget* main = ProgramMainWindow()) StackOver(bar, main, StackKind::OpenBox);
    }
    bar->setStop(stop);
    bar->show();
    return bar;
}

}  // namespace tavo
