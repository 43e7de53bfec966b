#pragma once

// The custom data import window ("加载数据"): workbook path and sheet, the mapping grid of
// custom columns to sheet columns, and its buttons. A thin view over AddCstController.

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavo {

class AddCstController;
class CstTableModel;
class IPrompter;

class frmAddCst : public QDialog {
    Q_OBJECT
public:
    frmAddCst(IPrompter& prompter, CstTableModel& table, QWidget* owner = nullptr);
    ~frmAddCst() override;

    AddCstController& controller() { return *m_c; }
    // Shows the mapping as the controller holds it.
    void refresh();
    // Closing the window also stops a sheet being read.
    void reject() override;

    QLineEdit* FedtFileName = nullptr;
    QPushButton* xpBrowse = nullptr;
    QComboBox* CmbSheelName = nullptr;
    QTableWidget* vfgCd = nullptr;
    QLabel* lblTil = nullptr;
    QPushButton* xbAdd = nullptr;
    QPushButton* xpDel = nullptr;
    QPushButton* xpOK = nullptr;
    QPushButton* xbCancel = nullptr;

private:
    void onEdited(int row, int column);
    void showBook();

    std::unique_ptr<AddCstController> m_c;
    CstTableModel& m_table;
    bool m_filling = false;
};

}  // namespace tavo
