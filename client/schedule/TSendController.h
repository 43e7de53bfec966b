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
//   - A step that throws (running out of memory on a large table, say) is written to the error
//     log; the tick then does as for a quit: it saves what the service took and ends.
//   - What the service took is kept by the controller until a save has written it: when that
//     save fails as well (it throws, or the store refuses it), the next tick writes it, and a
//     row the service took never goes out again. A quit before that tick waits for it to be
//     written, as it waits for a tick's save; when the store still refuses it (another program
//     holds it locked), it is kept in a file beside the store, the user is told which rows are
//     kept so, and the next start writes them in before its first tick sends anything: a row
//     the service took is recorded as it answered (a timed one as sent, never as expired).
//
// Time: a timed row is sent when the send timer fell in its minute while the program ran
// online (Deps::fellIn): by the tick of that minute, or, when the program's own waits (its
// boxes, the store, its requests) held that tick up, by the next one, late only by those
// waits. A minute without a fall (the program not running, the timer stopped, offline, the
// machine asleep) leaves its rows to be marked expired, never sent. A tick judges expiry by
// the time it started, before its boxes and requests: its waits never expire a row.
//
// Boxes do not wait in a loop of their own: a box opens and the tick goes on when it is
// answered, so the other timers run meanwhile; the window is never greyed for the tick's
// requests (what the user does meanwhile is covered by the checks above).
//
// Rules beyond the plain walk:
//   - A row without a number or a text is passed over: no request, no change.
//   - A row whose text holds characters the code page cannot carry (kept from before sends
//     were checked, or brought back by a restore) is kept back: it would arrive with "?" in
//     their place. A pending row stays pending; a timed row counts as tried in its minute, so
//     it is marked as a send that took no effect. One box, after the timed sends, names each
//     row newly kept back and its characters; a row is named once, again only when its text
//     has changed.
//   - A row whose number belongs to a card that may not receive (unsubscribed, invalid) is
//     not sent; it is recorded as failed (State 2) with the tick's time.
//   - Dates are compared as date-times, never as texts.
//
// Widget-free: the window's parts it touches come in through Deps.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;
class WorkScope;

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
        std::function<void()> pushBusyCursor;
        std::function<void()> popBusyCursor;
        // Empties the pending list `lvwSendLst`.
        std::function<void()> clearPendingList;
        // Whether the store is held now (unset: LocalStoreHeld).
        std::function<bool()> storeHeld;
        // Whether the send timer fell in the minute given while the program ran online (unset:
        // the minutes of the ticks this controller was asked to run).
        std::function<bool(const QDateTime& minute)> fellIn;
        // The file beside the store where what the service took is kept when a quit cannot
        // write it into the store (KeptRows.h); empty: none is kept.
        QString keptFile = {};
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
    // over: within this call when it needs neither a reply nor an answer, else from the event
    // loop. Returns false, and starts nothing, while a tick is under way.
    bool tmrTSend_Timer(const QDateTime& due, Ended ended);
    // Writes into the store what an earlier run kept in Deps::keptFile (the quit could not
    // write it); what the store does not take now is the first tick's to write, and none of it
    // is sent again. Runs once, at the latest before the first tick.
    void takeKeptRows();
    bool running() const { return m_run != nullptr; }

    // What a tick makes of a SendSMS result: 1 sent, 2 failed, or 0 to leave the row as it is.
    static int StateAfter(qint32 code);

private:
    struct Run;
    struct Carried;

    // The tick's work once it has read its rows.
    void start();
    // Runs one step of the tick; every step after the first runs from the event loop (a
    // reply, a box's answer, a store wait). What it throws is written to the error log and
    // ends the tick: what the service took is saved, and nothing more is sent or asked.
    void step(const std::function<void()>& work);
    // The next of ids (from the run's position on) that still holds what the tick read; the
    // rows changed meanwhile are counted and passed over.
    std::optional<qint64> nextUnchanged(const QList<qint64>& ids);
    void sendNextTimed();
    void startPending();
    // Whether the row is kept back for its text; a row not yet named is added to the tick's box.
    bool keptBack(qint64 id);
    void afterKeptBack();
    // The service took the row: its change is kept until a save has written it.
    void took(qint64 id, qint64 state, const std::optional<QDateTime>& sendDate);
    void sendNextPending();
    void markExpired();
    void save();
    void finish();
    // After a tick: while what the service took waits for a save, the quit waits for it.
    void keepCarriedForQuit();
    // The quit asked: what the service took is written once the store is free, else kept in
    // the file beside the store, and the user told which rows are kept so.
    void writeCarriedAtQuit();
    bool writeCarried();
    void keepCarriedInFile();
    // Once nothing is carried, the file's rows are in the store: it goes.
    void dropKeptFileWhenWritten();
    void whenStoreFree(void (TSendController::*next)());
    // Opens a warning box; the tick goes on with next once it is answered, or at once when a
    // quit asks the tick to stop meanwhile.
    void box(const QString& text, void (TSendController::*next)());
    void afterAnnouncement();
    void afterStockShort();
    void afterExpiredBox();
    bool fellIn(const QDateTime& minute) const;
    bool storeHeld() const;
    bool stopping() const;

    Deps m_deps;
    std::unique_ptr<Run> m_run;
    // What one tick leaves to the next: the service's answers not yet written, the rows named
    // as kept back.
    std::unique_ptr<Carried> m_carried;
    // Without Deps::fellIn: the minutes of the ticks asked for.
    QSet<qint64> m_ownFalls;
    // Registers what the service took and no save wrote with the quit, which waits for it.
    std::unique_ptr<WorkScope> m_quitHold;
    // Holds the quit while the box naming the rows kept in the file is open.
    std::unique_ptr<WorkScope> m_toldHold;
    bool m_keptTaken = false;
};

}  // namespace tavo
