#pragma once

// "发送统计": the numbers of a custom send as a small tree.

#include <QDialog>

class QPushButton;

namespace tavo {

struct CstBuild;
class IPrompter;
class KeyedTree;

class frmSendStat : public QDialog {
    Q_OBJECT
public:
    frmSendStat(IPrompter& prompter, const CstBuild* build, QWidget* owner = nullptr);
    // Draws the statistics and shows the window modally; a null build shows an empty tree.
    static void MeShow(IPrompter& prompter, const CstBuild* build, QWidget* owner = nullptr);

    KeyedTree* tvwStat = nullptr;
    QPushButton* xbOK = nullptr;
};

}  // namespace tavo
