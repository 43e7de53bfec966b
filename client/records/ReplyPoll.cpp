/*
 * Runs one poll as a chain of steps that each continue from the event loop. Online, poll asks for
 * the newest reply; replyAnswered checks its time and waits until the store is free; storeReply
 * compares it with the newest stored reply and may save it; then askNotice fetches the public
 * notice and noticeAnswered shows it. Offline, the poll goes straight to the notice. Each step is
 * checked against the serial of the Run in m_run, so answers that arrive after the poll ended are
 * dropped. finish destroys the Run before it calls the ended callback.
 */
#include "client/records/ReplyPoll.h"

#include "client/common/ErrLog.h"
#include "client/common/ServiceSql.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QTimer>

namespace tavo {

// The formats are tried in order and the first valid parse wins. Text that matches none of them
// and is not ISO gives an invalid QDateTime.
QDateTime ParseReplyTime(const QString& text) {
    const QString t = text.trimmed();
    for (const QString& f :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy/M/d H:mm:ss"),
          QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy/M/d H:mm")}) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid()) return d;
    }
    return QDateTime::fromString(t, Qt::ISODate);
}

std::optional<QString> ReplyPoll::newestReplySql() {
    return ServiceSql(QStringLiteral("Select Top 1 rmCode,rmCt,rmTime From tblRM where rmExNum In (Select SendID from "
                                     "tblSendState where usID=? And Account=?) Order by ID Desc"),
                      {SqlArg::digits(gUsID), SqlArg::text(gAccount)});
}

struct ReplyPoll::Run {
    Run(ReplyPoll& poll, quint64 serial, Ended ended)
        : serial(serial),
          ended(std::move(ended)),
          context(new QObject(&poll)),
          // A quit ends the poll from the event loop, without waiting for an answer.
          work(nullptr, WorkScope::Store::Free, [&poll, serial] {
              // Posted rather than run at once, with the serial checked, so a quit meant for an
              // earlier poll does not end a later one.
              QTimer::singleShot(0, &poll, [&poll, serial] {
                  if (poll.m_run && poll.m_run->serial == serial) poll.finish(false);
              });
          }) {}
    // Deleting the context drops the query answers and store waits still tied to it.
    ~Run() { context->deleteLater(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    quint64 serial;
    Ended ended;
    // The queries answer to it: once the run has ended none answers.
    QObject* context;
    // Registers the poll with the quit.
    WorkScope work;
    RecordsetPtr reply;
    QDateTime replyTime;
};

ReplyPoll::ReplyPoll(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

ReplyPoll::~ReplyPoll() = default;

bool ReplyPoll::stopping() const {
    return gExiting || m_run->work.stopRequested();
}

bool ReplyPoll::poll(Ended ended) {
    if (m_run) return false;
    // m_run is set before stopping() is called, because stopping() reads m_run.
    m_run = std::make_unique<Run>(*this, ++m_runs, std::move(ended));
    if (stopping()) {
        finish(false);
        return true;
    }
    // A missing isOnline hook counts as online.
    if ((!m_deps.isOnline || m_deps.isOnline()) && !gOffline) {
        const std::optional<QString> sql = newestReplySql();
        if (!sql) {
            finish(false);
            return true;
        }
        ask(*sql, m_deps.replyWaitMs, &ReplyPoll::replyAnswered);
        return true;
    }
    askNotice();
    return true;
}

void ReplyPoll::step(quint64 serial, const std::function<void()>& work) {
    if (!m_run || m_run->serial != serial) return;
    // From the event loop: what the step throws is written to the error log and ends the
    // poll, whose next tick polls again.
    if (!RunStep(QStringLiteral("frmMain"), QStringLiteral("tmrRev_Timer"), work) && m_run && m_run->serial == serial)
        finish(false);
}

// The callback holds the serial, not the Run, so an answer for an ended poll finds no match in
// step and is dropped.
void ReplyPoll::ask(const QString& sql, int timeoutMs, Step next) {
    const quint64 serial = m_run->serial;
    m_deps.query(m_run->context, sql, timeoutMs, [this, serial, next](bool answered, RecordsetPtr rows) {
        step(serial, [&] { (this->*next)(answered, std::move(rows)); });
    });
}

void ReplyPoll::replyAnswered(bool answered, RecordsetPtr rows) {
    if (stopping()) return finish(false);
    // A missing or empty answer is not an error. The poll goes on to the notice.
    if (!answered || !rows || rows->isEmpty()) return askNotice();
    rows->moveFirst();
    if (rows->fieldIndex(u"rmTime") < 0) return finish(false);
    const QDateTime replyTime = ParseReplyTime(rows->text(u"rmTime"));
    if (!replyTime.isValid()) return finish(false);
    m_run->reply = std::move(rows);
    m_run->replyTime = replyTime;
    // The reply is compared with the stored ones and saved in one step, once the store is free.
    const quint64 serial = m_run->serial;
    WhenStoreFree(m_run->context, [this, serial] { step(serial, [this] { storeReply(); }); });
}

void ReplyPoll::storeReply() {
    if (stopping()) return finish(false);
    RecordsetPtr local = m_deps.store.GetRs(QStringLiteral("RevLast"));
    if (!local) return finish(false);
    const RecordsetPtr& rows = m_run->reply;
    const QDateTime replyTime = m_run->replyTime;
    local->moveFirst();
    // An empty store gives a fixed early time, so any reply counts as new.
    const QDateTime newestLocal =
        local->eof() ? QDateTime(QDate(2012, 2, 1), QTime(10, 0)) : local->dateTime(u"RevDate");
    // New only in a later minute than the newest stored reply.
    const auto minute = [](const QDateTime& d) {
        return QDateTime(d.date(), QTime(d.time().hour(), d.time().minute()));
    };
    if (newestLocal.isValid() && minute(replyTime) <= minute(newestLocal)) return askNotice();
    // The reply is saved only when the notice came up.
    if (!m_deps.displayAlert || !m_deps.displayAlert(kNewReplyText, kNewReplyShowMs)) return askNotice();
    local->addNew();
    local->setValue(u"SendCode", rows->text(u"rmCode"));
    local->setValue(u"Content", rows->text(u"rmCt"));
    local->setValue(u"RevDate", replyTime);
    if (!m_deps.store.DatSave(QStringLiteral("RevRec"), local)) return finish(false);
    askNotice();
}

void ReplyPoll::askNotice() {
    if (stopping()) return finish(false);
    ask(noticeSql(), m_deps.noticeWaitMs, &ReplyPoll::noticeAnswered);
}

void ReplyPoll::noticeAnswered(bool answered, RecordsetPtr rows) {
    if (stopping()) return finish(false);
    // No answer leaves the notice box unchanged, and the poll still counts as completed.
    if (!answered || !rows) return finish(true);
    if (rows->isEmpty()) {
        if (m_deps.setNotice) m_deps.setNotice(kNoNoticeText);
        return finish(true);
    }
    rows->moveFirst();
    if (rows->fieldIndex(u"pInfo") < 0) return finish(false);
    if (m_deps.setNotice) m_deps.setNotice(kNoticePrefix + rows->text(u"pInfo"));
    finish(true);
}

void ReplyPoll::finish(bool completed) {
    // The Run is destroyed first, so running() is false and the ended callback can start the next
    // poll.
    std::unique_ptr<Run> run = std::move(m_run);
    const Ended ended = std::move(run->ended);
    run.reset();
    if (ended) ended(completed);
}

void ReplyPoll::FetchReceivedSms(IPrompter& prompter) {
    if (!gOnline) {
        prompter.warn(QStringLiteral("请登录后再使用此功能"));
        return;
    }
    if (m_deps.isOnline && !m_deps.isOnline()) return;
    RecordsetPtr rs = m_deps.store.GetRs(QStringLiteral("RevLast"));
    RecordsetPtr rows;
    if (!rs || !m_deps.receiveSms || m_deps.receiveSms(&rows) != 0 || !rows) return;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
        // Only rows of type "0" are stored. The time is built from the date and the time joined by
        // a space.
        if (rows->text(u"Type").trimmed() != QLatin1String("0")) continue;
        rs->addNew();
        rs->setValue(u"SendCode", rows->text(u"From"));
        rs->setValue(u"Content", rows->text(u"SMS"));
        rs->setValue(u"RevDate",
                     ParseReplyTime(rows->text(u"ReceivedDate") + QLatin1Char(' ') + rows->text(u"ReceivedTime")));
    }
    m_deps.store.DatSave(QStringLiteral("RevRec"), rs);
}

}  // namespace tavo
