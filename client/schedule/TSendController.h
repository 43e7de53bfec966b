#pragma once

// The work of one tick of the main window's send timer `tmrTSend`: timed rows are sent in
// the minute they are due, pending rows are sent after the user is told and the account's
// stock is checked, timed rows whose minute has passed are marked (kept-locally rows
// expired, refused rows failed, accepted rows sent), and everything is saved once.
//
// A tick is background work. Its requests do not wait in a turn of the event loop: each goes
// out and the tick goes on from the event loop when its reply or time-out comes, so the user
// keeps the window meanwhile and nothing the user starts runs on the tick's stack. Whatever
// the user does between two steps is respected:
//   - Before each send the tick looks whether the row still holds what it read (state,
//     number, text, date, mark); a row deleted, changed or sent meanwhile is left alone.
//   - Its save writes a row only if it still holds what the tick read, so it never writes an
//     old state or text over a change made by someone else.
//   - While the store is held (a restore, a save turning the loop in its transaction) the tick
//     waits before its next step; when a quit waits, it sends nothing more, saves what the
//     service took and ends without a box.
//
// Time: the tick is judged by when it fell due (due), not by the clock after its waits. A
// timed row is sent by the tick of its own minute; a tick that was held up by the program's
// own waits (the store held, another tick running) also sends the rows due between its own
// minute and the moment it starts, and marks as expired only what was due before its own
// time. A minute in which no tick fell due (the program not running, the timer stopped,
// offline, the machine asleep) leaves its rows to be marked expired, never sent later.
//
// Rules beyond the plain walk:
//   - A row without a number or a text is passed over: no request, no change.
//   - A row whose number belongs to a card that may not receive (unsubscribed, invalid) is
//     not sent; it is recorded as failed (State 2) with the tick's time.
//   - Dates are compared as date-times, never as texts.
//
// Widget-free: the window's parts it touches come in through Deps.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;

class TSendController : public QObject {
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        // The transport of the tick's service client; nullptr: a fetcher of the tick's own.
        IUrlFetcher* fetcher = nullptr;
        // Whether the computer has a connection (IsOnline).
        std::function<bool()> isOnline;
        std::function<bool()> windowEnabled;
        std::function<void(bool)> setWindowEnabled;
        std::function<void()> pushBusyCursor;
        std::function<void()> popBusyCursor;
        // Empties the pending list `lvwSendLst`.
        std::function<void()> clearPendingList;
        // Whether the store is held now (unset: LocalStoreHeld).
        std::function<bool()> storeHeld;
    };

    // What one tick did (for tests and the log of a caller).
    struct TickReport {
        bool readRows = false;  // the tick recordset came back
        int requests = 0;       // SendSMS requests made
        int expired = 0;        // rows newly marked expired
        int skipped = 0;        // rows left alone because they changed while the tick ran
        bool saved = false;
    };
    using Ended = std::function<void(const TickReport&)>;

    explicit TSendController(Deps deps, QObject* parent = nullptr);
    ~TSendController() override;

    // Starts one tick (`tmrTSend.Timer`) that fell due at `due`; ended runs once when it is
    // over: within this call when it needs no reply, else from the event loop. Returns false,
    // and starts nothing, while a tick is under way.
    bool tmrTSend_Timer(const QDateTime& due, Ended ended);
    bool running() const { return m_run != nullptr; }

    // What a tick makes of a SendSMS result: 1 sent, 2 failed, or 0 to leave the row as it is.
    static int StateAfter(qint32 code);

private:
    struct Run;

    // The next of ids (from the run's position on) that still holds what the tick read; the
    // rows changed meanwhile are counted and passed over.
    std::optional<qint64> nextUnchanged(const QList<qint64>& ids);
    void sendNextTimed();
    void startPending();
    void sendNextPending();
    void markExpired();
    void save();
    void finish();
    void whenStoreFree(void (TSendController::*next)());
    bool storeHeld() const;
    bool stopping() const;

    Deps m_deps;
    std::unique_ptr<Run> m_run;
};

}  // namespace tavo
