#pragma once

// "发送预览": one row per recipient with its number and the parts of its message, under two
// header rows whose equal cells are merged.

#include <QDialog>

class QPushButton;
class QTableView;

namespace tavo {

struct CstBuild;
class CstPreviewModel;

class frmSendPre : public QDialog {
    Q_OBJECT
public:
    frmSendPre(const CstBuild* build, QWidget* owner = nullptr);
    ~frmSendPre() override;
    // Fills the grid and shows the window modally; a null build shows no rows.
    static void MeShow(const CstBuild* build, QWidget* owner = nullptr);

    QTableView* vfgPre = nullptr;
    QPushButton* xbOK = nullptr;

private:
    CstPreviewModel* m_model = nullptr;
};

}  // namespace tavo
