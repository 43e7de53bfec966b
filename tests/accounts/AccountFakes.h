/*
 * An in-memory IAccountService for tests. Each method first appends one text to calls, then
 * returns the code field that belongs to it. The three getters copy their data field out only when
 * that code is zero and the pointer is not null. Tests set accounts, info, stock and the codes
 * before they drive a controller, then compare calls with the requests they expect. Every code
 * starts at zero, so every call succeeds unless a test sets its code.
 */
#pragma once

#include "client/accounts/AccountService.h"

#include <QStringList>

namespace tavo::test {

// Answers from its fields and records every call as "<page> <arguments>".
class FakeAccountService final : public IAccountService {
public:
    qint32 getAccounts(QList<AccountRow>* rows) override {
        calls.append(QStringLiteral("GetAccounts"));
        if (accountsCode == 0 && rows) *rows = accounts;
        return accountsCode;
    }
    qint32 getUserInfo(EnterpriseInfo* info) override {
        calls.append(QStringLiteral("GetUserInfo"));
        if (infoCode == 0 && info) *info = this->info;
        return infoCode;
    }
    qint32 delAccount(const QString& account) override {
        calls.append(QStringLiteral("DelAccount ") + account);
        return delCode;
    }
    qint32 modifyAccount(const QString& account, const QString& newPassword) override {
        calls.append(QStringLiteral("ModifyAccount %1 %2").arg(account, newPassword));
        return modifyCode;
    }
    qint32 addAccount(const QString& account, const QString& password) override {
        calls.append(QStringLiteral("AddAccount %1 %2").arg(account, password));
        return addCode;
    }
    qint32 getSMSStock(qint32* s) override {
        calls.append(QStringLiteral("GetSMSStock"));
        if (stockCode == 0 && s) *s = stock;
        return stockCode;
    }
    qint32 assignSMSs(const QString& account, const QString& count) override {
        calls.append(QStringLiteral("AssignSMSs %1 %2").arg(account, count));
        return assignCode;
    }

    QList<AccountRow> accounts;
    EnterpriseInfo info;
    qint32 stock = 0;
    // Zero means success. Any other value is returned unchanged, and for the getters it leaves the
    // out value as the caller had it.
    qint32 accountsCode = 0, infoCode = 0, delCode = 0, modifyCode = 0, addCode = 0, stockCode = 0, assignCode = 0;
    QStringList calls;
};

}  // namespace tavo::test
