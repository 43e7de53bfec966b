#pragma once

// The one way work of the window's thread turns the event loop.
//
// Long work (an import, an export, a query, a send, the store's upkeep) lets the loop turn
// so the windows repaint, a progress window's 取消 works and the timers keep time. A turn
// lets in whatever is queued, so what may run in it is decided here, for every work alike:
//
// - The work's window takes no input for the scope's life: its clicks, keys, wheel, shortcuts,
//   context menus and close box are dropped, whatever enables the window meanwhile. Boxes and
//   other windows (a progress window, a timer's question) keep working.
// - The scope registers with the quit: quitting asks every running work to stop (its
//   stopRequested() turns true, its stop hook runs) and lets the windows go only once the
//   last scope has ended, so nothing is released under a work still on the stack.
// - A scope says whether it holds the store (a transaction open across its turns, the
//   connection lent beside it). While any does, the timers' saves and sends wait.
// - turn() and waitFor() are the only turns of the event loop in the program.
//
// A timer's tick is background work: it takes a scope with no window for its run, and its
// network waits return to the event loop rather than turning it (see MainController).
//
// A view is work that only shows something (a directory's cards read for the grid): it holds
// no window, so the clicks that stop it reach their widgets, but no command of the user's runs
// inside its turns. A command given meanwhile (runCommand) stops every view and runs from the
// event loop once the last one has unwound; a view begun while a command waits to run stops
// at once, and a view stopped so shows itself again once the commands are done
// (afterCommands). A view that holds the store so lets it go before a command needs it.
// A command of the page a view shows (its own buttons and keys) works on what the view shows:
// given meanwhile, it does not stop the view but waits for it to be done (afterViews).
//
// Once the user has quit (stopAll), nothing waits to run: the commands and page commands
// waiting, and what waits for them, are dropped, and so is any given while the quit waits.
//
// Window thread only.

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <functional>

namespace tavo {

class WorkScope {
public:
    enum class Store { Free, Held };
    enum class Kind { Work, View };

    // window: the window whose input is held (its top-level window); null holds none.
    // stop: called once when the work is asked to stop (besides the flag); may be empty.
    // kind: View for work that only shows something and that a command stops (see above).
    explicit WorkScope(QObject* window, Store store = Store::Free, std::function<void()> stop = {},
                       Kind kind = Kind::Work);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

    // One turn of the event loop: repaints, timers, replies, boxes; the input of every held
    // window stays dropped.
    void turn();
    // Turns the event loop until done() answers true or ms have passed (ms < 0: no limit),
    // looking again every few milliseconds and at once when sender emits signal. A stop asked
    // meanwhile does not end the wait (what is waited for may be a request on the wire);
    // done() may look at stopRequested(). Returns done().
    bool waitFor(const std::function<bool()>& done, int ms);
    template <typename Sender, typename Signal>
    bool waitFor(const Sender* sender, Signal signal, const std::function<bool()>& done, int ms) {
        return wait(done, ms, [&](QEventLoop& loop) { QObject::connect(sender, signal, &loop, &QEventLoop::quit); });
    }

    // Whether the work was asked to stop; it stops at its next turn, quietly. The flag's
    // address fits the readers' cancel hooks.
    bool stopRequested() const { return m_stop; }
    const bool* stopFlag() const { return &m_stop; }
    // Asks this work alone to stop (its own 取消, the page left).
    void requestStop();

    bool holdsStore() const { return m_store == Store::Held; }
    bool isView() const { return m_kind == Kind::View; }
    // From here on the work holds the store, or no longer does.
    void setHoldsStore(bool held) { m_store = held ? Store::Held : Store::Free; }

    // How many works are running.
    static int running();
    // Whether a running work holds the store.
    static bool anyHoldsStore();
    // Asks every running work to stop, then calls then on context's thread once none runs:
    // always from the event loop, after the last work's stack has unwound. A work begun
    // meanwhile is stopped at once. A second call before that replaces the first one's then.
    static void stopAll(QObject* context, std::function<void()> then);
    // Whether a stopAll is waiting for works to end.
    static bool quitting();

    // Runs a command of the user's (a menu item, a task item): now when no view runs and no
    // command waits, else after asking every view to stop, from the event loop once the last
    // view has unwound, after the commands that wait already. Dropped once context is gone or
    // the user has quit.
    static void runCommand(QObject* context, std::function<void()> command);
    // Runs then from the event loop once no command runs or waits (at once posted when none
    // does). Dropped once context is gone or the user has quit.
    static void afterCommands(QObject* context, std::function<void()> then);
    // Runs a page's command as a command, from the event loop, once no view runs and no
    // command runs or waits, behind what waits for the commands (a view shown again), without
    // stopping a view; one at a time, in the order given. ready (when given) says whether the
    // command can run yet (the page's own work done): one that cannot keeps its place at the
    // front, and those given after it wait behind it; it is asked again when a work ends, or
    // every 20 ms while none does. Dropped once context is gone or the
    // user has quit.
    static void afterViews(QObject* context, std::function<void()> command, std::function<bool()> ready = {});
    // Whether a command, or a page's command, waits to run.
    static bool commandsWaiting();

    // How a window's input is held; installed once by the windows layer at start-up (without
    // it, as in tests of controllers, a scope holds no input).
    struct InputHolder {
        void (*hold)(QObject* window) = nullptr;
        void (*release)(QObject* window) = nullptr;
    };
    static void setInputHolder(InputHolder holder);

private:
    bool wait(const std::function<bool()>& done, int ms, const std::function<void(QEventLoop&)>& wake);

    QPointer<QObject> m_window;
    Store m_store;
    Kind m_kind;
    std::function<void()> m_onStop;
    bool m_stop = false;
    bool m_held = false;
};

}  // namespace tavo
