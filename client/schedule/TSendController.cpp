#include "client/schedule/TSendController.h"

#include "client/schedule/KeptRows.h"
#include "client/schedule/TimeText.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QScopeGuard>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <utility>

#include <optional>

namespace tavo {

namespace {

const QString kPendingFound = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
const QString kNotLoggedIn = QStringLiteral("当前用户没有登录，请登录以后再发送短信");
const QString kNetwork = QStringLiteral("网络出现未知错误，请稍后再试");
const QString kStockShort = QStringLiteral("待发列表中的发送任务因短信余量不足而不能发送");
const QString kExpired = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");
const QString kPendingDone = QStringLiteral("待发短信发送完毕");
const QString kPendingFailed = QStringLiteral("待发短信发送失败");
// A row kept back for its text, named in the tick's box: "待发短信（发往13800000001）：" and the
// refusal; past kKeptBackNamed rows, how many more.
const QString kKeptBackPending = QStringLiteral("待发短信（发往%1）：");
const QString kKeptBackTimed = QStringLiteral("定时短信（发往%1，定于%2）：");
const QString kKeptBackMore = QStringLiteral("另有%1条短信也因无法发送的字符没有发送");
// The quit could not write what the service took into the store (another program holds it).
const QString kKeptAtQuit = QStringLiteral(
    "本地数据库正被其他程序占用，以下短信已由服务器接收，但发送结果未能写入数据库。"
    "结果已暂存在数据库旁的文件中，下次启动时将先写入数据库，这些短信不会再次发送：");
const QString kLostAtQuit = QStringLiteral(
    "本地数据库正被其他程序占用，以下短信已由服务器接收，但发送结果未能写入数据库，也未能暂存，"
    "下次启动时可能再次发送：");
const QString kTakenPending = QStringLiteral("待发短信（发往%1）");
const QString kTakenTimed = QStringLiteral("定时短信（发往%1，定于%2）");
const QString kTakenMore = QStringLiteral("另有%1条短信");
constexpr qsizetype kKeptBackNamed = 5;

constexpr qint64 kExpiredMark = 9000;
// Where the tick's failures are written in the error log.
const QString kLogObject = QStringLiteral("frmMain");
const QString kLogProcedure = QStringLiteral("tmrTSend_Timer");
const QString kTickStates = QStringLiteral("0,3,4,5");

QDateTime secondOf(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// A send row as the tick read it: what it must still hold for the tick to act on it.
struct Row {
    QString revCode;
    QString content;
    QDateTime sendDate;
    qint64 state = 0;
    std::optional<qint64> num;

    bool operator==(const Row&) const = default;
    bool expired() const { return state == 3 && num == kExpiredMark; }
};

struct Rows {
    QHash<qint64, Row> byId;
    QList<qint64> order;  // read order
};

// The fields a tick reads of a send row.
struct Fields {
    explicit Fields(const Recordset& rs)
        : id(rs.fieldIndex(u"ID")),
          revCode(rs.fieldIndex(u"RevCode")),
          content(rs.fieldIndex(u"Content")),
          sendDate(rs.fieldIndex(u"SendDate")),
          state(rs.fieldIndex(u"State")),
          num(rs.fieldIndex(u"Num")) {}
    int id, revCode, content, sendDate, state, num;

    Row row(const Recordset& rs, RowId r) const {
        Row out;
        out.revCode = rs.valueOf(r, revCode).toString();
        out.content = rs.valueOf(r, content).toString();
        out.sendDate = rs.valueOf(r, sendDate).toDateTime();
        out.state = rs.valueOf(r, state).toLongLong();
        const QVariant n = rs.valueOf(r, num);
        if (!n.isNull()) out.num = n.toLongLong();
        return out;
    }
};

RecordsetPtr readTickRows(DataSets& store) {
    RecordsetPtr rs = store.GetRs(QStringLiteral("SendSm"), kTickStates);
    if (rs) rs->clearFilter();
    return rs;
}

std::optional<Rows> readRows(DataSets& store) {
    const RecordsetPtr rs = readTickRows(store);
    if (!rs) return std::nullopt;
    const Fields f(*rs);
    Rows out;
    for (RowId r : rs->liveRows()) {
        const qint64 id = rs->valueOf(r, f.id).toLongLong();
        out.byId.insert(id, f.row(*rs, r));
        out.order << id;
    }
    return out;
}

// What the tick writes to a row.
struct Change {
    std::optional<qint64> state;
    std::optional<QDateTime> sendDate;
    std::optional<qint64> num;
};

// Writes the changes (changeOf: a row's change, null for none) in one save, each only to a row
// that still holds what was read of it (readOf); skipped counts the rows changed meanwhile.
// Returns whether the store took the save.
template <typename ChangeOf, typename ReadOf>
bool writeChanges(DataSets& store, const ChangeOf& changeOf, const ReadOf& readOf, int& skipped) {
    RecordsetPtr rs = readTickRows(store);
    if (!rs) return false;
    const Fields f(*rs);
    for (RowId row : rs->liveRows()) {
        const qint64 id = rs->valueOf(row, f.id).toLongLong();
        const Change* c = changeOf(id);
        if (!c) continue;
        if (f.row(*rs, row) != readOf(id)) {
            ++skipped;
            continue;
        }
        if (!rs->moveTo(row)) continue;
        if (c->state) rs->setValue(f.state, *c->state);
        if (c->sendDate) rs->setValue(f.sendDate, *c->sendDate);
        if (c->num) rs->setValue(f.num, *c->num);
    }
    return store.DatSave(QStringLiteral("SendSm"), rs);
}

KeptRow keptOf(qint64 id, const Row& read, const Change& change) {
    return KeptRow{id,       read.revCode, read.content,    read.sendDate, read.state,
                   read.num, change.state, change.sendDate, change.num};
}

Row readOf(const KeptRow& kept) {
    return Row{kept.revCode, kept.content, kept.sendDate, kept.state, kept.num};
}

Change changeOf(const KeptRow& kept) {
    return Change{kept.newState, kept.newSendDate, kept.newNum};
}

}  // namespace

struct TSendController::Carried {
    // A row the service took and no save has written: the row as its tick read it, and what
    // the service's answer makes of it.
    struct Taken {
        Row read;
        Change change;
    };
    QHash<qint64, Taken> taken;
    // The rows kept back for their text whose box was shown, with the text it named.
    QHash<qint64, QString> told;
};

struct TSendController::Run {
    explicit Run(std::function<void()> stop) : work(nullptr, WorkScope::Store::Free, std::move(stop)) {}

