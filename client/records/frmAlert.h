#pragma once

// The reply notice window: borderless, no task-bar button, a gradient picture with an icon
// and the one-line message. There is one in the process; DisplayAlert reuses it. A thin
// view over AlertController.

#include <QWidget>

class QLabel;

namespace tavo {

class AlertController;

class frmAlert : public QWidget {
    Q_OBJECT
public:
    // Shows a notice over owner for durationMs at full height; false when it could not be
    // set up (the caller then keeps what it announces for the next time).
    static bool DisplayAlert(QWidget* owner, const QString& messageText, qint32 durationMs);
    // The window when it is loaded, else nullptr.
    static frmAlert* loadedInstance();
    static void unloadAlert();

    AlertController& controller() { return *m_controller; }
    QLabel* picBackground = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblAlert = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAlert();
    void paintBackground();
    AlertController* m_controller;
};

}  // namespace tavo
