#include "client/common/WorkScope.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tavo {

namespace {

// How often a wait looks again at what it waits for when no event wakes it.
constexpr int kWaitLookMs = 10;
// How often a page command that cannot run yet looks again when no work ends meanwhile.
constexpr int kPageCommandLookMs = 20;

struct Pending {
    QPointer<QObject> context;
    std::function<void()> run;
    // Whether it can run yet (empty: always).
    std::function<bool()> ready = {};
};

struct Registry {
    std::vector<WorkScope*> works;
    WorkScope::InputHolder holder;
    QPointer<QObject> context;
    bool waiting = false;
    std::function<void()> then;
    // Commands waiting for the views to unwind, whether their run is posted, how many run now,
    // and what waits for them all to be done.
    std::vector<Pending> commands;
    bool commandsPosted = false;
    int commandDepth = 0;
    std::vector<Pending> afterCommands;
    // Page commands waiting for the views and the commands to be done, and whether their run
    // is posted.
    std::vector<Pending> afterViews;
    bool afterViewsPosted = false;
    // The front page command could not run yet: it is looked at again when a work ends, or on
    // this timer, never from a loop of zero timers.
    QPointer<QTimer> afterViewsLook;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool viewRunning() {
    const Registry& r = registry();
    return std::any_of(r.works.begin(), r.works.end(), [](const WorkScope* w) { return w->isView(); });
}

void stopViews() {
    Registry& r = registry();
    // A stop hook may end its work at once; go over a copy.
    const std::vector<WorkScope*> works = r.works;
    for (WorkScope* w : works)
        if (w->isView() && std::find(r.works.begin(), r.works.end(), w) != r.works.end()) w->requestStop();
}

bool commandsBusy() {
    const Registry& r = registry();
    return r.commandDepth > 0 || !r.commands.empty();
}

void runAfterViews();

// From the event loop, behind what is posted already (a view shown again after the commands).
void postAfterViews() {
    Registry& r = registry();
    if (r.afterViewsPosted || r.afterViews.empty() || !QCoreApplication::instance()) return;
    r.afterViewsPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { runAfterViews(); });
}

// The front page command cannot run yet: look again once a work ends (~WorkScope) or after a
// short while, whichever comes first.
void lookAgainLater() {
    Registry& r = registry();
    if (!QCoreApplication::instance()) return;
    if (!r.afterViewsLook) {
        r.afterViewsLook = new QTimer(QCoreApplication::instance());
        r.afterViewsLook->setSingleShot(true);
        QObject::connect(r.afterViewsLook, &QTimer::timeout, [] { postAfterViews(); });
    }
    r.afterViewsLook->start(kPageCommandLookMs);
}

bool awaitingLook() {
    const Registry& r = registry();
    return r.afterViewsLook && r.afterViewsLook->isActive();
}

void releaseAfterCommands() {
    Registry& r = registry();
    if (commandsBusy()) return;
    std::vector<Pending> due = std::move(r.afterCommands);
    r.afterCommands.clear();
    for (Pending& p : due)
        if (p.context) QTimer::singleShot(0, p.context.data(), std::move(p.run));
    if (!viewRunning()) postAfterViews();
}

void runCommandNow(const std::function<void()>& command) {
    Registry& r = registry();
    ++r.commandDepth;
    const auto done = qScopeGuard([&r] {
        --r.commandDepth;
        releaseAfterCommands();
    });
    command();
}

void runWaitingCommands();

// From the event loop: the waiting commands' stacks begin there, not inside a view's turn.
void postWaitingCommands() {
    Registry& r = registry();
    if (r.commandsPosted || !QCoreApplication::instance()) return;
    r.commandsPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { runWaitingCommands(); });
}

void runWaitingCommands() {
    Registry& r = registry();
    r.commandsPosted = false;
    while (!r.commands.empty()) {
        // A view begun before this ran is stopped first; its end posts this again.
        if (viewRunning()) {
            stopViews();
            return;
        }
        Pending next = std::move(r.commands.front());
        r.commands.erase(r.commands.begin());
        if (next.context) runCommandNow(next.run);
    }
    releaseAfterCommands();
}

// One page command at a time: its end posts the next (releaseAfterCommands).
void runAfterViews() {
    Registry& r = registry();
    r.afterViewsPosted = false;
    // A view or a command begun before this ran goes first; its end posts this again.
    if (viewRunning() || commandsBusy()) return;
    while (!r.afterViews.empty()) {
        Pending& front = r.afterViews.front();
        if (!front.context) {
            r.afterViews.erase(r.afterViews.begin());
            continue;
        }
        // Its page still works (a copy turning, a directory chosen and not yet read): it keeps
        // its place, so the commands behind it keep their order, and is looked at again when a
        // work ends or after a short while.
        if (front.ready && !front.ready()) {
            lookAgainLater();
            return;
        }
        Pending next = std::move(front);
        r.afterViews.erase(r.afterViews.begin());
        runCommandNow(next.run);
        return;
    }
}