    QDateTime T;  // the tick's time, taken before its boxes and sends
    Ended ended;
    TickReport report;

    Rows read;      // as the tick read the rows
    Rows now;       // as the store holds them now
    quint64 stamp;  // the store's change count when `now` was read
    QHash<qint64, Change> changes;

    QList<qint64> timed, pending;
    // The State of the card of each number the tick may send that a card holds, read once.
    QHash<QString, qint64> cards;
    QSet<qint64> tried;  // timed rows that went to the service
    // Rows kept back for their text that this tick's box names, with the refusal for each.
    QList<QPair<qint64, QString>> keptBack;
    bool online = false;
    int next = 0;
    bool pendingRun = false;
    bool busyCursor = false;
    // A step threw: the tick asks nothing more and ends with its save.
    bool failed = false;
    enum class Outcome { None, Sent, StockShort } outcome = Outcome::None;
    qint32 stockCode = 0;
    // A box waits for its answer: the step it goes on with, and the box's number (an answer
    // to a box the quit has passed over is not heard).
    void (TSendController::*afterBox)() = nullptr;
    int box = 0;

    std::unique_ptr<HttpSync> ownFetcher;
    IUrlFetcher* fetcher = nullptr;
    std::unique_ptr<clsAccess> svc;
    // Registers the tick with the quit: a quit waits for its save.
    WorkScope work;

