#pragma once

// The small result box of the batch link: an icon, one line of text and an OK button.
// It widens itself for a long text. Shown texts are traced like every other box, and
// TAVOSMS_AUTOANSWER closes it without showing it.

#include <QDialog>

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

private:
    QLabel* m_icon = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace tavo
