#include "client/records/ReplyPoll.h"

#include "client/common/ServiceSql.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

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

bool ReplyPoll::newestReply() {
    const std::optional<QString> sql = newestReplySql();
    if (!sql) return false;
    RecordsetPtr local = m_deps.store.GetRs(QStringLiteral("RevLast"));
    if (!local) return false;
    bool answered = false;
    RecordsetPtr rows = m_deps.query(*sql, m_deps.replyWaitMs, &answered);
    if (!answered || !rows || rows->isEmpty()) return true;
    rows->moveFirst();
    if (rows->fieldIndex(u"rmTime") < 0) return false;
    const QDateTime replyTime = ParseReplyTime(rows->text(u"rmTime"));
    if (!replyTime.isValid()) return false;
    local->moveFirst();
    const QDateTime newestLocal =
        local->eof() ? QDateTime(QDate(2012, 2, 1), QTime(10, 0)) : local->dateTime(u"RevDate");
    // New only in a later minute than the newest stored reply.
    const auto minute = [](const QDateTime& d) {
        return QDateTime(d.date(), QTime(d.time().hour(), d.time().minute()));
    };
    if (newestLocal.isValid() && minute(replyTime) <= minute(newestLocal)) return true;
    if (!m_deps.displayAlert || !m_deps.displayAlert(kNewReplyText, kNewReplyShowMs)) return true;
    local->addNew();
    local->setValue(u"SendCode", rows->text(u"rmCode"));
    local->setValue(u"Content", rows->text(u"rmCt"));
    local->setValue(u"RevDate", replyTime);
    return m_deps.store.DatSave(QStringLiteral("RevRec"), local);
}

bool ReplyPoll::poll() {
    bool ok = true;
    if ((!m_deps.isOnline || m_deps.isOnline()) && !gOffline) ok = newestReply();
    if (!ok) return false;
    bool answered = false;
    RecordsetPtr rows = m_deps.query(noticeSql(), m_deps.noticeWaitMs, &answered);
    if (!answered || !rows) return true;
    if (rows->isEmpty()) {
        if (m_deps.setNotice) m_deps.setNotice(kNoNoticeText);
        return true;
    }
    rows->moveFirst();
    if (rows->fieldIndex(u"pInfo") < 0) return false;
    if (m_deps.setNotice) m_deps.setNotice(kNoticePrefix + rows->text(u"pInfo"));
    return true;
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
