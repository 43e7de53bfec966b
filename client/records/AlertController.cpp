/*
 * Drives a sliding alert as state only: it holds the geometry and emits signals for a view to
 * follow. DisplayAlert places a short box at the owner's lower right and starts m_open, which
 * grows it upward by kStep per tick up to fullHeight. m_alert then waits the display time, and
 * m_close shrinks the box until its height is 60 or less and unloads it. Pointer moves restyle the
 * label and grow the box again; a click unloads at once. gAlertCount numbers each alert and is
 * reset only when the latest-numbered one closes by its timer.
 */
#include "client/records/AlertController.h"

#include "client/common/Session.h"

#include <limits>

namespace tavo {

AlertController::AlertController(QObject* parent) : QObject(parent) {
    // m_alert keeps its own interval, the display time that each DisplayAlert sets.
    for (QTimer* t : {&m_open, &m_close}) t->setInterval(kTickMs);
    connect(&m_open, &QTimer::timeout, this, &AlertController::tmrOpenTimer);
    connect(&m_alert, &QTimer::timeout, this, &AlertController::tmrAlertTimer);
    connect(&m_close, &QTimer::timeout, this, &AlertController::tmrCloseTimer);
}

bool AlertController::DisplayAlert(const QRect& owner, const QString& messageText, qint32 durationMs, QSize border) {
    // Refuses when the counter would overflow or the duration is negative; otherwise, e.g. with
    // gAlertCount 2, this alert becomes number 3.
    if (gAlertCount == std::numeric_limits<int>::max() || durationMs < 0) return false;
    m_number = ++gAlertCount;
    m_text = messageText;
    emit textChanged(m_text);
    m_alert.stop();
    m_alert.setInterval(durationMs);
    m_border = border;
    const int width = kPictureWidth + border.width() + kStep;
    const int height = kStartHeight;
    // The lower right corner is the owner's, wherever that is on (or off) the screen.
    setGeometry(QRect(owner.x() + owner.width() - width, owner.y() + owner.height() - height, width, height));
    if (m_underlined) {
        m_underlined = false;
        emit labelStyleChanged(false);
    }
    m_loaded = true;
    emit shown();
    m_close.stop();
    m_open.start();
    return true;
}

void AlertController::setGeometry(const QRect& r) {
    m_geometry = r;
    emit geometryChanged(r);
}

void AlertController::tmrOpenTimer() {
    const int h = m_geometry.height();
    const int target = fullHeight();
    if (target <= h) {
        m_open.stop();
        // A display time already running keeps its count (the pointer only restyled the text).
        if (!m_alert.isActive()) m_alert.start();
        return;
    }
    const int next = std::min(h + kStep, target);
    QRect r = m_geometry;
    r.setTop(r.top() - (next - h));  // the bottom edge stays
    setGeometry(r);
}

void AlertController::tmrAlertTimer() {
    m_alert.stop();
    m_close.start();
}

void AlertController::tmrCloseTimer() {
    const int h = m_geometry.height();
    if (h > 60) {
        QRect r = m_geometry;
        r.setTop(r.top() + kStep);
        setGeometry(r);
        return;
    }
    // An older alert closing leaves a newer one's number in place, so only the latest resets the
    // count.
    if (gAlertCount == m_number) gAlertCount = 0;
    unload();
}

void AlertController::grow() {
    m_close.stop();
    // Restarting m_open lets the box grow back to full height from whatever height it had shrunk
    // to.
    if (!m_open.isActive()) m_open.start();
}

void AlertController::pointerOverLabel() {
    if (!m_loaded || m_underlined) return;
    m_underlined = true;
    emit labelStyleChanged(true);
    grow();
}

void AlertController::pointerOverBackground() {
    if (!m_loaded || !m_underlined) return;
    m_underlined = false;
    emit labelStyleChanged(false);
    grow();
}

void AlertController::labelClicked() {
    if (m_loaded) unload();
}

void AlertController::unload() {
    m_open.stop();
    m_alert.stop();
    m_close.stop();
    m_underlined = false;
    const bool was = m_loaded;
    m_loaded = false;
    if (was) emit unloaded();
}

}  // namespace tavo
