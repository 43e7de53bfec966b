#include "client/common/StoreWait.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "platform/store/StoreHold.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace tavo {

bool LocalStoreHeld() {
    return WorkScope::anyHoldsStore() || ProcessStoreHeld();
}

namespace {

class Wait;

// The waits that have not run, oldest first.
std::vector<Wait*>& waits() {
    static std::vector<Wait*> w;
    return w;
}

// One waiting piece of work: its check (the timer, a child of the context, so it goes with
// it) and the scope that keeps the quit waiting for it.
class Wait : public QTimer {
public:
    Wait(QObject* context, std::function<void()> work, std::function<bool()> held)
        : QTimer(context),
          m_work(std::move(work)),
          m_held(std::move(held)),
          m_scope(std::make_unique<WorkScope>(nullptr)) {
        waits().push_back(this);
        connect(this, &QTimer::timeout, this, [this] {
            if (!runIfFree()) setInterval(kStoreFreeCheckMs);
        });
    }
    ~Wait() override { std::erase(waits(), this); }

    // Runs the work when the store is free, and says whether it did. The work runs from the
    // event loop (or the shutdown): what it throws is written to the error log and ends it
    // there, never the program; a check that throws counts as a held store.
    bool runIfFree() {
        bool held = true;
        if (!RunStep(kObject, kProcedure, [&] { held = m_held(); }) || held) return false;
        // Stopped and let go before the work runs: the work may turn the event loop, and may
        // end the context. The scope lasts until the work has returned, so a quit waits for
        // what the work does as well.
        stop();
        std::erase(waits(), this);
        const std::unique_ptr<WorkScope> scope = std::move(m_scope);
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        RunStep(kObject, kProcedure, work);
        return true;
    }

private:
    static inline const QString kObject = QStringLiteral("StoreWait");
    static inline const QString kProcedure = QStringLiteral("WhenStoreFree");

    std::function<void()> m_work;
    std::function<bool()> m_held;
    std::unique_ptr<WorkScope> m_scope;
};

}  // namespace

void WhenStoreFree(QObject* context, std::function<void()> work, std::function<bool()> held, FirstLook first) {
    if (!held) held = &LocalStoreHeld;
    if (first == FirstLook::Now && !held()) {
        work();
        return;
    }
    auto* wait = new Wait(context, std::move(work), std::move(held));
    wait->start(first == FirstLook::FromLoop ? 0 : kStoreFreeCheckMs);
}

int StoreWaitsPending() {
    return int(waits().size());
}

int RunStoreWaitsNow() {
    // A work may end other waits (its context gone) or begin new ones: after each that ran,
    // the look begins again from the oldest.
    for (std::size_t i = 0; i < waits().size();) i = waits()[i]->runIfFree() ? 0 : i + 1;
    return StoreWaitsPending();
}

}  // namespace tavo
