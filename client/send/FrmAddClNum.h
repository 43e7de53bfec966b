#pragma once

// The number import window "导入发送号码": the chosen file, its sheet and columns, the preview
// grid and "导入". A thin view over AddClNumController.

#include "client/send/AddClNumController.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavo {

class UniformTableView;

class FrmAddClNum : public QDialog {
    Q_OBJECT
public:
    FrmAddClNum(AddClNumController::Deps deps, QWidget* owner = nullptr);

    // Shows the window modally over owner; true when "导入" closed it with at least one preview
    // row, and then *dctAddClNum holds the numbers (number + "K" -> name) in order.
    static bool SelCardMP(AddClNumController::Deps deps, QWidget* owner, NumberPicks* dctAddClNum);

    AddClNumController& controller() { return m_c; }
    // Closing the window also stops a file being read.
    void reject() override;
    QLineEdit* FedtFileName = nullptr;
    QPushButton* xpBrowse = nullptr;
    QComboBox* CmbSheelName = nullptr;
    QComboBox* CmbPhone = nullptr;
    QComboBox* CmbUserName = nullptr;
    QPushButton* xpOK = nullptr;
    // A file may hold millions of lines: the grid places its rows by arithmetic and keeps
    // nothing per row.
    UniformTableView* vfgView = nullptr;

private:
    AddClNumController m_c;
};

}  // namespace tavo
