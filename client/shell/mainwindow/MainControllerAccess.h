#pragma once

// The main window's service calls and store operations on the real service client and
// local store.

#include "client/shell/mainwindow/MainController.h"

#include <memory>

namespace tavo {

class DataSets;
class HttpSync;
class clsAccess;

class AccessMainService final : public IMainService {
public:
    // timeoutMs: the limit of each request (the fetchers' default when not given).
    explicit AccessMainService(int timeoutMs = 0);
    ~AccessMainService() override;
    qint32 heartBeat(const QString& activeId) override;
    void heartBeat(const QString& activeId, QObject* context, std::function<void(qint32)> done) override;
    qint32 userInfo(const QString& activeId, UserInfo* info) override;
    qint32 agentSign(const QString& activeId) override;

private:
    std::unique_ptr<clsAccess> m_access;
    // The heartbeat waits on a transfer of its own, as the other requests do on theirs.
    std::unique_ptr<HttpSync> m_inetHb;
    std::unique_ptr<HttpSync> m_inetSend;
};

class DataSetsMainStore final : public IMainStore {
public:
    // data: the window's own data component; it works on the store the login opened.
    explicit DataSetsMainStore(std::shared_ptr<DataSets> data);
    bool purgeSentRecords() override;
    // True when the option row "SmIsb" exists (its save was attempted).
    bool saveSignature(const QString& signature) override;

private:
    std::shared_ptr<DataSets> m_data;
};

}  // namespace tavo
