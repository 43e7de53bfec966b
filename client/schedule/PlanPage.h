#pragma once

// The reminder page: the list `lvwPlan` above the button strip "添加任务", "修改任务",
// "删除任务", "清空任务". A double-click edits the item under the last mouse-button press.
// The main window's page 8 and the window `frmSmsTx` both show one.

#include <QWidget>

class QPushButton;

namespace tavo {

class ListView;
class PlanListController;

class PlanPage : public QWidget {
    Q_OBJECT
public:
    // The list view is taken over.
    PlanPage(ListView* list, PlanListController& controller, QWidget* parent = nullptr);

    ListView* list() const { return m_list; }
    // The row under the last mouse-button press in the list (-1: none).
    int rowAtPress() const { return m_pressRow; }

    QPushButton* xbAddPlan;
    QPushButton* xbEditPlan;
    QPushButton* xbDelPlan;
    QPushButton* xbClsPlan;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListView* m_list;
    PlanListController& m_controller;
    int m_pressRow = -1;
};

}  // namespace tavo