    const Row& row(qint64 id) const { return read.byId.find(id).value(); }
    qint64 state(qint64 id) const {
        const auto c = changes.constFind(id);
        return c != changes.cend() && c->state ? *c->state : row(id).state;
    }
    // Whether the store still holds the row as the tick read it.
    bool unchanged(qint64 id) const {
        const auto it = now.byId.constFind(id);
        return it != now.byId.cend() && *it == row(id);
    }
    // Whether the row's time has passed without a tick that could send it: its minute is
    // over and the timer never fell in it while online; offline, its time has passed.
    template <typename FellIn>
    bool missed(const Row& r, const FellIn& fellIn) const {
        if (fellIn(r.sendDate)) return false;
        return online ? ToMinute(r.sendDate) < ToMinute(T) : r.sendDate < T;
    }
};

TSendController::TSendController(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_carried(std::make_unique<Carried>()) {}

TSendController::~TSendController() = default;

int TSendController::StateAfter(qint32 code) {
    switch (code) {
        case 0:
            return 1;
        case 2002:
        case 2003:
        case 9001:
        case 9005:
        case 9006:
        case 9099:
            return 2;
        default:
            return 0;
    }
}

bool TSendController::storeHeld() const {
    return m_deps.storeHeld ? m_deps.storeHeld() : LocalStoreHeld();
}

bool TSendController::stopping() const {
    return gExiting || m_run->work.stopRequested() || m_run->failed;
}

void TSendController::step(const std::function<void()>& work) {
    // A reply to a run that has ended (it failed while its request was out) is not heard.
    if (!m_run) return;
    if (RunStep(kLogObject, kLogProcedure, work) || !m_run) return;
    // The step's failure is in the error log. What the service took is saved, so it does not
    // go out again; the tick ends without a closing box, and the timer's next fall runs.
    if (!m_run->failed) {
        m_run->failed = true;
        if (RunStep(kLogObject, kLogProcedure, [this] { save(); }) || !m_run) return;
    }
    finish();
}

void TSendController::whenStoreFree(void (TSendController::*next)()) {
    if (!storeHeld()) {
        (this->*next)();
        return;
    }
    WhenStoreFree(
        this, [this, next] { step([this, next] { (this->*next)(); }); }, [this] { return storeHeld(); });
}

bool TSendController::fellIn(const QDateTime& minute) const {
    if (m_deps.fellIn) return m_deps.fellIn(minute);
    return m_ownFalls.contains(ToMinute(minute).toSecsSinceEpoch() / 60);
}

void TSendController::box(const QString& text, void (TSendController::*next)()) {
    // A quit under way: nobody is to be asked, the tick only saves.
    if (stopping()) return (this->*next)();
    Run& r = *m_run;
    r.afterBox = next;
    const int number = ++r.box;
    m_deps.prompter.openWarn(text, this, [this, number] {
        if (!m_run || m_run->box != number || !m_run->afterBox) return;
        const auto next = std::exchange(m_run->afterBox, nullptr);
        step([this, next] { (this->*next)(); });
    });
}

bool TSendController::tmrTSend_Timer(const QDateTime& due, Ended ended) {
    if (m_run) return false;
    // What the last run kept beside the store goes in before anything is sent.
    takeKeptRows();
    const bool connected = (m_deps.isOnline ? m_deps.isOnline() : false) && !gOffline;
    if (!m_deps.fellIn && connected)
        m_ownFalls.insert(ToMinute(due.isValid() ? due : m_deps.clock.now()).toSecsSinceEpoch() / 60);
    std::optional<Rows> rows = readRows(m_deps.store);
    if (!rows) {
        if (ended) ended({});
        return true;
    }
    // A quit that asks the tick to stop while a box waits goes on at once, answered or not.
    m_run = std::make_unique<Run>([this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_run || !m_run->afterBox) return;
            ++m_run->box;
            const auto next = std::exchange(m_run->afterBox, nullptr);
            step([this, next] { (this->*next)(); });
        });
    });
    Run& r = *m_run;
    r.T = secondOf(m_deps.clock.now());
    r.ended = std::move(ended);
    r.report.readRows = true;
    r.read = std::move(*rows);
    r.stamp = m_deps.store.changeCount();
    r.online = connected;
    step([this] { start(); });
    return true;
}

