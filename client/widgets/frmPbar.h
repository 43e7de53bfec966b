#pragma once

// The shared progress window: a label above a progress bar. Callers show it without
// waiting, set the label, the bar's maximum and value, and unload it when done.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace tavo {

class frmPbar : public QDialog {
    Q_OBJECT
public:
    // The window, loaded (made, not shown) when it is not loaded yet.
    static frmPbar* instance();
    // Whether the window is loaded now.
    static bool isLoaded();
    // Closes and releases the window; nothing happens when it is not loaded.
    static void unload();

    QLabel* lblTil() const { return m_label; }
    QProgressBar* pbProc() const { return m_bar; }
    void setText(const QString& text);
    void setMaximum(int maximum);
    void setValue(int value);

private:
    frmPbar();
    QLabel* m_label;
    QProgressBar* m_bar;
};

}  // namespace tavo
