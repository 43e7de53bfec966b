#pragma once

// The shared progress window: a label above a progress bar. Callers show it without
// waiting, set the label, the bar's maximum and value, and unload it when done. A reader is
// told the window by the work its label names ("导出数据") and the bar as that work's progress
// ("导出数据进度").

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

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
    // The 取消 button under the bar, shown only while a work that can be stopped shows itself.
    QPushButton* xbStop() const { return m_stop; }
    void setText(const QString& text);
    void setMaximum(int maximum);
    void setValue(int value);
    // Shows 取消, which calls stop; an empty stop hides it again.
    void setStop(std::function<void()> stop);

private:
    frmPbar();
    // Names the window by the work its label names and the bar by that work's progress.
    void nameByWork();
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_stop;
    std::function<void()> m_onStop;
};

}  // namespace tavo