void TSendController::start() {
    Run& r = *m_run;
    r.now = r.read;
    // What the service took in an earlier tick that no save wrote is this tick's to write; the
    // row is not sent again. A row changed since (deleted, edited, restored otherwise) is no
    // longer the one the service took.
    Carried& c = *m_carried;
    for (auto it = c.taken.begin(); it != c.taken.end();) {
        const auto row = r.read.byId.constFind(it.key());
        if (row == r.read.byId.cend() || *row != it->read) {
            it = c.taken.erase(it);
            continue;
        }
        r.changes[it.key()] = it->change;
        ++it;
    }
    // A row named as kept back is named again only once its text has changed.
    for (auto it = c.told.begin(); it != c.told.end();) {
        const auto row = r.read.byId.constFind(it.key());
        if (row == r.read.byId.cend() || row->content != it.value())
            it = c.told.erase(it);
        else
            ++it;
    }
    const bool connected = r.online;
    if (!connected) return markExpired();
    if (!m_deps.fetcher) r.ownFetcher = std::make_unique<HttpSync>();
    r.fetcher = m_deps.fetcher ? m_deps.fetcher : r.ownFetcher.get();
    r.svc = std::make_unique<clsAccess>(r.fetcher);

    // Every minute up to this one that the timer fell in: the tick's own, and those the
    // program's own waits held the ticks past.
    const QDateTime last = ToMinute(r.T);
    for (qint64 id : r.read.order) {
        const Row& row = r.row(id);
        const qint64 state = r.state(id);
        if ((state != 3 && state != 5) || row.expired() || !row.sendDate.isValid()) continue;
        const QDateTime minute = ToMinute(row.sendDate);
        if (minute <= last && fellIn(minute)) r.timed << id;
    }
    // The cards of the numbers the tick may send (its timed rows, the pending ones), each
    // looked up by one statement prepared for them all.
    QStringList numbers;
    for (qint64 id : r.timed) numbers << r.row(id).revCode.trimmed();
    for (qint64 id : r.read.order)
        if (r.state(id) == 0) numbers << r.row(id).revCode.trimmed();
    r.cards = m_deps.store.CardStatesOf(numbers);
    sendNextTimed();
}

// The rows the store holds now, read again only when something was written since.
static void refresh(DataSets& store, Rows& now, quint64& stamp) {
    const quint64 current = store.changeCount();
    if (current == stamp && current != 0) return;
    if (std::optional<Rows> rows = readRows(store)) now = std::move(*rows);
    stamp = current;
}

namespace {

// True when the row is not to be sent: no number or no text (left as it is), or a number
// that may not receive (recorded as failed with the tick's time).
bool passOver(const QHash<QString, qint64>& cards, const QString& number, const QString& content, Change& change,
              const QDateTime& T) {
    if (number.isEmpty() || content.isEmpty()) return true;
    const auto card = cards.constFind(number);
    if (card == cards.cend() || *card == 0) return false;
    change.state = 2;
    change.sendDate = T;
    return true;
}

}  // namespace

std::optional<qint64> TSendController::nextUnchanged(const QList<qint64>& ids) {
    Run& r = *m_run;
    while (r.next < ids.size()) {
        const qint64 id = ids[r.next++];
        refresh(m_deps.store, r.now, r.stamp);
        if (r.unchanged(id)) return id;
        ++r.report.skipped;
    }
    return std::nullopt;
}

void TSendController::sendNextTimed() {
    Run& r = *m_run;
    while (!stopping()) {
        const std::optional<qint64> id = nextUnchanged(r.timed);
        if (!id) return startPending();
        const Row& row = r.row(*id);
        const QString number = row.revCode.trimmed();
        // Tried in its minute either way: a row that cannot go expires like one that failed.
        r.tried.insert(*id);
        if (passOver(r.cards, number, row.content, r.changes[*id], r.T) || keptBack(*id)) continue;
        ++r.report.requests;
        r.svc->SendSMS(*r.fetcher, gActiveID, number, row.content, this, [this, id = *id](qint32 code) {
            step([&] {
                if (const int s = StateAfter(code)) took(id, s, std::nullopt);
                whenStoreFree(&TSendController::sendNextTimed);
            });
        });
        return;
    }
    save();
}

bool TSendController::keptBack(qint64 id) {
    Run& r = *m_run;
    const Row& row = r.row(id);
    const QString refusal = UnsendableText(row.content);
    if (refusal.isEmpty()) return false;
    const auto told = m_carried->told.constFind(id);
    if (told == m_carried->told.cend() || *told != row.content) r.keptBack.append({id, refusal});
    return true;
}

