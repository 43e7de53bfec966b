#pragma once

// The service pages the account windows use, as one interface so the windows' logic can be
// driven by tests; the live form calls clsAccess with the session identifier gActiveID.

#include <QList>
#include <QString>

#include <memory>

namespace tavo {

class IUrlFetcher;

struct AccountRow {
    QString account;
    QString smsCount;
};

// The enterprise details of GetUserInfo that the account window shows.
struct EnterpriseInfo {
    QString userName, addr, contact, phone, email, userId, totalAccounts, unusedAccounts;
};

class IAccountService {
public:
    virtual ~IAccountService() = default;
    virtual qint32 getAccounts(QList<AccountRow>* rows) = 0;
    virtual qint32 getUserInfo(EnterpriseInfo* info) = 0;
    virtual qint32 delAccount(const QString& account) = 0;
    // An empty newPassword asks the service to reset the password to its initial one.
    virtual qint32 modifyAccount(const QString& account, const QString& newPassword) = 0;
    virtual qint32 addAccount(const QString& account, const QString& password) = 0;
    virtual qint32 getSMSStock(qint32* stock) = 0;
    // count: plain decimal digits.
    virtual qint32 assignSMSs(const QString& account, const QString& count) = 0;
};

class ClsAccessAccountService final : public IAccountService {
public:
    // fetcher: the transport (not owned); nullptr makes one of the service's own.
    explicit ClsAccessAccountService(IUrlFetcher* fetcher = nullptr);
    ~ClsAccessAccountService() override;

    qint32 getAccounts(QList<AccountRow>* rows) override;
    qint32 getUserInfo(EnterpriseInfo* info) override;
    qint32 delAccount(const QString& account) override;
    qint32 modifyAccount(const QString& account, const QString& newPassword) override;
    qint32 addAccount(const QString& account, const QString& password) override;
    qint32 getSMSStock(qint32* stock) override;
    qint32 assignSMSs(const QString& account, const QString& count) override;

private:
    std::unique_ptr<IUrlFetcher> m_own;
    IUrlFetcher* m_fetcher;
};

}  // namespace tavo
