#pragma once

// The small result box of the batch link: an icon, one line of text and an OK button.
// It widens itself for a long text. Shown texts are traced like every other box, and
// TAVOSMS_AUTOANSWER closes it without showing it.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace tavo {

class frmMesg : public QDialog {
    Q_OBJECT
public:
    explicit frmMesg(QWidget* owner = nullptr);

    // Sets the message and fits the window to it.
    void ShowMsg(const QString& sMsg);
    QString message() const;

    // Loads the box over owner, shows sMsg modally and returns when it is closed.
    static void Show(const QString& sMsg, QWidget* owner = nullptr);

    // The busy cursor belongs to the shell: it hands in how to give back the pointer that a
    // send path pushed before the batch window opened. The box and the batch window give it
    // back when they load and close.
    static void setPopBusyCursor(std::function<void()> pop);
    static void popBusyCursor();

private:
    QLabel* m_icon = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace tavo