void TSendController::took(qint64 id, qint64 state, const std::optional<QDateTime>& sendDate) {
    Run& r = *m_run;
    Change& change = r.changes[id];
    change.state = state;
    if (sendDate) change.sendDate = *sendDate;
    m_carried->taken.insert(id, Carried::Taken{r.row(id), change});
}

void TSendController::startPending() {
    Run& r = *m_run;
    for (qint64 id : r.read.order) {
        if (r.state(id) != 0) continue;
        const Row& row = r.row(id);
        if (!passOver(r.cards, row.revCode.trimmed(), row.content, r.changes[id], r.T) && !keptBack(id))
            r.pending << id;
    }
    if (r.keptBack.isEmpty() || stopping()) return afterKeptBack();

    // One box names the rows kept back this tick, each once.
    QStringList lines;
    for (const auto& [id, refusal] : std::as_const(r.keptBack)) {
        const Row& row = r.row(id);
        m_carried->told.insert(id, row.content);
        if (lines.size() == kKeptBackNamed) continue;
        const QString number = row.revCode.trimmed();
        lines << (row.state == 0
                      ? kKeptBackPending.arg(number)
                      : kKeptBackTimed.arg(number, row.sendDate.toString(QStringLiteral("yyyy-MM-dd HH:mm")))) +
                     refusal;
    }
    if (r.keptBack.size() > kKeptBackNamed) lines << kKeptBackMore.arg(r.keptBack.size() - kKeptBackNamed);
    box(lines.join(QLatin1Char('\n')), &TSendController::afterKeptBack);
}

void TSendController::afterKeptBack() {
    Run& r = *m_run;
    if (r.pending.isEmpty()) return markExpired();

    r.pendingRun = true;
    box(kPendingFound, &TSendController::afterAnnouncement);
}

void TSendController::afterAnnouncement() {
    Run& r = *m_run;
    if (stopping()) return save();
    if (m_deps.pushBusyCursor) m_deps.pushBusyCursor();
    r.busyCursor = true;
    r.svc->GetSMSStock(*r.fetcher, gActiveID, this, [this](qint32 code) {
        step([&] {
            m_run->stockCode = code;
            whenStoreFree(&TSendController::sendNextPending);
        });
    });
}

void TSendController::sendNextPending() {
    Run& r = *m_run;
    if (r.outcome == Run::Outcome::None) {
        // The stock has just come: the rows the user cancelled or changed meanwhile (the box
        // was open) are no longer the tick's.
        refresh(m_deps.store, r.now, r.stamp);
        QList<qint64> kept;
        for (qint64 id : r.pending)
            if (r.unchanged(id)) kept << id;
        r.report.skipped += int(r.pending.size() - kept.size());
        r.pending = kept;
        if (r.stockCode != clsAccess::kOk) {
            if (!stopping()) {
                if (r.stockCode == clsAccess::kNotLoggedIn) return box(kNotLoggedIn, &TSendController::markExpired);
                if (r.stockCode == clsAccess::kFailed) return box(kNetwork, &TSendController::markExpired);
            }
            return markExpired();
        }
        if (r.pending.size() > r.svc->Stock) {
            r.outcome = Run::Outcome::StockShort;
            if (!stopping()) return box(kStockShort, &TSendController::afterStockShort);
            return afterStockShort();
        }
        r.outcome = Run::Outcome::Sent;
        r.next = 0;
    }
    if (stopping()) return save();
    const std::optional<qint64> id = nextUnchanged(r.pending);
    if (!id) return markExpired();
    const Row& row = r.row(*id);
    ++r.report.requests;
    r.svc->SendSMS(*r.fetcher, gActiveID, row.revCode.trimmed(), row.content, this, [this, id = *id](qint32 code) {
        step([&] {
            if (const int s = StateAfter(code)) took(id, s, m_run->T);
            whenStoreFree(&TSendController::sendNextPending);
        });
    });
}

void TSendController::afterStockShort() {
    Run& r = *m_run;
    for (qint64 id : r.pending) {
        r.changes[id].state = 2;
        r.changes[id].sendDate = r.T;
    }
    markExpired();
}

