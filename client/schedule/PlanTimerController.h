#pragma once

// The work of one tick of the reminder timer `tmrPlan`: the tasks due by this minute (waiting,
// time not later than the tick's minute) are shown in the reminder pop-up, then every one of
// them is marked: "已提醒" when it was found in its own minute, "过期后提醒" when found later,
// judged by the tick's time however long the pop-up stayed open. A tick that waited for the
// store (a long import, a restore) is judged by the time it fell due. The items of the reminder
// page show the new texts; the page's own rows are left alone.
//
// The timer is off while the pop-up is open, so a task that falls due meanwhile comes with the
// next tick. Widget-free: the pop-up and the timer come in through Deps.

#include "platform/store/Recordset.h"

#include <QDateTime>

#include <functional>

namespace tavo {

class DataSets;
class IClock;
class ListModel;

class PlanTimerController {
public:
    struct Deps {
        DataSets& store;
        const IClock& clock;
        // The reminder page's list (lvwPlan); its items are found by their task ID.
        ListModel* list = nullptr;
        // Shows the due tasks modally and returns when the user has closed the pop-up.
        std::function<void(const RecordsetPtr& due)> showWarn;
        // tmrPlan on or off.
        std::function<void(bool on)> setTimerEnabled;
        // When the tick fell due (one that waited for the store runs later); unset: now.
        std::function<QDateTime()> tickTime;
    };

    struct TickReport {
        int due = 0;
        int late = 0;
        bool saved = false;
    };

    explicit PlanTimerController(Deps deps);

    TickReport tmrPlan_Timer();

private:
    Deps m_deps;
};

}  // namespace tavo
