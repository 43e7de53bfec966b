#include "client/schedule/PlanTimerController.h"

#include "client/schedule/TimeText.h"

#include "client/schedule/PlanListController.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/store/DataSets.h"

namespace tavo {

PlanTimerController::PlanTimerController(Deps deps) : m_deps(std::move(deps)) {}

PlanTimerController::TickReport PlanTimerController::tmrPlan_Timer() {
    TickReport report;
    RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("TaskPlan"));
    if (!rs) return report;
    const QDateTime minute = ToMinute(m_deps.clock.now());
    // Due: waiting, and planned before the next minute begins.
    rs->setFilter(Predicate::equal(QStringLiteral("State"), PlanListController::kWaiting) &&
                  Predicate::less(QStringLiteral("PlanDate"), minute.addSecs(60)));
    report.due = int(rs->recordCount());
    if (report.due == 0) return report;

    QList<RowId> due;
    for (qsizetype pos = 0; pos < rs->recordCount(); ++pos) due << rs->rowAt(pos);
    if (m_deps.setTimerEnabled) m_deps.setTimerEnabled(false);
    rs->moveFirst();
    if (m_deps.showWarn) m_deps.showWarn(rs);
    if (m_deps.setTimerEnabled) m_deps.setTimerEnabled(true);

    rs->clearFilter();
    const QDateTime fellDue = m_deps.tickTime ? ToMinute(m_deps.tickTime()) : minute;
    const QDateTime inTime = fellDue.isValid() && fellDue < minute ? fellDue : minute;
    for (RowId row : due) {
        if (!rs->moveTo(row)) continue;
        const bool late = ToMinute(rs->dateTime(u"PlanDate")) < inTime;
        const QString state = late ? PlanListController::kRemindedLate : PlanListController::kReminded;
        if (late) ++report.late;
        if (m_deps.list) {
            const int item = m_deps.list->indexOfKey(QString::number(rs->integer(u"ID")) + QLatin1Char('K'));
            if (item >= 0) m_deps.list->setItemText(item, state);
        }
        rs->setValue(u"State", state);
    }
    report.saved = m_deps.store.DatSave(QStringLiteral("TaskPlan"), rs);
    return report;
}

}  // namespace tavo