void runWhenIdle() {
    Registry& r = registry();
    if (!r.waiting || !r.works.empty()) return;
    r.waiting = false;
    std::function<void()> then = std::move(r.then);
    r.then = nullptr;
    if (then) then();
}

// Posted, so the last work's own frames have returned before then runs.
void postIdleCheck() {
    Registry& r = registry();
    if (!r.context) {
        r.waiting = false;
        r.then = nullptr;
        return;
    }
    QTimer::singleShot(0, r.context.data(), [] { runWhenIdle(); });
}

}  // namespace

WorkScope::WorkScope(QObject* window, Store store, std::function<void()> stop, Kind kind)
    : m_window(window), m_store(store), m_kind(kind), m_onStop(std::move(stop)) {
    Registry& r = registry();
    r.works.push_back(this);
    if (m_window && r.holder.hold) {
        r.holder.hold(m_window);
        m_held = true;
    }
    // A work begun while a quit waits (inside a box's loop, say) stops at once.
    if (r.waiting) m_stop = true;
    // So does a view begun while a command waits for the views to unwind.
    if (m_kind == Kind::View && !r.commands.empty()) requestStop();
}

WorkScope::~WorkScope() {
    Registry& r = registry();
    if (m_held && m_window && r.holder.release) r.holder.release(m_window);
    std::erase(r.works, this);
    if (r.waiting && r.works.empty()) postIdleCheck();
    // A page command waiting for its page's work looks again now that a work has ended.
    if (awaitingLook() && !viewRunning() && !commandsBusy()) {
        r.afterViewsLook->stop();
        postAfterViews();
    }
    if (m_kind != Kind::View || viewRunning()) return;
    if (!r.commands.empty()) {
        postWaitingCommands();
    } else if (r.commandDepth == 0) {
        postAfterViews();
    }
}

void WorkScope::turn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WorkScope::waitFor(const std::function<bool()>& done, int ms) {
    return wait(done, ms, {});
}

bool WorkScope::wait(const std::function<bool()>& done, int ms, const std::function<void(QEventLoop&)>& wake) {
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer look;
        look.setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (wake) wake(loop);
        look.start(ms < 0 ? kWaitLookMs
                          : int(std::min<qint64>(kWaitLookMs, std::max<qint64>(deadline.remainingTime(), 0))));
        loop.exec(QEventLoop::AllEvents);
    }
    return done();
}

void WorkScope::requestStop() {
    if (m_stop) return;
    m_stop = true;
    if (m_onStop) m_onStop();
}

int WorkScope::running() {
    return int(registry().works.size());
}

bool WorkScope::anyHoldsStore() {
    const Registry& r = registry();
    return std::any_of(r.works.begin(), r.works.end(), [](const WorkScope* w) { return w->holdsStore(); });
}

bool WorkScope::quitting() {
    return registry().waiting;
}

void WorkScope::stopAll(QObject* context, std::function<void()> then) {
    Registry& r = registry();
    r.context = context;
    r.then = std::move(then);
    r.waiting = true;
    // What waits to run would run over a closing store and hidden windows: the user quit.
    r.commands.clear();
    r.afterCommands.clear();
    r.afterViews.clear();
    // A stop hook may end its work at once; go over a copy.
    const std::vector<WorkScope*> works = r.works;
    for (WorkScope* w : works)
        if (std::find(r.works.begin(), r.works.end(), w) != r.works.end()) w->requestStop();
    if (r.works.empty()) postIdleCheck();
}

bool WorkScope::commandsWaiting() {
    const Registry& r = registry();
    return !r.commands.empty() || !r.afterViews.empty();
}

void WorkScope::runCommand(QObject* context, std::function<void()> command) {
    Registry& r = registry();
    if (r.waiting) return;
    if (r.commands.empty() && !viewRunning()) {
        runCommandNow(command);
        return;
    }
    r.commands.push_back({context, std::move(command)});
    stopViews();
    if (!viewRunning()) postWaitingCommands();
}

void WorkScope::afterCommands(QObject* context, std::function<void()> then) {
    Registry& r = registry();
    if (r.waiting) return;
    if (r.commandDepth == 0 && r.commands.empty()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    r.afterCommands.push_back({context, std::move(then)});
}

void WorkScope::afterViews(QObject* context, std::function<void()> command, std::function<bool()> ready) {
    Registry& r = registry();
    if (r.waiting) return;
    r.afterViews.push_back({context, std::move(command), std::move(ready)});
    if (!viewRunning() && !commandsBusy()) postAfterViews();
}

void WorkScope::setInputHolder(InputHolder holder) {
    registry().holder = holder;
}

}  // namespace tavo
