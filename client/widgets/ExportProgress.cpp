#include "client/widgets/ExportProgress.h"

#include "client/widgets/frmPbar.h"
#include "platform/gui/WindowPlacement.h"

#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace tavo {

namespace {

// An Enter in the progress window (the file dialog's pressed twice, a key held) does nothing:
// 取消 is never the default button. Esc stops the export as 取消 does; Space on 取消 presses it.
class ProgressKeys final : public QObject {
public:
    explicit ProgressKeys(frmPbar* bar) : QObject(bar), m_bar(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
        if (key == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
            QPushButton* stop = m_bar->xbStop();
            if (stop->isVisible() && stop->isEnabled()) stop->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmPbar* m_bar;
};

}  // namespace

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
    static const QString kKeysName = QStringLiteral("exportProgressKeys");
    if (!bar->findChild<QObject*>(kKeysName, Qt::FindDirectChildrenOnly)) {
        auto* keys = new ProgressKeys(bar);
        keys->setObjectName(kKeysName);
        bar->installEventFilter(keys);
        bar->xbStop()->installEventFilter(keys);
        bar->xbStop()->setAutoDefault(false);
        bar->xbStop()->setDefault(false);
    }
    bar->setStop(stop);
    bar->show();
    return bar;
}

}  // namespace tavo
