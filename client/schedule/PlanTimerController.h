#pragma once

// The work of one tick of the reminder timer `tmrPlan`: the tasks due by this minute (waiting,
// time not later than the tick's minute) are shown in the reminder pop-up, then every one of
// them is marked: "已提醒" when it was found in its own minute, "过期后提醒" when found later,
// judged by the tick's time however long the pop-up stayed open. A tick that waited for the
// store (a long import, a restore) is judged by the time it fell due. The items of the reminder
// page show the new texts; the page's own rows are left alone.
//
// The pop-up does not wait in a loop of its own: the tick shows it and goes on when the user
// has closed it, so the other timers run meanwhile. The timer is off while the pop-up is open
// (and a tick that still comes shows nothing), so a task that falls due meanwhile comes with
// the next tick. The marks wait for a free store. Widget-free: the pop-up and the timer come
// in through Deps.

#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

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
        // Shows the due tasks in the pop-up without waiting; closed is to run once the user
        // has closed it.
        std::function<void(const RecordsetPtr& due, std::function<void()> closed)> showWarn;
        // tmrPlan on or off.
        std::function<void(bool on)> setTimerEnabled;
        // When the tick fell due (one that waited for the store runs later); unset: now.
        std::function<QDateTime()> tickTime;
        // Whether the store is held now (unset: LocalStoreHeld).
        std::function<bool()> storeHeld;
    };

    struct TickReport {
        int due = 0;
        int late = 0;
        bool saved = false;
    };
    using Ended = std::function<void(const TickReport&)>;

    explicit PlanTimerController(Deps deps);
    ~PlanTimerController();

    // One tick. ended runs once its marks are saved (or at once when nothing is due). Returns
    // what the tick did: complete when the pop-up was closed and the marks saved within this
    // call, else only the number due.
    TickReport tmrPlan_Timer(Ended ended = {});
    // Whether the pop-up of a tick is open.
    bool showing() const { return m_showing; }

private:
    struct Run;
    void closed(const std::shared_ptr<Run>& run);
    void mark(const std::shared_ptr<Run>& run);
    bool storeHeld() const;

    Deps m_deps;
    bool m_showing = false;
    // The context of the work that goes on from the event loop: none once this is gone.
    QObject m_context;
};

}  // namespace tavo
