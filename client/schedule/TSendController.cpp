#include "client/schedule/TSendController.h"

#include "client/schedule/TimeText.h"

#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QSet>

#include <algorithm>

#include <memory>

namespace tavo {

namespace {

const QString kPendingFound = QStringLiteral("系统检测到有待发的短信，将马上执行发送任务");
const QString kNotLoggedIn = QStringLiteral("当前用户没有登录，请登录以后再发送短信");
const QString kNetwork = QStringLiteral("网络出现未知错误，请稍后再试");
const QString kStockShort = QStringLiteral("待发列表中的发送任务因短信余量不足而不能发送");
const QString kExpired = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");
const QString kPendingDone = QStringLiteral("待发短信发送完毕");
const QString kPendingFailed = QStringLiteral("待发短信发送失败");

constexpr qint64 kExpiredMark = 9000;

QDateTime secondOf(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

}  // namespace

struct TSendController::Tick {
    explicit Tick(Recordset& r)
        : rs(r),
          fRevCode(r.fieldIndex(u"RevCode")),
          fContent(r.fieldIndex(u"Content")),
          fSendDate(r.fieldIndex(u"SendDate")),
          fState(r.fieldIndex(u"State")),
          fNum(r.fieldIndex(u"Num")),
          fId(r.fieldIndex(u"ID")) {}
    Recordset& rs;
    int fRevCode, fContent, fSendDate, fState, fNum, fId;
    QDateTime T;
    std::unique_ptr<HttpSync> ownFetcher;
    IUrlFetcher* fetcher = nullptr;
    std::unique_ptr<clsAccess> svc;
    RecordsetPtr cards;
    bool cardsRead = false;
    bool pendingRun = false;
    PendingOutcome outcome = PendingOutcome::None;
    TickReport report;

    qint64 state(RowId row) const { return rs.valueOf(row, fState).toLongLong(); }
    QDateTime sendDate(RowId row) const { return rs.valueOf(row, fSendDate).toDateTime(); }
    QString text(RowId row, int field) const { return rs.valueOf(row, field).toString(); }
    // The rows of these states, in read order.
    QList<RowId> rowsIn(std::initializer_list<qint64> states) const {
        QList<RowId> out;
        for (RowId row : rs.liveRows())
            if (std::find(states.begin(), states.end(), state(row)) != states.end()) out << row;
        return out;
    }
    void set(RowId row, int field, const QVariant& v) {
        if (rs.moveTo(row)) rs.setValue(field, v);
    }
};

TSendController::TSendController(Deps deps) : m_deps(std::move(deps)) {}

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

clsAccess& TSendController::service(Tick& t) {
    if (!t.svc) {
        if (!m_deps.fetcher) {
            t.ownFetcher = std::make_unique<HttpSync>();
            t.ownFetcher->setHoldUserInput(true);
        }
        t.fetcher = m_deps.fetcher ? m_deps.fetcher : t.ownFetcher.get();
        t.svc = std::make_unique<clsAccess>(t.fetcher);
    }
    return *t.svc;
}

bool TSendController::mayReceive(Tick& t, const QString& number) {
    if (!t.cardsRead) {
        t.cardsRead = true;
        t.cards = m_deps.store.GetRs(QStringLiteral("CardData"));
    }
    if (!t.cards || !t.cards->findFirst(Predicate::equal(QStringLiteral("CellPhone"), number))) return true;
    return t.cards->integer(u"State") == 0;
}

// True when the row is not to be sent by this tick: no number or no text (left as it is),
// or a number that may not receive (recorded as failed).
bool TSendController::passOver(Tick& t, RowId row) {
    const QString number = t.text(row, t.fRevCode).trimmed();
    if (number.isEmpty() || t.text(row, t.fContent).isEmpty()) return true;
    if (mayReceive(t, number)) return false;
    t.set(row, t.fState, 2);
    t.set(row, t.fSendDate, t.T);
    return true;
}

TSendController::TickReport TSendController::tmrTSend_Timer() {
    RecordsetPtr rsp = m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("0,3,4,5"));
    if (!rsp) return {};
    Recordset& rs = *rsp;
    rs.clearFilter();
    Tick t(rs);
    t.report.readRows = true;

    const bool connected = m_deps.isOnline ? m_deps.isOnline() : false;
    if (connected && !gOffline) {
        t.T = secondOf(m_deps.clock.now());
        sendDueTimedRows(t);
        runPending(t);
    }
    markExpired(t);

    rs.clearFilter();
    t.report.saved = m_deps.store.DatSave(QStringLiteral("SendSm"), rsp);
    // What the service took and the store refused would go out again with the next tick.
    if (!t.report.saved && t.report.requests > 0)
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("tmrTSend_Timer"), m_deps.store.lastError());
    // The frame unloads the window when the tick ends during the shutdown.
    if (gExiting) return t.report;

