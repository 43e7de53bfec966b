#include "client/shell/mainwindow/MainController.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/xHttpDState.h"
#include "client/protocol/xHttpKeyWord.h"
#include "client/shell/mainwindow/CommandBarsModel.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "shared/crypto/cQuilEt.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tavo {

const QString MainController::kStateOnline = QStringLiteral("已登录");
const QString MainController::kStateLost = QStringLiteral("未登录");
const QString MainController::kStateOffline = QStringLiteral("脱机");
// One name for the help file, the one the help command names when the file is missing.
const QString MainController::kHelpFileName = QStringLiteral("Orlo商务短信系统帮助.chm");
// The product's web site and mail address are not known to us; these reserved example
// addresses stand in until the real ones are given.
const QString MainController::kWebSite = QStringLiteral("https://www.tavosms.example/");
const QString MainController::kMailAddress = QStringLiteral("support@tavosms.example");

namespace {

const QString kExitTitle = QStringLiteral("退出");
const QString kHisSection = QStringLiteral("HisDate");
const QString kHisKey = QStringLiteral("Date");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

constexpr int kHbInterval = 50000;
constexpr int kBtInterval = 60000;
constexpr int kRevInterval = 15000;
constexpr int kTSendFirstInterval = 5000;
constexpr int kTSendInterval = 50000;
constexpr int kPlanInterval = 40000;
constexpr int kKeyWordInterval = 8000;
constexpr int kReportCheckInterval = 15000;

}  // namespace

void IMainService::heartBeat(const QString& activeId, QObject* context, std::function<void(qint32)> done) {
    const qint32 code = heartBeat(activeId);
    QTimer::singleShot(0, context, [code, done = std::move(done)] { done(code); });
}

MainController::MainController(MainEnvironment env, QObject* parent) : QObject(parent), m_env(std::move(env)) {
    const auto setup = [this](QTimer& t, int interval, void (MainController::*handler)()) {
        t.setInterval(interval);
        connect(&t, &QTimer::timeout, this, handler);
    };
    setup(m_tmrHb, kHbInterval, &MainController::tmrHbTimer);
    setup(m_tmrBt, kBtInterval, &MainController::tmrBtTimer);
    setup(m_tmrRev, kRevInterval, &MainController::tmrRevTimer);
    setup(m_tmrTSend, kTSendFirstInterval, &MainController::tmrTSendTimer);
    setup(m_tmrPlan, kPlanInterval, &MainController::tmrPlanTimer);
    setup(m_tmrKeyWord, kKeyWordInterval, &MainController::TmrKeyWordTimer);
    setup(m_tmrReportcheck, kReportCheckInterval, &MainController::TmrReportcheckTimer);
}

MainController::~MainController() = default;

QString MainController::pageCaption(int index) {
    static const QStringList captions = {
        QStringLiteral("名片管理"), QStringLiteral("日常用语"), QStringLiteral("短信发送"), QStringLiteral("待发短信"),
        QStringLiteral("发送记录"), QStringLiteral("接收记录"), QStringLiteral("定时发送"), QStringLiteral("定时列表"),
        QStringLiteral("任务提醒"), QStringLiteral("帐户管理"), QStringLiteral("名片演示"), QStringLiteral("短信群发"),
        QStringLiteral("短信记录"),
    };
    return captions.value(index);
}

QString MainController::taskItemCaption(int id) {
    switch (id) {
        case kItemCompose:
            return QStringLiteral("短信发送");
        case kItemCards:
            return QStringLiteral("名片管理");
        case kItemRecords:
            return QStringLiteral("短信记录");
        case kItemReminders:
            return QStringLiteral("软件提醒");
        default:
            return {};
    }
}

int MainController::taskItemImage(int id) {
    switch (id) {
        case kItemCompose:
            return 1;
        case kItemCards:
            return 2;
        case kItemRecords:
            return 5;
        case kItemReminders:
            return 7;
        default:
            return 0;
    }
}

QList<int> MainController::taskItemIds() {
    return {kItemCompose, kItemCards, kItemRecords, kItemReminders};
}

