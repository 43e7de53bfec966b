/*
 * A tick filters TaskPlan to the waiting tasks due before the next minute and keeps their row ids
 * in a shared Run. It then turns the timer off and hands the rows to the pop-up. Closing the
 * pop-up turns the timer back on. Once the store is free, mark writes the reminded or late state
 * to each row and its list item, saves, and reports through `ended`. m_showing keeps out a second
 * pop-up and a second close. The QPointer on m_context drops a close that comes after the
 * controller is gone.
 */
#include "client/schedule/PlanTimerController.h"

#include "client/schedule/TimeText.h"

#include "client/common/StoreWait.h"
#include "client/schedule/PlanListController.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/store/DataSets.h"

#include <QPointer>

namespace tavo {

struct PlanTimerController::Run {
    RecordsetPtr rs;
    QList<RowId> due;
    QDateTime inTime;  // tasks planned before this minute are late
    TickReport report;
    Ended ended;
    bool done = false;
};

PlanTimerController::PlanTimerController(Deps deps) : m_deps(std::move(deps)) {}

PlanTimerController::~PlanTimerController() = default;

bool PlanTimerController::storeHeld() const {
    return m_deps.storeHeld ? m_deps.storeHeld() : LocalStoreHeld();
}

PlanTimerController::TickReport PlanTimerController::tmrPlan_Timer(Ended ended) {
    TickReport report;
    // Reports to `ended` even when nothing is due, then returns the same report.
    const auto endNow = [&] {
        if (ended) ended(report);
        return report;
    };
    // The pop-up of an earlier tick is still open: its tasks are not shown twice.
    if (m_showing) return endNow();
    RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("TaskPlan"));
    if (!rs) return endNow();
    const QDateTime minute = ToMinute(m_deps.clock.now());
    // Due: waiting, and planned before the next minute begins.
    rs->setFilter(Predicate::equal(QStringLiteral("State"), PlanListController::kWaiting) &&
                  Predicate::less(QStringLiteral("PlanDate"), minute.addSecs(60)));
    report.due = int(rs->recordCount());
    if (report.due == 0) return endNow();

    auto run = std::make_shared<Run>();
    run->rs = rs;
    // Row ids are kept because mark clears the filter before it writes.
    for (qsizetype pos = 0; pos < rs->recordCount(); ++pos) run->due << rs->rowAt(pos);
    // Judged by the tick's time, taken before the pop-up shows, however long it stays open.
    const QDateTime fellDue = m_deps.tickTime ? ToMinute(m_deps.tickTime()) : minute;
    // The earlier of the minute the tick fell due and the present minute. A tickTime that is
    // invalid or later falls back to the present minute.
    run->inTime = fellDue.isValid() && fellDue < minute ? fellDue : minute;
    run->report = report;
    run->ended = std::move(ended);

    if (m_deps.setTimerEnabled) m_deps.setTimerEnabled(false);
    rs->moveFirst();
    m_showing = true;
    const QPointer<QObject> alive(&m_context);
    if (m_deps.showWarn) {
        m_deps.showWarn(rs, [this, alive, run] {
            if (alive) closed(run);
        });
    } else {
        // With no pop-up the close runs at once, and the marks may be saved within this call.
        closed(run);
    }
    // The complete report only when the marks were saved before returning.
    return run->done ? run->report : report;
}

void PlanTimerController::closed(const std::shared_ptr<Run>& run) {
    if (!m_showing) return;  // closed once
    m_showing = false;
    if (m_deps.setTimerEnabled) m_deps.setTimerEnabled(true);
    if (!storeHeld()) return mark(run);
    // The marks wait, tied to m_context, until storeHeld says the store is free.
    WhenStoreFree(
        &m_context, [this, run] { mark(run); }, [this] { return storeHeld(); });
}

void PlanTimerController::mark(const std::shared_ptr<Run>& run) {
    Recordset& rs = *run->rs;
    rs.clearFilter();
    for (RowId row : run->due) {
        // Rows that are gone since the tick are skipped.
        if (!rs.moveTo(row)) continue;
        // Late only when the planned minute is before inTime. For example, with inTime at 09:30, a
        // task at 09:29 is late and one at 09:30 is reminded.
        const bool late = ToMinute(rs.dateTime(u"PlanDate")) < run->inTime;
        const QString state = late ? PlanListController::kRemindedLate : PlanListController::kReminded;
        if (late) ++run->report.late;
        if (m_deps.list) {
            // The same "<ID>K" key that PlanListController::ItemOf builds.
            const int item = m_deps.list->indexOfKey(QString::number(rs.integer(u"ID")) + QLatin1Char('K'));
            if (item >= 0) m_deps.list->setItemText(item, state);
        }
        rs.setValue(u"State", state);
    }
    run->report.saved = m_deps.store.DatSave(QStringLiteral("TaskPlan"), run->rs);
    run->done = true;
    if (run->ended) run->ended(run->report);
}

}  // namespace tavo
