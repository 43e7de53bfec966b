#include "client/widgets/SetTopMost.h"

#include <QWidget>

namespace tavo {

void SetTopMost(QWidget* form, bool on) {
    if (!form) return;
    // Changing a window flag re-creates the native window, which hides it and may let the
    // window manager place it anew: keep its geometry and visibility.
    const QRect geometry = form->geometry();
    const bool visible = form->isVisible();
    if (form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) {
        if (!on) form->show();
        return;
    }
    form->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    form->setGeometry(geometry);
    if (visible || !on) form->show();
}

}  // namespace tavo