    if (t.pendingRun) {
        if (m_deps.clearPendingList) m_deps.clearPendingList();
        if (t.outcome == PendingOutcome::Sent) m_deps.prompter.warn(kPendingDone);
        if (t.outcome == PendingOutcome::StockShort) m_deps.prompter.warn(kPendingFailed);
        if (m_deps.popBusyCursor) m_deps.popBusyCursor();
    }
    if (m_deps.windowEnabled && m_deps.setWindowEnabled && !m_deps.windowEnabled()) m_deps.setWindowEnabled(true);
    return t.report;
}

void TSendController::sendDueTimedRows(Tick& t) {
    const QDateTime minute = ToMinute(t.T);
    const QDateTime from = m_sendFrom.isValid() && m_sendFrom < minute ? m_sendFrom : minute;
    m_sendFrom = minute.addSecs(60);
    for (RowId row : t.rowsIn({3, 5})) {
        // An expired row is never sent afterwards, whatever the clock says now.
        if (t.state(row) == 3 && t.rs.valueOf(row, t.fNum).toLongLong() == kExpiredMark) continue;
        const QDateTime due = t.sendDate(row);
        if (!due.isValid()) continue;
        const QDateTime dueMinute = ToMinute(due);
        if (dueMinute < from || dueMinute > minute) continue;
        if (passOver(t, row)) continue;
        const qint32 code =
            service(t).SendSMS(*t.fetcher, gActiveID, t.text(row, t.fRevCode).trimmed(), t.text(row, t.fContent));
        ++t.report.requests;
        if (const int s = StateAfter(code)) t.set(row, t.fState, s);
        if (m_deps.yield) m_deps.yield();
    }
}

void TSendController::runPending(Tick& t) {
    QList<RowId> rows;
    for (RowId row : t.rowsIn({0}))
        if (!passOver(t, row)) rows << row;
    if (rows.isEmpty()) return;

    t.pendingRun = true;
    m_deps.prompter.warn(kPendingFound);
    // The user may have cancelled rows while the box was open: only rows still pending in
    // the store go out.
    if (RecordsetPtr now = m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("0"))) {
        QSet<qint64> still;
        const int fId = now->fieldIndex(u"ID");
        for (RowId r : now->liveRows()) still.insert(now->valueOf(r, fId).toLongLong());
        QList<RowId> kept;
        for (RowId row : rows)
            if (still.contains(t.rs.valueOf(row, t.fId).toLongLong())) kept << row;
        rows = kept;
    }
    if (m_deps.setWindowEnabled) m_deps.setWindowEnabled(false);
    if (m_deps.pushBusyCursor) m_deps.pushBusyCursor();

    clsAccess& svc = service(t);
    const qint32 code = svc.GetSMSStock(*t.fetcher, gActiveID);
    if (code != clsAccess::kOk) {
        if (code == clsAccess::kNotLoggedIn) m_deps.prompter.warn(kNotLoggedIn);
        if (code == clsAccess::kFailed) m_deps.prompter.warn(kNetwork);
        return;
    }
    if (rows.size() > svc.Stock) {
        t.outcome = PendingOutcome::StockShort;
        m_deps.prompter.warn(kStockShort);
        for (RowId row : rows) {
            t.set(row, t.fState, 2);
            t.set(row, t.fSendDate, t.T);
        }
        return;
    }
    t.outcome = PendingOutcome::Sent;
    for (RowId row : rows) {
        const qint32 sent =
            svc.SendSMS(*t.fetcher, gActiveID, t.text(row, t.fRevCode).trimmed(), t.text(row, t.fContent));
        ++t.report.requests;
        if (const int s = StateAfter(sent)) {
            t.set(row, t.fState, s);
            t.set(row, t.fSendDate, t.T);
        }
        if (m_deps.yield) m_deps.yield();
    }
}

void TSendController::markExpired(Tick& t) {
    // Kept-locally rows whose time has passed unsent: one box for the group, then the mark.
    QDateTime now = m_deps.clock.now();
    QList<RowId> expired;
    for (RowId row : t.rowsIn({3})) {
        const QDateTime due = t.sendDate(row);
        const QVariant num = t.rs.valueOf(row, t.fNum);
        if (due.isValid() && due < now && (num.isNull() || num.toLongLong() != kExpiredMark)) expired << row;
    }
    if (!expired.isEmpty()) {
        m_deps.prompter.warn(kExpired);
        for (RowId row : expired) {
            t.set(row, t.fNum, kExpiredMark);
            ++t.report.expired;
            if (m_deps.yield) m_deps.yield();
        }
    }
    // Refused rows whose time has passed have failed.
    now = m_deps.clock.now();
    for (RowId row : t.rowsIn({5})) {
        const QDateTime due = t.sendDate(row);
        if (due.isValid() && due < now) t.set(row, t.fState, 2);
    }
    // Rows the service accepted count as sent from the minute after their own.
    const QDateTime minute = ToMinute(m_deps.clock.now());
    for (RowId row : t.rowsIn({4})) {
        const QDateTime due = t.sendDate(row);
        if (due.isValid() && due < minute) {
            t.set(row, t.fState, 1);
            if (m_deps.yield) m_deps.yield();
        }
    }
}

}  // namespace tavo
