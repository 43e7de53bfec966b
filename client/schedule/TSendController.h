#pragma once

// The work of one tick of the main window's send timer `tmrTSend`: timed rows are sent in
// the minute they are due, pending rows are sent after the user is told and the account's
// stock is checked, timed rows whose minute has passed are marked (kept-locally rows
// expired, refused rows failed, accepted rows sent), and everything is saved once.
//
// The frame owns the timer, its intervals and the re-entry guard, so a tick that falls
// while this one waits in a box or for a reply never runs: no row goes out twice.
//
// A tick that could send takes the timed rows of its own minute and of every minute since the
// last such tick: a tick that waited for the store (a long import, a restore) or for a box of
// the tick before still sends what came due meanwhile. Rows due before the first tick of the
// program's run stay as they are, to be marked expired.
//
// Rules beyond the plain walk:
//   - A row without a number or a text is passed over: no request, no change.
//   - A row whose number belongs to a card that may not receive (unsubscribed, invalid) is
//     not sent; it is recorded as failed (State 2) with the tick's time.
//   - Pending rows the user cancelled while the announcement box was open are not sent.
//   - Dates are compared as date-times, never as texts.
//
// Widget-free: the window's parts it touches come in through Deps.

#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;
class clsAccess;

class TSendController {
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
        // Lets the window's events run between rows.
        std::function<void()> yield;
        // Empties the pending list `lvwSendLst`.
        std::function<void()> clearPendingList;
    };

    // What one tick did (for tests and the log of a caller).
    struct TickReport {
        bool readRows = false;  // the tick recordset came back
        int requests = 0;       // SendSMS requests made
        int expired = 0;        // rows newly marked expired
        bool saved = false;
    };

    explicit TSendController(Deps deps);

    // One tick (`tmrTSend.Timer`). Returns early, after the save, when the program is exiting.
    TickReport tmrTSend_Timer();

    // What a tick makes of a SendSMS result: 1 sent, 2 failed, or 0 to leave the row as it is.
    static int StateAfter(qint32 code);

private:
    enum class PendingOutcome { None, Sent, StockShort };
    struct Tick;

    void sendDueTimedRows(Tick& t);
    void runPending(Tick& t);
    void markExpired(Tick& t);
    bool mayReceive(Tick& t, const QString& number);
    bool passOver(Tick& t, RowId row);
    clsAccess& service(Tick& t);

    Deps m_deps;
    // The first minute no tick has sent the timed rows of yet (invalid before the first).
    QDateTime m_sendFrom;
};

}  // namespace tavo
