#pragma once

// The reminder pop-up "任务提醒": one due task at a time with "上一条" and "下一条", the late
// label "当前记录已过期", the task's set time and the counters; modal and kept above all
// windows. gWarnShown is true while it is open.

#include "client/schedule/WarnPager.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavo {

class frmWarn : public QDialog {
    Q_OBJECT
public:
    frmWarn(RecordsetPtr recPlan, const QDateTime& opened, QWidget* owner = nullptr);
    ~frmWarn() override;

    // Shows the due tasks modally over owner and returns when the user has closed the pop-up.
    static void MeShow(QWidget* owner, const RecordsetPtr& recPlan, const QDateTime& opened);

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

private:
    void refresh();

    WarnPager m_pager;
};

}  // namespace tavo