QString MainController::recordTabCaption(int tab) {
    static const QStringList captions = {
        QStringLiteral("发送记录"), QStringLiteral("回复记录"), QStringLiteral("定时记录"),
        QStringLiteral("待发记录"), QStringLiteral("发送记录"), QStringLiteral("状态报告"),
    };
    return captions.value(tab);
}

int MainController::ComposeMaxLength(int signatureLength, bool salutation) {
    return std::max(0, 300 - signatureLength - (salutation ? 6 : 2));
}

QString MainController::ComposeLengthCaption(const QString& caption, int count) {
    const qsizetype mark = caption.indexOf(QStringLiteral("；"));
    const QString head = mark >= 0 ? caption.left(mark + 1) : QString();
    return head + QStringLiteral("短消息正文长度") + QString::number(count) + QStringLiteral("字)");
}

QDateTime NextWholeHour(const QDateTime& now) {
    QDateTime next = now.addSecs(3600);
    next.setTime(QTime(next.time().hour(), 0));
    return next;
}

// ==== Load and InitSrv =============================================================================

void MainController::load() {
    if (gExiting) return;
    m_tmrPlan.start();

    m_xmlDState = new xHttpDState(this);
    m_xmlKeyWord = new xHttpKeyWord(this);
    m_cstXmlKeyWord = new xHttpKeyWord(this);

    PageHooks& hooks = *m_env.hooks;
    hooks.txtTCtChange();
    hooks.SetSendDate(m_env.clock->today());
    // The send time is right from the start, not only once the compose item is clicked.
    hooks.SetSendTime(NextWholeHour(m_env.clock->now()));

    m_reportTab = gIsReport == 1;
    emit reportTabVisibleChanged(m_reportTab);
    if (!gOnline) hooks.SetSendViewEnabled(false);

    selectPage(kComposePage);
    m_selectedItem = kItemCompose;
    emit taskItemSelected(kItemCompose);

    purgeHistory();
    InitSrv();

    m_sealer = std::make_unique<cQuilEt>();

    if (gOffline) {
        setAccountCommands(false);
        hooks.SetTRevPreEnabled(false);
        return;
    }
    setAccountCommands(true);
    hooks.SetTRevPreEnabled(true);
    fetchUserInfo();
}

void MainController::fetchUserInfo() {
    if (!m_env.service) return;
    IMainService::UserInfo info;
    if (m_env.service->userInfo(gActiveID, &info) != 0) return;
    if (m_env.settings) {
        m_env.settings->setValue(QStringLiteral("UserInfo"), QStringLiteral("UserName"), info.userName);
        m_env.settings->sync();
    }
    if (!info.signName.isEmpty() && m_env.store && m_env.store->saveSignature(info.signName)) {
        gSignature = info.signName;
    }
}

void MainController::purgeHistory() {
    if (!m_env.settings || !m_env.clock) return;
    SettingsStore& settings = *m_env.settings;
    const QDate today = m_env.clock->today();
    const auto writeToday = [&] {
        settings.setValue(kHisSection, kHisKey, today.toString(kDayFormat));
        settings.sync();
    };
    // A date that cannot be read counts as none: start counting from today.
    const QDate last = QDate::fromString(settings.value(kHisSection, kHisKey).toString().trimmed(), kDayFormat);
    if (!last.isValid()) {
        writeToday();
        return;
    }
    if (gHisSave < 1 || last.daysTo(today) < gHisSave) return;
    // When the archive or the purge fails, the date stays, so the next start tries again
    // and no record goes without its archive.
    if (gHisBak && !m_env.hooks->BackupHistoryToExcel()) return;
    if (!m_env.store || !m_env.store->purgeSentRecords()) return;
    writeToday();
}

void MainController::InitSrv() {
    if (gOffline || !gOnline) {
        setStateText(kStateOffline);
    } else {
        startIfStopped(m_tmrHb);
        startIfStopped(m_tmrBt);
        startIfStopped(m_tmrRev);
        setStateText(kStateOnline);
        if (m_env.service) m_env.service->agentSign(gActiveID);
        startIfStopped(m_tmrTSend);
    }
    m_securityText = gEncrypt ? QStringLiteral("安全模式：加密模式") : QStringLiteral("安全模式：普通模式");
    emit securityTextChanged(m_securityText);
}