void TSendController::markExpired() {
    Run& r = *m_run;
    if (stopping()) return save();
    refresh(m_deps.store, r.now, r.stamp);
    // Judged by the tick's own time, taken before its boxes and requests: its waits never
    // expire a row. A row expires when its send in its minute took no effect, or when its
    // minute is over and the timer never fell in it.
    const auto falls = [this](const QDateTime& t) { return fellIn(t); };
    QList<qint64> expired;
    for (qint64 id : r.read.order) {
        const Row& row = r.row(id);
        if (r.state(id) != 3 || row.expired() || !row.sendDate.isValid() || !r.unchanged(id)) continue;
        if (r.tried.contains(id) || r.missed(row, falls)) expired << id;
    }
    if (!expired.isEmpty()) {
        for (qint64 id : expired) {
            r.changes[id].num = kExpiredMark;
            ++r.report.expired;
        }
        return box(kExpired, &TSendController::afterExpiredBox);
    }
    afterExpiredBox();
}

void TSendController::afterExpiredBox() {
    Run& r = *m_run;
    // Refused rows whose time has passed (or whose send in their minute took no effect) have
    // failed; rows the service accepted count as sent from the minute after their own.
    const QDateTime minute = ToMinute(r.T);
    const auto falls = [this](const QDateTime& t) { return fellIn(t); };
    for (qint64 id : r.read.order) {
        const Row& row = r.row(id);
        if (!row.sendDate.isValid()) continue;
        const qint64 state = r.state(id);
        if (state == 5 && (r.tried.contains(id) || r.missed(row, falls))) r.changes[id].state = 2;
        if (state == 4 && row.sendDate < minute) r.changes[id].state = 1;
    }
    whenStoreFree(&TSendController::save);
}

void TSendController::save() {
    Run& r = *m_run;
    if (storeHeld()) return whenStoreFree(&TSendController::save);
    // Only rows that still hold what the tick read take its changes.
    r.report.saved = writeChanges(
        m_deps.store,
        [&r](qint64 id) {
            const auto c = r.changes.constFind(id);
            return c == r.changes.cend() ? nullptr : &*c;
        },
        [&r](qint64 id) -> const Row& { return r.row(id); }, r.report.skipped);
    // Written, or no longer the rows the service took (changed meanwhile): nothing is carried.
    if (r.report.saved) {
        m_carried->taken.clear();
        dropKeptFileWhenWritten();
    }
    // What the service took and the store refused waits for the next tick's save.
    if (!r.report.saved && (r.report.requests > 0 || !m_carried->taken.isEmpty()))
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("tmrTSend_Timer"), m_deps.store.lastError());
    finish();
}

void TSendController::finish() {
    std::unique_ptr<Run> run = std::move(m_run);
    Run& r = *run;
    const TickReport report = r.report;
    const Ended ended = std::move(r.ended);
    // The window's part fails alone: the tick ends whatever it throws.
    RunStep(kLogObject, kLogProcedure, [&] {
        // The frame unloads the window when the tick ends during the shutdown.
        QString closing;
        if (!gExiting) {
            if (r.pendingRun) {
                if (m_deps.clearPendingList) m_deps.clearPendingList();
                if (!r.work.stopRequested() && !r.failed) {
                    if (r.outcome == Run::Outcome::Sent) closing = kPendingDone;
                    if (r.outcome == Run::Outcome::StockShort) closing = kPendingFailed;
                }
            }
            if (r.busyCursor && m_deps.popBusyCursor) m_deps.popBusyCursor();
        }
        run.reset();
        // The closing box only tells: the tick has ended by the time it is answered.
        if (!closing.isEmpty()) m_deps.prompter.openWarn(closing, this, {});
    });
    keepCarriedForQuit();
    if (ended) ended(report);
}

void TSendController::keepCarriedForQuit() {
    // Written, or the quit's own try has just failed (logged by the save): the quit waits no
    // longer.
    if (m_carried->taken.isEmpty() || gExiting || WorkScope::quitting()) {
        m_quitHold.reset();
        return;
    }
    if (m_quitHold) return;
    // Until the next tick's save writes what the service took, the quit waits for it to be
    // written, or the next start would send those rows again.
    m_quitHold = std::make_unique<WorkScope>(nullptr, WorkScope::Store::Free, [this] {
        QTimer::singleShot(0, this, [this] { RunStep(kLogObject, kLogProcedure, [this] { writeCarriedAtQuit(); }); });
    });
}

