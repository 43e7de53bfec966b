#pragma once

// The logic of the main window, without widgets: the load, InitSrv, the background timers
// and the heartbeat, navigation between pages and record tabs, the command dispatch and
// the frame's own commands, the close and exit prompts, the re-login and the history purge.
//
// Its collaborators are injected (prompter, clock, settings store, the service calls and
// the store operations it needs), and the pages of other folders are reached through
// PageHooks, so tests drive it with fakes and no real waits: the timer handlers are public
// and are called directly, and the timers themselves can be inspected.
//
// The view (frmMain) shows what the signals say and reports the user's actions back.

#include "client/common/WorkScope.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavo {

class IClock;
class IPrompter;
class PageHooks;
class SettingsStore;
class cQuilEt;
class xHttpDState;
class xHttpKeyWord;

// The three service calls of the main window.
class IMainService {
public:
    struct UserInfo {
        QString userName;
        QString signName;
    };
    virtual ~IMainService() = default;
    // 0 while the session lives, 9000 when it does not (or the check failed), else a code.
    virtual qint32 heartBeat(const QString& activeId) = 0;
    // As heartBeat, without waiting: done runs from the event loop with the code, never once
    // context is gone. This default asks heartBeat and hands its code on from the loop.
    virtual void heartBeat(const QString& activeId, QObject* context, std::function<void(qint32)> done);
    virtual qint32 userInfo(const QString& activeId, UserInfo* info) = 0;
    virtual qint32 agentSign(const QString& activeId) = 0;
};

// The two store operations of the main window.
class IMainStore {
public:
    virtual ~IMainStore() = default;
    // Deletes the sent and failed send records (states 1 and 2) and nothing else.
    virtual bool purgeSentRecords() = 0;
    // Sets the option row "SmIsb" to the signature and saves it; false when there is no
    // such row or the save failed.
    virtual bool saveSignature(const QString& signature) = 0;
};

struct MainEnvironment {
    IPrompter* prompter = nullptr;
    const IClock* clock = nullptr;
    SettingsStore* settings = nullptr;
    IMainService* service = nullptr;
    IMainStore* store = nullptr;
    PageHooks* hooks = nullptr;
    // Whether the computer has a network connection.
    std::function<bool()> isOnline;
    // The shutdown sequence.
    std::function<void(bool keepMain)> exitApplication;
    // A quit waits for the work under way to unwind: the windows go at once meanwhile.
    std::function<void()> hideForQuit;
    // Shows the login window modally for a re-login and returns when it has closed.
    std::function<void()> showLogin;
    // The folder the help file is looked for in.
    QString programFolder;
    // Opens a web or mailto address in the user's browser or mail program; false when none
    // took it. Unset: nothing opens.
    std::function<bool(const QUrl&)> openUrl;
    // Whether the local store is held (upkeep, or a save of this thread that turns the event
    // loop inside its transaction). Unset: LocalStoreHeld.
    std::function<bool()> storeHeld;
};

// The next whole hour after now ("YYYY-MM-DD HH:00"): tomorrow 00:00 late in the evening.
QDateTime NextWholeHour(const QDateTime& now);

class MainController : public QObject {
    Q_OBJECT
public:
    // Page indexes of the page control `ctSM` that the frame uses.
    static constexpr int kCardPage = 0;
    static constexpr int kPhrasePage = 1;
    static constexpr int kRecordsPage = 4;
    static constexpr int kComposePage = 6;
    static constexpr int kReminderPage = 8;
    static constexpr int kPageCount = 13;
    // Task-panel item ids.
    static constexpr int kItemCompose = 7;
    static constexpr int kItemCards = 8;
    static constexpr int kItemRecords = 12;
    static constexpr int kItemReminders = 14;
    // The records tab that only a login granting reports shows.
    static constexpr int kReportTab = 5;

    static const QString kStateOnline;   // "已登录"
    static const QString kStateLost;     // "未登录"
    static const QString kStateOffline;  // "脱机"
    static const QString kHelpFileName;
    static const QString kWebSite;
    static const QString kMailAddress;

    explicit MainController(MainEnvironment env, QObject* parent = nullptr);
    ~MainController() override;

    // Captions of the pages and of the task-panel items.
    static QString pageCaption(int index);
    static QString taskItemCaption(int id);
    static int taskItemImage(int id);
    static QList<int> taskItemIds();
    static QString recordTabCaption(int tab);