void MainController::startIfStopped(QTimer& timer) {
    // Starting a running QTimer would restart its interval; a second InitSrv must not.
    if (!timer.isActive()) timer.start();
}

void MainController::stopTimers() {
    m_tmrHb.stop();
    m_tmrRev.stop();
    m_tmrBt.stop();
    m_tmrTSend.stop();
    m_tmrPlan.stop();
    // A tick already queued does not start after the timers have stopped.
    dropQueued();
}

void MainController::setStateText(const QString& text) {
    if (text == m_stateText) return;
    m_stateText = text;
    if (m_env.prompter) m_env.prompter->status(text);
    emit stateTextChanged(text);
}

void MainController::setAccountCommands(bool enabled) {
    m_accountCommands = enabled;
    emit accountCommandsEnabledChanged(enabled);
}

// ==== Navigation ===================================================================================

void MainController::taskItemClick(int itemId) {
    PageHooks& hooks = *m_env.hooks;
    m_selectedItem = itemId;
    switch (itemId) {
        case kItemCompose:
            composeItem();
            break;
        case kItemCards:
            hooks.LoadCardPage();
            selectPage(kCardPage);
            break;
        case kItemRecords:
            hooks.chkQefClick();
            hooks.LoadSendBatches(false);
            selectPage(kRecordsPage);
            hooks.ursRevInitUser();
            break;
        case kItemReminders:
            hooks.LoadReminderList();
            selectPage(kReminderPage);
            break;
        default:
            break;
    }
}

void MainController::activateFirstTaskItem() {
    taskItemClick(kItemCompose);
    emit taskItemSelected(kItemCompose);
}

void MainController::composeItem() {
    PageHooks& hooks = *m_env.hooks;
    if (hooks.RecipientPickerVisible()) hooks.LoadRecipientTree();
    const QDateTime now = m_env.clock->now();
    hooks.SetSendMinDate(now.date());
    hooks.SetSendTime(NextWholeHour(now));
    const bool salutation = hooks.ComposeSalutation();
    const int k = salutation ? 6 : 2;
    const int count = int(gSignature.size() + hooks.ComposeText().size()) + k;
    hooks.SetComposeLengthCaption(ComposeLengthCaption(hooks.ComposeLengthCaption(), count));
    hooks.SetComposeMaxLength(ComposeMaxLength(int(gSignature.size()), salutation));
    selectPage(kComposePage);
}

void MainController::selectPage(int index) {
    if (index < 0 || index >= kPageCount || index == m_currentPage) return;
    const int left = m_currentPage;
    m_currentPage = index;
    if (left >= 0) pageLeft(left);
    emit pageSelected(index);
}

void MainController::pageLeft(int index) {
    PageHooks& hooks = *m_env.hooks;
    const QString caption = pageCaption(index);
    if (caption == QStringLiteral("名片管理")) {
        hooks.ReleaseCardPage();
    } else if (caption == QStringLiteral("日常用语")) {
        hooks.ReleasePhrasePage();
    } else if (caption == QStringLiteral("短信发送")) {
        if (hooks.RecipientPickerVisible()) hooks.ReleaseRecipientTree();
    } else if (caption == QStringLiteral("待发短信")) {
        hooks.ReleasePendingList();
    } else if (caption == QStringLiteral("发送记录")) {
        hooks.ClearRecordLists();
    } else if (caption == QStringLiteral("定时列表")) {
        hooks.ReleaseTimedList();
    } else if (caption == QStringLiteral("任务提醒")) {
        hooks.ReleaseReminderList();
    }
}

void MainController::recordTabChanged(int tab) {
    if (tab == m_recordTab) return;
    const int left = m_recordTab;
    m_recordTab = tab;
    if (left >= 0 && tab >= 0) recordTabLeft(left);
    if (tab >= 0) recordTabClicked(tab);
}

void MainController::recordTabLeft(int tab) {
    if (tab == 3) m_env.hooks->ReleasePendingList();
    if (tab == 4) m_env.hooks->ClearRecordLists();
}

