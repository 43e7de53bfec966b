#include "client/widgets/SetTopMost.h"

#include <QWidget>

namespace tavo {

void SetTopMost(QWidget* form, bool on) {
    if (!form) return;
    // Changing a window flag re-creates the native window, which hides it and may let the
    // window manager place it anew: keep its geometry and visibility.
    // A window not yet shown nor moved has no place of its own: setting its geometry would pin
    // it at 0,0 instead of letting it open centred on its owner.
    const QRect geometry = form->geometry();
    const bool visible = form->isVisible();
    const bool placed = visible || form->testAttribute(Qt::WA_Moved);
    if (form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) {
        if (!on) form->show();
        return;
    }
    form->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (placed) form->setGeometry(geometry);
    if (visible || !on) form->show();
}

}  // namespace tavo
