#pragma once

// The reply notice: a small window that grows out of the lower right corner of its owner,
// shows one line for a while and slides back down. All places and sizes are in twips.
// QtCore only: the window (frmAlert) shows what this says and reports the pointer and
// clicks here, so the slide-and-grow rules are tested without a screen.

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

namespace tavo {

class AlertController : public QObject {
    Q_OBJECT
public:
    // The picture area of the notice and the steps of its slide.
    static constexpr int kPictureWidth = 2655;
    static constexpr int kPictureHeight = 1335;
    static constexpr int kStartHeight = 90;
    static constexpr int kStep = 30;
    static constexpr int kTickMs = 10;

    explicit AlertController(QObject* parent = nullptr);

    // Sets up the notice over an owner at ownerTwips, shows it and starts it growing; the
    // window frame adds `border` twips each way (0 for the borderless window). False when
    // the notice could not be set up.
    bool DisplayAlert(const QRect& ownerTwips, const QString& messageText, qint32 durationMs,
                      QSize border = QSize(0, 0));

    // ---- Inputs of the window -------------------------------------------------------------
    void pointerOverLabel();
    void pointerOverBackground();
    void labelClicked();
    // The ticks (public for tests; the timers call them).
    void tmrOpenTimer();
    void tmrAlertTimer();
    void tmrCloseTimer();

    // ---- State ------------------------------------------------------------------------------
    bool loaded() const { return m_loaded; }
    QRect geometry() const { return m_geometry; }
    QString text() const { return m_text; }
    bool underlined() const { return m_underlined; }
    int number() const { return m_number; }
    QTimer& tmrOpen() { return m_open; }
    QTimer& tmrAlert() { return m_alert; }
    QTimer& tmrClose() { return m_close; }
    void unload();

signals:
    void shown();
    void geometryChanged(const QRect& twips);
    void textChanged(const QString& text);
    // Underlined blue text while the pointer is on it, plain black otherwise.
    void labelStyleChanged(bool underlined);
    void unloaded();

private:
    void setGeometry(const QRect& r);
    void grow();
    int fullHeight() const { return kPictureHeight + m_border.height() + kStep; }

    QTimer m_open, m_alert, m_close;
    QRect m_geometry;
    QSize m_border;
    QString m_text;
    int m_number = 0;
    bool m_loaded = false;
    bool m_underlined = false;
};

}  // namespace tavo
