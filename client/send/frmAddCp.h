#pragma once

// The number editor "输入短信接收号码": one number per line, each line checked by
// AddCpController when Enter completes it. Only digits enter the box, typed or pasted.

#include "client/send/AddCpController.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tavo {

class frmAddCp : public QDialog {
    Q_OBJECT
public:
    frmAddCp(AddCpController::Deps deps, QWidget* owner = nullptr);

    // Shows the editor modally; true after OK. *RevCode then holds the box's text, lines
    // separated by CR LF (it is left as it was when the box was empty).
    static bool EditRev(AddCpController::Deps deps, QWidget* owner, QString* RevCode);

    AddCpController& controller() { return m_c; }
    QPlainTextEdit* txtRev = nullptr;
    QPushButton* xbOK = nullptr;
    QPushButton* xbCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onOk();

    AddCpController m_c;
};

}  // namespace tavo
