#pragma once

// The work of one tick of the main window's birthday timer `tmrBt`: once a day, at or after
// the time the user set, every card whose birthday is today gets the greeting text, each
// part by one request, and each part the service answered is recorded.
//
// A run is due when greetings are on, there is a text, the time has come and today's day
// mark (settings section "Bt", key "yyyy-MM-dd") is not set; the tick decides that before it
// reads any card. The day mark alone keeps a day from being greeted twice, so the timer keeps
// running and a client left running past midnight greets the next day too. Cards that may
// not receive (unsubscribed, invalid) and cards without a number are passed over.
//
// The frame owns the timer and its re-entry guard: a tick never runs inside another one that
// waits in the split question or for a reply.

#include <QDateTime>
#include <QString>

#include <functional>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;
class SettingsStore;

class BtController {
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        SettingsStore& settings;
        // The transport of the tick's service client; nullptr: a fetcher of the tick's own.
        IUrlFetcher* fetcher = nullptr;
        std::function<bool()> isOnline;
        // Lets the window's events run between cards.
        std::function<void()> yield;
    };

    struct TickReport {
        bool ran = false;  // the day's run was done
        int greeted = 0;   // cards sent to
        int requests = 0;
        int rows = 0;
    };

    static inline const QString kSection = QStringLiteral("Bt");

    explicit BtController(Deps deps);

    TickReport tmrBt_Timer();

    // The greeting of a card with this salutation title.
    static QString GreetingText(const QString& title);
    // What a greeting part's result records: 1 sent, 2 failed, 0 no row.
    static int StateAfter(qint32 code);

private:
    bool due(const QDateTime& now) const;

    Deps m_deps;
};

}  // namespace tavo
