#pragma once

// The card import window "名片导入": the file box and "浏览", the sheet list, the mapping grid
// vfgCd (six card captions and the sheet column feeding each), the progress bar and the
// preview vfgView. A thin view over CardImportController.

#include "client/addressbook/CardImportController.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tavo {

class FrmAddMpDr : public QDialog {
    Q_OBJECT
public:
    using Deps = CardImportController::Deps;

    FrmAddMpDr(Deps deps, const Recordset& columns, const Recordset& directories, const QString& targetCode,
               QWidget* owner = nullptr);

    // Shows the window modally for the directory of targetCode; true when an import was saved.
    static bool SelCardMpDr(Deps deps, const Recordset& columns, const Recordset& directories,
                            const QString& targetCode, QWidget* owner);

    CardImportController& controller() { return m_c; }
    QLineEdit* FedtFileName() const { return m_file; }
    QComboBox* CmbSheelName() const { return m_sheets; }
    QTableWidget* vfgCd() const { return m_mapping; }
    QTableView* vfgView() const { return m_view; }
    QProgressBar* pbProc() const { return m_bar; }

    void btnOK_Click();
    // Closing the window also stops a file being read.
    void reject() override;

private:
    void refreshSheets();
    void refreshMapping();

    CardImportController m_c;
    QLineEdit* m_file;
    QComboBox* m_sheets;
    QTableWidget* m_mapping;
    QProgressBar* m_bar;
    QTableView* m_view;
    QPushButton* m_ok;
};

}  // namespace tavo