    // ---- The window's life -----------------------------------------------------------------------
    // The window's load: status, compose page, purge, InitSrv, user information.
    void load();
    // Starts the online timers and sets the state texts by the session state.
    void InitSrv();
    // The history purge of the load (public for tests).
    void purgeHistory();

    // ---- User actions reported by the view -----------------------------------------------------
    void taskItemClick(int itemId);
    // Runs the first task item (短信发送) and marks it selected; the data clearing and
    // restore commands call this after they succeed.
    void activateFirstTaskItem();
    void selectPage(int index);
    void recordTabChanged(int tab);
    // An executed command of the bars.
    void execute(const QString& caption, int id);
    void runHandler(const QString& handler);
    // The close box (user == true) or a close by code. Returns whether the window may close.
    // While work runs (WorkScope) or the store is held, the work is asked to stop and the
    // answer is no: the window closes by code (unloadRequested) once the work has ended and
    // the store is free.
    bool queryClose(bool byUser);
    // The window is unloading.
    void unloaded();
    // The window was minimised; returns whether it goes into the tray (only where a tray exists).
    bool minimiseToTray(bool trayAvailable) const { return trayAvailable; }
    // Whether a quit waits for long work to end.
    bool quitWaiting() const { return m_quitWaiting; }
    // The five background timers whose ticks start here.
    enum class Tick { Hb, Bt, Rev, TSend, Plan };
    // When the given timer's tick under way fell due (invalid when it runs none): a tick that
    // waited for the store runs later.
    QDateTime tickDue(Tick tick) const;
    QDateTime planTickTime() const { return tickDue(Tick::Plan); }
    // Whether the send timer fell in the given minute while the program ran online: a timed
    // row of that minute is the send tick's to send, late only by the program's own waits;
    // a row of a minute without a fall (not running, the timer stopped, offline, asleep) is
    // never sent.
    bool sendTimerFellIn(const QDateTime& minute) const;
    // Whether a tick is under way (it may be waiting for the service): any, or the given one.
    bool tickRunning() const;
    bool tickRunning(Tick tick) const;
    // Whether the given timer fell and its tick waits (for its own run to end, or the store).
    bool tickQueued(Tick tick) const { return slot(tick).queued; }
    // Whether no tick runs and none waits for its turn or for the store.
    bool ticksIdle() const;
    // Holds the given timer's ticks (hold), or lets one hold go: meanwhile the timer goes on
    // falling (the send timer recording its minutes) and its tick waits, kept once with when
    // it first fell, until the last hold has gone. A user's direct send holds the send tick so
    // that the two never send beside each other. A tick under way runs on.
    void holdTick(Tick tick, bool hold);

    // ---- Timer handlers (called by the timers; public for tests) --------------------------------
    void tmrHbTimer();
    void tmrBtTimer();
    void tmrRevTimer();
    void tmrTSendTimer();
    void tmrPlanTimer();
    void TmrKeyWordTimer();
    void TmrReportcheckTimer();

    // ---- State -------------------------------------------------------------------------------------
    QString stateText() const { return m_stateText; }
    QString securityText() const { return m_securityText; }
    int currentPage() const { return m_currentPage; }
    int currentRecordTab() const { return m_recordTab; }
    bool accountCommandsEnabled() const { return m_accountCommands; }
    bool reportTabVisible() const { return m_reportTab; }
    int selectedTaskItem() const { return m_selectedItem; }

    QTimer& tmrHb() { return m_tmrHb; }
    QTimer& tmrBt() { return m_tmrBt; }
    QTimer& tmrRev() { return m_tmrRev; }
    QTimer& tmrTSend() { return m_tmrTSend; }
    QTimer& tmrPlan() { return m_tmrPlan; }
    QTimer& TmrKeyWord() { return m_tmrKeyWord; }
    QTimer& TmrReportcheck() { return m_tmrReportcheck; }
    // Stops the five background timers (the shutdown).
    void stopTimers();

    // The helpers the pages send their requests with, made at load.
    xHttpKeyWord* xmlKeyWord() const { return m_xmlKeyWord; }
    xHttpKeyWord* cstXmlKeyWord() const { return m_cstXmlKeyWord; }
    xHttpDState* xmlDState() const { return m_xmlDState; }
    cQuilEt* sealer() const { return m_sealer.get(); }

