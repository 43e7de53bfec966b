#pragma once

// The work of one tick of the main window's birthday timer `tmrBt`: once a day, at or after
// the time the user set, every card whose birthday is today gets the greeting text, each
// part by one request, and each part the service answered is recorded.
//
// A run is due when greetings are on, there is a text, the time has come and today's day
// mark (settings section "Bt", key "yyyy-MM-dd") is not set; the tick decides that before it
// reads any card. The day mark alone keeps a day from being greeted twice, so the timer keeps
// running and a client left running past midnight greets the next day too. Cards that may
// not receive (unsubscribed, invalid) and cards without a number are passed over; a card whose
// greeting, its title in front, holds a character code page 936 cannot carry is kept back and
// named in one box, which only tells: the other cards are greeted at once, the box staying open
// beside the run until the user closes it.
//
// A tick is background work: its requests and its questions do not wait in a turn of the
// event loop (a long greeting's question opens and the tick goes on when it is answered, the
// other timers running meanwhile); it goes on from the loop when a reply comes, records what
// the service took once the store is free, and, when a quit waits, sends nothing more but
// still records what went out.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavo {

class DataSets;
class IClock;
class IPrompter;
class IUrlFetcher;
class Recordset;
class SettingsStore;

class BtController : public QObject {
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        SettingsStore& settings;
        // The transport of the tick's service client; nullptr: a fetcher of the tick's own.
        IUrlFetcher* fetcher = nullptr;
        std::function<bool()> isOnline;
        // Whether the store is held now (unset: LocalStoreHeld).
        std::function<bool()> storeHeld;
    };

    struct TickReport {
        bool ran = false;  // the day's run was done
        int greeted = 0;   // cards sent to
        int keptBack = 0;  // cards not greeted for a character the code page cannot carry
        int requests = 0;
        int rows = 0;
    };
    using Ended = std::function<void(const TickReport&)>;

    static inline const QString kSection = QStringLiteral("Bt");

    explicit BtController(Deps deps, QObject* parent = nullptr);
    ~BtController() override;

    // Starts one tick; ended runs once when it is over: within this call when nothing is
    // sent, else from the event loop. Returns false, starting nothing, while a tick runs.
    bool tmrBt_Timer(Ended ended);
    bool running() const { return m_run != nullptr; }

    // The greeting of a card with this salutation title.
    static QString GreetingText(const QString& title);
    // What a greeting part's result records: 1 sent, 2 failed, 0 no row.
    static int StateAfter(qint32 code);

private:
    struct Run;

    bool due(const QDateTime& now) const;
    // The tick's work once it has the cards.
    void start(const Recordset& cards);
    // Runs one step of the tick; every step after the first runs from the event loop (a
    // reply, the question's answer, a store wait). What it throws is written to the error log
    // and ends the tick with its save.
    void step(const std::function<void()>& work);
    void nextCard();
    void sendNext();
    void save();
    void finish();
    bool storeHeld() const;

    Deps m_deps;
    std::unique_ptr<Run> m_run;
};

}  // namespace tavo
