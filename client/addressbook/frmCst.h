#pragma once

// The custom-column editor "自定义列设置": the card columns in the grid vfgCd, with buttons to
// add and delete custom columns, OK and Cancel. A thin view over CustomColumnsController.

#include "client/addressbook/CustomColumnsController.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class QTableView;

namespace tavo {

class frmCst : public QDialog {
    Q_OBJECT
public:
    using Deps = CustomColumnsController::Deps;

    explicit frmCst(Deps deps, QWidget* owner = nullptr);

    // Fills the grid, shows the window modally and returns whether OK saved.
    static bool SetCst(Deps deps, QWidget* owner);

    CustomColumnsController& controller() { return m_c; }
    QTableView* vfgCd() const { return m_grid; }
    QTabWidget* ctCstCd() const { return m_tabs; }

    // The buttons' work.
    void xbAdd_Click();
    void xpDel_Click();
    void xpOK_Click();

private:
    int currentRow() const;
    void editName(int row);

    CustomColumnsController m_c;
    QTabWidget* m_tabs;
    QTableView* m_grid;
};

}  // namespace tavo
