/*
 * Implements the account service over clsAccess. Each call makes a fresh clsAccess, passes the
 * fetcher and the session's gActiveID, and returns its code unchanged. Results are copied out only
 * on kOk and only into a non-null out-parameter. The fetcher is either the caller's or one this
 * object owns, made at construction.
 */
#include "client/accounts/AccountService.h"

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "platform/store/Recordset.h"

namespace tavo {

// A null fetcher makes an HttpSync held by m_own; m_fetcher then points into it and lives as long
// as this object, so every later call can dereference m_fetcher.
ClsAccessAccountService::ClsAccessAccountService(IUrlFetcher* fetcher) {
    if (!fetcher) {
        m_own = std::make_unique<HttpSync>();
        fetcher = m_own.get();
    }
    m_fetcher = fetcher;
}

ClsAccessAccountService::~ClsAccessAccountService() = default;

// With kOk and a non-null rows, the list is cleared and refilled from the response recordset's
// Account and SMSCount columns; a missing recordset leaves it empty. Any other code, or a null
// rows, leaves rows untouched.
qint32 ClsAccessAccountService::getAccounts(QList<AccountRow>* rows) {
    clsAccess access;
    const qint32 code = access.GetAccounts(*m_fetcher, gActiveID);
    if (code != clsAccess::kOk || !rows) return code;
    rows->clear();
    if (Recordset* rs = access.mrecRev.get()) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) rows->append({rs->text(u"Account"), rs->text(u"SMSCount")});
    }
    return code;
}

// Values are copied in the order of EnterpriseInfo's members: userName, addr, contact, phone,
// email, userId, totalAccounts, unusedAccounts.
qint32 ClsAccessAccountService::getUserInfo(EnterpriseInfo* info) {
    clsAccess access;
    const qint32 code = access.GetUserInfo(*m_fetcher, gActiveID);
    if (code == clsAccess::kOk && info) {
        *info = {access.UserName, access.Addr,   access.Contact,       access.Phone,
                 access.Email,    access.UserID, access.TotalAccounts, access.UnusedAccounts};
    }
    return code;
}

qint32 ClsAccessAccountService::delAccount(const QString& account) {
    clsAccess access;
    return access.DelAccount(*m_fetcher, gActiveID, account);
}

qint32 ClsAccessAccountService::modifyAccount(const QString& account, const QString& newPassword) {
    clsAccess access;
    return access.ModifyAccount(*m_fetcher, gActiveID, account, newPassword);
}

qint32 ClsAccessAccountService::addAccount(const QString& account, const QString& password) {
    clsAccess access;
    return access.AddAccount(*m_fetcher, gActiveID, account, password);
}

// stock is written only on kOk, so on any other code the caller keeps its initial value.
qint32 ClsAccessAccountService::getSMSStock(qint32* stock) {
    clsAccess access;
    const qint32 code = access.GetSMSStock(*m_fetcher, gActiveID);
    if (code == clsAccess::kOk && stock) *stock = access.Stock;
    return code;
}

qint32 ClsAccessAccountService::assignSMSs(const QString& account, const QString& count) {
    clsAccess access;
    return access.AssignSMSs(*m_fetcher, gActiveID, account, count);
}

}  // namespace tavo