    // ---- Compose page helpers ------------------------------------------------------------------
    // The longest text the compose box takes: 300 less the signature less 6 with the
    // salutation (2 without), never below 0.
    static int ComposeMaxLength(int signatureLength, bool salutation);
    // The length label: the caption up to and including its first "；", "短消息正文长度",
    // the count and "字)".
    static QString ComposeLengthCaption(const QString& caption, int count);

signals:
    void stateTextChanged(const QString& text);
    void securityTextChanged(const QString& text);
    void accountCommandsEnabledChanged(bool enabled);
    void reportTabVisibleChanged(bool visible);
    void pageSelected(int index);
    void taskItemSelected(int itemId);  // 0: no item is the current one
    void windowEnabledChanged(bool enabled);
    // The frame's own dialogs: "frmAbout", "frmVote".
    void dialogRequested(const QString& name);
    void helpRequested(const QString& file);
    // The window unloads by code (no prompt).
    void unloadRequested();

private:
    void setStateText(const QString& text);
    void setAccountCommands(bool enabled);
    void startIfStopped(QTimer& timer);
    void pageLeft(int index);
    void recordTabLeft(int tab);
    void recordTabClicked(int tab);
    void composeItem();
    void fetchUserInfo();
    void relogin();
    void exitCommand();
    void quitAfterWork(std::function<void()> then);
    void monthlyBill();
    void accountWindow();
    void help();
    void openLink(const QUrl& url, const QString& notOpened);

    MainEnvironment m_env;
    QString m_stateText;
    QString m_securityText;
    int m_currentPage = -1;
    int m_recordTab = 0;
    int m_selectedItem = 0;
    bool m_accountCommands = true;
    bool m_reportTab = false;

    QTimer m_tmrHb, m_tmrBt, m_tmrRev, m_tmrTSend, m_tmrPlan, m_tmrKeyWord, m_tmrReportcheck;
    static constexpr int kTickCount = 5;
    struct RunningTick {
        RunningTick(QDateTime d, std::function<void()> stop)
            : due(std::move(d)), work(nullptr, WorkScope::Store::Free, std::move(stop)) {}
        QDateTime due;
        QDateTime started;
        WorkScope work;
    };
    // Each timer's own state: a timer runs beside the others, never beside itself.
    struct Slot {
        bool queued = false;  // fell and waits for its own run to end or for the store
        QDateTime due;        // when the queued tick fell
        bool storeWait = false;
        int holds = 0;  // holdTick's holds
        int run = 0;    // the number of its latest run
        std::unique_ptr<RunningTick> tick;
    };
    bool storeHeld() const;
    bool tickAllowed() const;
    Slot& slot(Tick tick) { return m_slots[static_cast<int>(tick)]; }
    const Slot& slot(Tick tick) const { return m_slots[static_cast<int>(tick)]; }
    void fire(Tick tick);
    void startTick(Tick tick);
    void dropQueued();
    void runTick(Tick tick);
    // The tick's first step; whether it goes on from the event loop.
    bool beginTick(Tick tick, int run, const std::function<void(bool)>& ended);
    void tickEnded(Tick tick, int run, bool completed);
    bool heartBeat(int run, const std::function<void(bool)>& ended);
    void heartBeatAnswered(qint32 code);
    Slot m_slots[kTickCount];
    // The minutes (seconds since the epoch / 60) in which the send timer fell while online
    // and that no send tick has covered yet, each with the number of its latest fall.
    std::map<qint64, quint64> m_sendFalls;
    // How many falls were recorded, and how many when the send tick under way read its rows.
    quint64 m_sendFallCount = 0;
    quint64 m_sendFallsJudged = 0;
    bool m_tsendFirstTick = true;
    int m_revTicks = 0;
    // The user quit while long work ran: the quit waits for it to end.
    bool m_quitWaiting = false;

    xHttpKeyWord* m_xmlKeyWord = nullptr;
    xHttpKeyWord* m_cstXmlKeyWord = nullptr;
    xHttpDState* m_xmlDState = nullptr;
    std::unique_ptr<cQuilEt> m_sealer;
};

// A user's work that must not send beside the send tick (a send, the quota window) holds the
// tick rather than stopping its timer: the timer goes on falling and recording its minutes, and
// a timed row due meanwhile goes out once, after the work. set(false) holds the tick; set(true)
// lets the hold go and starts the timer if it is stopped, as switching it on did. The hold goes
// with the object.
class SendTickHold {
public:
    explicit SendTickHold(MainController& main) : m_main(&main) {}
    ~SendTickHold() { release(); }
    SendTickHold(const SendTickHold&) = delete;
    SendTickHold& operator=(const SendTickHold&) = delete;
    void set(bool timerOn);
    // Lets the hold go, the timer left as it is.
    void release();

private:
    QPointer<MainController> m_main;
    bool m_held = false;
};

}  // namespace tavo