void MainController::recordTabClicked(int tab) {
    PageHooks& hooks = *m_env.hooks;
    switch (tab) {
        case 0:
            hooks.LoadSendBatches(false);
            break;
        case 2:
            hooks.LoadTimedList();
            break;
        case 3:
            hooks.LoadPendingList();
            break;
        case 4:
            hooks.ResetQueryPage(true);
            break;
        case 5:
            hooks.SetReportDates();
            break;
        default:
            break;
    }
}

// ==== Commands =====================================================================================

void MainController::execute(const QString& caption, int id) {
    for (const QString& handler : HandlersFor(caption, id)) runHandler(handler);
}

void MainController::runHandler(const QString& handler) {
    try {
        if (handler == QLatin1String("mnuLogin")) {
            relogin();
        } else if (handler == QLatin1String("mnuExit")) {
            exitCommand();
        } else if (handler == QLatin1String("mnuAbout")) {
            emit dialogRequested(QStringLiteral("frmAbout"));
        } else if (handler == QLatin1String("mnuUse")) {
            emit dialogRequested(QStringLiteral("frmVote"));
        } else if (handler == QLatin1String("mnuCt")) {
            help();
        } else if (handler == QLatin1String("mnuVisit")) {
            openLink(QUrl(kWebSite), QStringLiteral("没有找到可以打开网站的浏览器，请用浏览器访问：\n") + kWebSite);
        } else if (handler == QLatin1String("mnuEmail")) {
            openLink(QUrl(QStringLiteral("mailto:") + kMailAddress),
                     QStringLiteral("没有找到可以新建邮件的邮件程序，请发邮件到：\n") + kMailAddress);
        } else if (handler == QLatin1String("mnuZd")) {
            monthlyBill();
        } else if (handler == QLatin1String("mnuZh")) {
            accountWindow();
        } else if (const Hook<void()>* hook = m_env.hooks->commandHook(handler)) {
            (*hook)();
        }
    } catch (const std::exception& e) {
        logHandlerError(QStringLiteral("frmMain"), handler, 0, QString::fromUtf8(e.what()));
    }
}

void MainController::relogin() {
    if (gOnline) {
        m_env.prompter->warn(QStringLiteral("系统已经登录"));
        return;
    }
    if (m_env.showLogin) m_env.showLogin();
    if (!gOnline) return;
    PageHooks& hooks = *m_env.hooks;
    gRebuildColumns = true;
    hooks.ReloadCardColumns();
    selectPage(kComposePage);
    m_selectedItem = 0;
    emit taskItemSelected(0);
    setAccountCommands(true);
    hooks.SetSendViewEnabled(true);
    hooks.SetTRevPreEnabled(true);
}

