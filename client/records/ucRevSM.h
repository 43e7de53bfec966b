#pragma once

// The received-replies panel `ursRev` (records tab 1 "回复记录"): the reply grid above a
// strip of filters and buttons, and its progress window. A thin view over ReplyPanel.

#include <QDialog>
#include <QWidget>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavo {

class GridModel;
class GridView;
class ReplyPanel;

// The panel's progress window "正在从服务器获取数据…" (no code of its own).
class frmGetInfoMsg : public QDialog {
    Q_OBJECT
public:
    explicit frmGetInfoMsg(QWidget* owner);
    QProgressBar* pbProc = nullptr;
    // Only the end of the download closes it: Esc and a close request would leave the
    // download running under a window the user could use again.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

class ucRevSM : public QWidget {
    Q_OBJECT
public:
    ucRevSM(ReplyPanel& panel, GridModel& grid, QWidget* parent = nullptr);

    GridView* vfgRev = nullptr;
    QLineEdit* tName = nullptr;
    QLineEdit* tPhone = nullptr;
    QDateEdit* dtpBegin = nullptr;
    QDateEdit* dtpEnd = nullptr;
    QPushButton* pbQef = nullptr;
    QPushButton* pbOutExcel = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblCurr = nullptr;

private:
    void runDownload(int maximum, int value);
    ReplyPanel& m_panel;
};

}  // namespace tavo
