#pragma once

// The reminder pop-up "任务提醒": one due task at a time with "上一条" and "下一条", the late
// label "当前记录已过期", the task's set time and the counters; a fixed tool window, modal to its
// owner and kept above all windows, except while a modal dialog opened after it blocks it (then
// the dialog, which takes the input, is not hidden under it). gWarnShown is true while it is open.

#include "client/schedule/WarnPager.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace tavo {

class frmWarn : public QDialog {
    Q_OBJECT
public:
    frmWarn(RecordsetPtr recPlan, const QDateTime& opened, QWidget* owner = nullptr);
    ~frmWarn() override;

    // Shows the due tasks modally over the window in front (a modal window the user has open
    // first, so that both stay answerable; owner when none is in front) and returns at once;
    // closed runs from the event loop once the user has closed the pop-up. The pop-up stacks on
    // that window without being its child (StackOver): it stays when the program closes that
    // window. Returns the pop-up, which deletes itself when closed.
    static frmWarn* MeShow(QWidget* owner, const RecordsetPtr& recPlan, const QDateTime& opened,
                           std::function<void()> closed);

    QPushButton* xbPre;
    QPushButton* xpNext;
    QPushButton* xbOk;
    QLabel* lblState;
    QLabel* lblPlan;
    QLabel* lblDate;
    QLabel* lblPosition;  // lblTil(0)
    QLabel* lblCount;     // lblTil(1)

    const WarnPager& pager() const { return m_pager; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    WarnPager m_pager;
    bool m_topMostWhenFree = false;  // kept on top again once no dialog blocks it
};

}  // namespace tavo