void MainController::exitCommand() {
    if (m_quitWaiting) return;
    gExitPrompt = QStringLiteral("您确定要退出程序吗？");
    if (m_env.prompter->message(gExitPrompt, kExitTitle, MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    const auto exit = [this] {
        if (m_env.exitApplication) m_env.exitApplication(false);
    };
    // A command waiting behind this one (given in the same directory read) must not run
    // over the closing store: the quit drops it, from the event loop.
    if (WorkScope::running() > 0 || WorkScope::commandsWaiting() || storeHeld()) {
        quitAfterWork(exit);
        return;
    }
    exit();
}

bool MainController::queryClose(bool byUser) {
    // A quit that waits for the work under way closes the window itself once it has ended.
    if (m_quitWaiting) return false;
    if (byUser) {
        gExitPrompt = QStringLiteral("您确定要退出系统吗？");
        if (m_env.prompter->message(gExitPrompt, kExitTitle, MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok)
            return false;
    }
    if (WorkScope::running() == 0 && !WorkScope::commandsWaiting() && !storeHeld()) return true;
    quitAfterWork([this] { emit unloadRequested(); });
    return false;
}

void MainController::quitAfterWork(std::function<void()> then) {
    // The close or the exit command came in a turn of long work (a file read, an import, a
    // restore) or while commands waited for a directory read: the store and the windows that
    // work stands on stay until it has stopped and unwound, and until no save holds the store.
    // They are hidden at once (a request on a silent service may take its whole time-out); no
    // tick starts anything new, and no command that waited runs.
    m_quitWaiting = true;
    stopTimers();
    if (m_env.hideForQuit) m_env.hideForQuit();
    WorkScope::stopAll(this, [this, then = std::move(then)] {
        WhenStoreFree(
            this,
            [this, then] {
                m_quitWaiting = false;
                then();
            },
            [this] { return storeHeld(); });
    });
}

void MainController::unloaded() {
    // A shutdown that is already running (the exit command, or a timer that found it under
    // way) has done its work; running it again would only repeat it.
    if (gExiting) return;
    if (m_env.exitApplication) m_env.exitApplication(true);
}

void MainController::monthlyBill() {
    if (gOffline || !gOnline) {
        m_env.prompter->warn(QStringLiteral("当前没有登录，本功能只能在登录状态下进行。"));
    } else if (m_env.isOnline && m_env.isOnline()) {
        m_env.hooks->ShowMonthlyBill();
    } else {
        m_env.prompter->warn(QStringLiteral("请确保您已经连上Internet"));
    }
}

void MainController::accountWindow() {
    emit windowEnabledChanged(false);
    // Back on however the account window ends.
    const auto enable = qScopeGuard([this] { emit windowEnabledChanged(true); });
    m_env.hooks->ShowAccountWindow();
}

void MainController::openLink(const QUrl& url, const QString& notOpened) {
    // Without a browser or mail program the request would otherwise go nowhere unseen.
    if (!m_env.openUrl || !m_env.openUrl(url)) m_env.prompter->warn(notOpened);
}

void MainController::help() {
    const QString file = QDir(m_env.programFolder).filePath(kHelpFileName);
    if (QFileInfo(file).isFile()) {
        emit helpRequested(file);
    } else {
        m_env.prompter->warn(QStringLiteral("帮助文件(%1)不存在").arg(kHelpFileName));
    }
}

// ==== Timers ========================================================================================
//
// Every tick of the background timers starts here. Each timer runs beside the others: a tick
// starts when its timer falls, whatever the others do (one may wait for the service, for an
// answer in its box, for the store). A timer never runs beside itself: a fall during its own
// run is kept, with when it first fell, and runs once that run has ended. What serializes the
// ticks is the store alone: a tick that reads or saves it starts only when it is free, and
// waits for it again before each later step that does. No tick starts once a quit waits; the
// falls kept then are dropped. A tick that waits goes on from the event loop and tells when it
// has ended.

namespace {
// The heartbeat's answer when the session is gone or the check failed; and ours when the
// computer has no connection, so nothing was asked.
constexpr qint32 kSessionLost = 9000;
constexpr qint32 kNoConnection = -1;

qint64 minuteKey(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())).toSecsSinceEpoch() / 60;
}

// The timer handler a tick's failure is written under in the error log.
QString tickProcedure(MainController::Tick tick) {
    switch (tick) {
        case MainController::Tick::Hb:
            return QStringLiteral("tmrHb_Timer");
        case MainController::Tick::Bt:
            return QStringLiteral("tmrBt_Timer");
        case MainController::Tick::Rev:
            return QStringLiteral("tmrRev_Timer");
        case MainController::Tick::TSend:
            return QStringLiteral("tmrTSend_Timer");
        case MainController::Tick::Plan:
            return QStringLiteral("tmrPlan_Timer");
    }
    return {};
}
}  // namespace

void MainController::tmrHbTimer() {
    fire(Tick::Hb);
}
void MainController::tmrBtTimer() {
    fire(Tick::Bt);
}
void MainController::tmrRevTimer() {
    fire(Tick::Rev);
}
void MainController::tmrTSendTimer() {
    if (m_tsendFirstTick) {
        m_tsendFirstTick = false;
        m_tmrTSend.setInterval(kTSendInterval);
    }
    // The minute counts as one the timer fell in only while the program can send: a sleep,
    // a stopped timer or a time offline leaves its minutes without a fall.
    if (tickAllowed() && m_env.isOnline && m_env.isOnline() && !gOffline)
        m_sendFalls[minuteKey(m_env.clock ? m_env.clock->now() : QDateTime::currentDateTime())] = ++m_sendFallCount;
    fire(Tick::TSend);
}
void MainController::tmrPlanTimer() {
    fire(Tick::Plan);
}

bool MainController::sendTimerFellIn(const QDateTime& minute) const {
    return minute.isValid() && m_sendFalls.count(minuteKey(minute)) > 0;
}

bool MainController::storeHeld() const {
    return WorkScope::anyHoldsStore() || (m_env.storeHeld ? m_env.storeHeld() : LocalStoreHeld());
}

bool MainController::tickAllowed() const {
    return !gExiting && !m_quitWaiting && !WorkScope::quitting();
}

void MainController::fire(Tick tick) {
    // A shutdown under way: the ticks that would talk to the service unload the window.
    if (gExiting && (tick == Tick::Hb || tick == Tick::Bt || tick == Tick::Rev)) {
        emit unloadRequested();
        return;
    }
    if (!tickAllowed()) return;
    Slot& s = slot(tick);
    if (!s.queued) {
        s.queued = true;
        s.due = m_env.clock ? m_env.clock->now() : QDateTime::currentDateTime();
    }
    startTick(tick);
}

void MainController::dropQueued() {
    for (Slot& s : m_slots) s.queued = false;
}

void MainController::holdTick(Tick tick, bool hold) {
    Slot& s = slot(tick);
    if (hold) {
        ++s.holds;
        return;
    }
    if (s.holds == 0 || --s.holds > 0) return;
    // Posted: the hold ends on the stack of the work that held it.
    QTimer::singleShot(0, this, [this, tick] { startTick(tick); });
}

void MainController::startTick(Tick tick) {
    Slot& s = slot(tick);
    // Held (a user's direct send runs): the fall waits, kept with when it first fell.
    if (s.tick || !s.queued || s.holds > 0) return;
    if (!tickAllowed()) {
        dropQueued();
        return;
    }
    // The heartbeat reads and saves nothing: it never waits for the store.
    if (tick != Tick::Hb && storeHeld()) {
        if (!s.storeWait) {
            s.storeWait = true;
            WhenStoreFree(
                this,
                [this, tick] {
                    slot(tick).storeWait = false;
                    startTick(tick);
                },
                [this] { return storeHeld(); });
        }
        return;
    }
    s.queued = false;
    runTick(tick);
}

void MainController::runTick(Tick tick) {
    Slot& s = slot(tick);
    const int run = ++s.run;
    // The tick is work the quit waits for, so what the service took is recorded first; the
    // heartbeat records nothing and is let go at once.
    std::function<void()> stop;
    if (tick == Tick::Hb)
        stop = [this, run] { QTimer::singleShot(0, this, [this, run] { tickEnded(Tick::Hb, run, true); }); };
    s.tick = std::make_unique<RunningTick>(s.due, std::move(stop));
    s.tick->started = m_env.clock ? m_env.clock->now() : QDateTime::currentDateTime();
    if (tick == Tick::TSend) m_sendFallsJudged = m_sendFallCount;
    const auto ended = [this, tick, run](bool completed) { tickEnded(tick, run, completed); };
    bool goesOn = false;
    // A tick starts from the event loop: what its first step throws ends the tick, never the
    // program, and the timer's next fall runs.
    if (!RunStep(QStringLiteral("frmMain"), tickProcedure(tick), [&] { goesOn = beginTick(tick, run, ended); }))
        return tickEnded(tick, run, false);
    if (!goesOn) tickEnded(tick, run, tick != Tick::Rev);
}

bool MainController::beginTick(Tick tick, int run, const std::function<void(bool)>& ended) {
    PageHooks& hooks = *m_env.hooks;
    bool goesOn = false;
    switch (tick) {
        case Tick::Hb:
            goesOn = heartBeat(run, ended);
            break;
        case Tick::Bt:
            goesOn = hooks.tmrBtTimer(ended);
            break;
        case Tick::Rev: {
            // Polls on the first tick and then every RevSpace ticks (a negative spacing counts
            // by its size). A spacing of 0 switches the poll off: no tick is ever due.
            const int spacing = std::abs(int(gRevSpace));
            if (spacing != 0 && m_revTicks % spacing == 0) {
                goesOn = hooks.tmrRevTimer(ended);
            } else if (spacing != 0) {
                m_revTicks = (m_revTicks + 1) % spacing;
            }
            break;
        }
        case Tick::TSend:
            goesOn = hooks.tmrTSendTimer(ended);
            break;
        case Tick::Plan:
            hooks.tmrPlanTimer();
            break;
    }
    return goesOn;
}

void MainController::tickEnded(Tick tick, int run, bool completed) {
    Slot& s = slot(tick);
    if (!s.tick || run != s.run) return;
    const QDateTime started = s.tick->started;
    s.tick.reset();
    if (tick == Tick::Rev) {
        // A poll that failed leaves the count, so the next tick polls again.
        const int spacing = std::abs(int(gRevSpace));
        if (completed && spacing != 0) m_revTicks = (m_revTicks + 1) % spacing;
    }
    if (tick == Tick::TSend && started.isValid()) {
        // The tick went through every minute before the one it started in, as the falls were
        // when it read its rows. A fall recorded since stays, whatever its minute: after the
        // wall clock was set back, a minute the tick judged comes round again.
        const qint64 own = minuteKey(started);
        for (auto it = m_sendFalls.begin(); it != m_sendFalls.end() && it->first < own;)
            it = it->second <= m_sendFallsJudged ? m_sendFalls.erase(it) : std::next(it);
    }
    // A shutdown that began while the tick ran unloads the window now.
    if (gExiting) {
        emit unloadRequested();
        return;
    }
    // Posted, so the ended tick's own frames have returned first.
    QTimer::singleShot(0, this, [this, tick] { startTick(tick); });
}

QDateTime MainController::tickDue(Tick tick) const {
    const Slot& s = slot(tick);
    return s.tick ? s.tick->due : QDateTime();
}

bool MainController::tickRunning() const {
    for (const Slot& s : m_slots)
        if (s.tick) return true;
    return false;
}

bool MainController::tickRunning(Tick tick) const {
    return slot(tick).tick != nullptr;
}

bool MainController::ticksIdle() const {
    for (const Slot& s : m_slots)
        if (s.tick || s.queued) return false;
    return true;
}

bool MainController::heartBeat(int run, const std::function<void(bool)>& ended) {
    const bool connected = m_env.isOnline && m_env.isOnline();
    if (!connected || gOffline) {
        heartBeatAnswered(kNoConnection);
        return false;
    }
    if (!m_env.service) {
        heartBeatAnswered(kSessionLost);
        return false;
    }
    m_env.service->heartBeat(gActiveID, this, [this, run, ended](qint32 code) {
        // A heartbeat let go by the quit has nothing more to say.
        const Slot& s = slot(Tick::Hb);
        if (!s.tick || run != s.run) return;
        ended(RunStep(QStringLiteral("frmMain"), tickProcedure(Tick::Hb), [&] { heartBeatAnswered(code); }));
    });
    return true;
}

void MainController::heartBeatAnswered(qint32 code) {
    PageHooks& hooks = *m_env.hooks;
    QString state = m_stateText;
    if (code == 0) {
        state = kStateOnline;
        hooks.SetSendViewEnabled(true);
        gOnline = true;
    } else if (code == kSessionLost || code == kNoConnection) {
        state = kStateLost;
        hooks.SetSendViewEnabled(false);
        gOnline = false;
    }
    setStateText(state);
}

void MainController::TmrKeyWordTimer() {
    // A time limit ends once.
    m_tmrKeyWord.stop();
    m_env.hooks->TmrKeyWordTimer();
}

void MainController::TmrReportcheckTimer() {
    m_tmrReportcheck.stop();
    m_env.hooks->TmrReportcheckTimer();
}

void SendTickHold::set(bool timerOn) {
    if (!m_main) return;
    if (!timerOn) {
        if (!m_held) m_main->holdTick(MainController::Tick::TSend, true);
        m_held = true;
        return;
    }
    release();
    // Switching on a running timer leaves its interval running.
    if (!m_main->tmrTSend().isActive()) m_main->tmrTSend().start();
}

void SendTickHold::release() {
    if (m_held && m_main) m_main->holdTick(MainController::Tick::TSend, false);
    m_held = false;
}

}  // namespace tavo
