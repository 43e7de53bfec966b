/*
 * Carries out the main window's service calls through clsAccess and its store operations through a
 * shared DataSets. The heartbeat reuses one long-lived clsAccess on its own transfer, while
 * userInfo and agentSign make a fresh clsAccess per call on the shared send transfer. Store
 * operations answer false when there is no data component, and their store errors go to the error
 * log under "frmMain".
 */
#include "client/shell/mainwindow/MainControllerAccess.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "platform/store/DataSets.h"
#include "platform/store/Predicate.h"

namespace tavo {

AccessMainService::AccessMainService(int timeoutMs)
    : m_access(std::make_unique<clsAccess>()),
      m_inetHb(std::make_unique<HttpSync>()),
      m_inetSend(std::make_unique<HttpSync>()) {
    m_inetHb->setTimeoutMs(timeoutMs);
    m_inetSend->setTimeoutMs(timeoutMs);
}

AccessMainService::~AccessMainService() = default;

qint32 AccessMainService::heartBeat(const QString& activeId) {
    return m_access->SMSClientHeartBeat(*m_inetHb, activeId);
}

void AccessMainService::heartBeat(const QString& activeId, QObject* context, std::function<void(qint32)> done) {
    m_access->SMSClientHeartBeat(*m_inetHb, activeId, context, std::move(done));
}

qint32 AccessMainService::userInfo(const QString& activeId, UserInfo* info) {
    clsAccess access;
    // A fresh clsAccess per call, so user fields are read only from this request's reply.
    const qint32 code = access.GetUserInfo(*m_inetSend, activeId);
    // The info is filled only on kOk; on any other code it is left untouched.
    if (code == clsAccess::kOk && info) {
        info->userName = access.UserName;
        info->signName = access.SignName;
    }
    return code;
}

qint32 AccessMainService::agentSign(const QString& activeId) {
    clsAccess access;
    return access.GetAgentSign(*m_inetSend, activeId);
}

DataSetsMainStore::DataSetsMainStore(std::shared_ptr<DataSets> data) : m_data(std::move(data)) {}

bool DataSetsMainStore::purgeSentRecords() {
    if (!m_data) return false;
    qint64 removed = 0;
    const bool ok = m_data->PurgeSentRecords(&removed);
    // The removed count is read but not handed on; only success or failure is.
    if (!ok) logHandlerError(QStringLiteral("frmMain"), QStringLiteral("PurgeHistory"), 0, m_data->lastError());
    return ok;
}

bool DataSetsMainStore::saveSignature(const QString& signature) {
    if (!m_data) return false;
    RecordsetPtr rs = m_data->GetRs(QStringLiteral("SysOpt"));
    // With no "SysOpt" recordset or no "SmIsb" row, nothing is written and the answer is false.
    if (!rs || !rs->findFirst(Predicate::equal(QStringLiteral("Title"), QStringLiteral("SmIsb")))) return false;
    rs->setValue(u"Content", signature);
    // A failed save is logged, yet the answer stays true because the row existed.
    if (!m_data->DatSave(QStringLiteral("SysOpt"), rs))
        logHandlerError(QStringLiteral("frmMain"), QStringLiteral("Form_Load"), 0, m_data->lastError());
    return true;
}

}  // namespace tavo
