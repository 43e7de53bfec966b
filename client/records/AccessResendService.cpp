/*
 * Implements the resend service by running a fresh clsAccess for each call over one HttpSync that
 * the object owns, with the session's gActiveID.
 */
#include "client/records/AccessResendService.h"

#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"

namespace tavo {

AccessResendService::AccessResendService() : m_inetSend(std::make_unique<HttpSync>()) {}
AccessResendService::~AccessResendService() = default;

// Returns clsAccess's result code; access.Stock is copied out whenever a pointer is given,
// whatever that code is.
qint32 AccessResendService::stock(qint32* stock) {
    clsAccess access;
    const qint32 code = access.GetSMSStock(*m_inetSend, gActiveID);
    if (stock) *stock = access.Stock;
    return code;
}

qint32 AccessResendService::sendSms(const QString& phone, const QString& text) {
    clsAccess access;
    return access.SendSMS(*m_inetSend, gActiveID, phone, text);
}

}  // namespace tavo
