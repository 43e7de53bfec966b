#pragma once

// The resend's service calls on the real service client, with the session's ActiveID.

#include "client/records/RecordResend.h"

#include <memory>

namespace tavo {

class HttpSync;

class AccessResendService final : public IResendService {
public:
    AccessResendService();
    ~AccessResendService() override;
    qint32 stock(qint32* stock) override;
    qint32 sendSms(const QString& phone, const QString& text) override;

private:
    std::unique_ptr<HttpSync> m_inetSend;
};

}  // namespace tavo