void TSendController::writeCarriedAtQuit() {
    // A tick under way writes them in its own save, and its end lets the quit go on.
    if (!m_quitHold || m_run) return;
    // The wait for a free store keeps the quit waiting in its turn; whatever happens here, the
    // quit is not held up for ever.
    const auto release = qScopeGuard([this] { m_quitHold.reset(); });
    WhenStoreFree(
        this,
        [this] {
            if (m_run || m_carried->taken.isEmpty()) return;
            if (!writeCarried()) keepCarriedInFile();
        },
        [this] { return storeHeld(); });
}

bool TSendController::writeCarried() {
    const QHash<qint64, Carried::Taken>& taken = m_carried->taken;
    int skipped = 0;
    const bool saved = writeChanges(
        m_deps.store,
        [&taken](qint64 id) {
            const auto t = taken.constFind(id);
            return t == taken.cend() ? nullptr : &t->change;
        },
        [&taken](qint64 id) -> const Row& { return taken.constFind(id)->read; }, skipped);
    if (!saved) {
        logHandlerError(kLogObject, kLogProcedure, m_deps.store.lastError());
        return false;
    }
    m_carried->taken.clear();
    dropKeptFileWhenWritten();
    return true;
}

void TSendController::keepCarriedInFile() {
    // The rows in the order of their ids, so the box and the file read as the list does.
    QList<qint64> ids = m_carried->taken.keys();
    std::sort(ids.begin(), ids.end());
    QList<KeptRow> rows;
    for (qint64 id : ids) {
        const Carried::Taken& t = m_carried->taken[id];
        rows << keptOf(id, t.read, t.change);
    }
    const bool kept = !m_deps.keptFile.isEmpty() && WriteKeptRows(m_deps.keptFile, rows);
    if (!kept) logHandlerError(kLogObject, kLogProcedure, QStringLiteral("kept rows not written: ") + m_deps.keptFile);
    // The user is told which rows, whatever the store and the file did: the quit waits for the
    // box to be closed.
    QStringList lines{kept ? kKeptAtQuit : kLostAtQuit};
    for (const KeptRow& row : std::as_const(rows)) {
        if (lines.size() > kKeptBackNamed) {
            lines << kTakenMore.arg(rows.size() - kKeptBackNamed);
            break;
        }
        const QString number = row.revCode.trimmed();
        lines << (row.state == 0 ? kTakenPending.arg(number)
                                 : kTakenTimed.arg(number, row.sendDate.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }
    m_toldHold = std::make_unique<WorkScope>(nullptr);
    m_deps.prompter.openMessage(lines.join(QLatin1Char('\n')), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, this,
                                [this](MsgAnswer) { m_toldHold.reset(); });
}

void TSendController::takeKeptRows() {
    if (m_keptTaken) return;
    m_keptTaken = true;
    if (m_deps.keptFile.isEmpty()) return;
    const std::optional<QList<KeptRow>> kept = ReadKeptRows(m_deps.keptFile);
    if (!kept) {
        // Left where it is, for whoever can read it: a file half ours must not be written in.
        logHandlerError(kLogObject, kLogProcedure, QStringLiteral("kept rows not written: ") + m_deps.keptFile);
        return;
    }
    if (kept->isEmpty()) return dropKeptFileWhenWritten();
    for (const KeptRow& row : *kept)
        if (!m_carried->taken.contains(row.id)) m_carried->taken.insert(row.id, {readOf(row), changeOf(row)});
    // Written now when the store takes them; else the first tick writes them in its save and
    // sends none of them, and a quit before it keeps them again.
    if (!storeHeld() && writeCarried()) return;
    keepCarriedForQuit();
}

void TSendController::dropKeptFileWhenWritten() {
    if (m_deps.keptFile.isEmpty() || !m_carried->taken.isEmpty() || !QFile::exists(m_deps.keptFile)) return;
    if (!QFile::remove(m_deps.keptFile))
        logHandlerError(kLogObject, kLogProcedure, QStringLiteral("kept rows not written: ") + m_deps.keptFile);
}

}  // namespace tavo
