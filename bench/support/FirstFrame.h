#pragma once

// What a send benchmark's own side needs to take 发送 as far as the first frame on the wire: a
// local socket standing for the service (nothing answers it), a session logged in, and a batch
// link that starts the engine against that socket and stops once its head frame has gone.

#include "client/common/Session.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/UdpConfig.h"
#include "client/send/BatchLink.h"
#include "client/send/CstBatchLink.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace tavo::bench {

// Where the head frame goes, and the link's settings pointing there; the announce waits long
// enough that no second head frame comes during the measure.
struct LocalService {
    QUdpSocket socket;
    UdpConfig config;
    LocalService() {
        socket.bind(QHostAddress::LocalHost, 0);
        config.batchPort = socket.localPort();
        config.announceIntervalMs = 60000;
    }
};

// A fresh session, online, as the emulator's default login.
inline void beginSendSession() {
    ResetSession();
    gOnline = true;
    gUsID = QStringLiteral("10001");
    gAccount = QStringLiteral("admin");
    gServerUrl = QStringLiteral("http://127.0.0.1");
}

// Both batch links as far as the first frame.
class FirstFrameLink final : public IBatchLink, public ICstBatchLink {
public:
    explicit FirstFrameLink(UdpConfig config) : m_config(config) {}
    bool SendUdp(const NormalBatch& batch) override {
        SmsUdpEngine engine(m_config);
        return noteStart(engine, engine.startNormal(batch));
    }
    bool SendCstUdp(const CstBatch& batch) override {
        SmsUdpEngine engine(m_config);
        return noteStart(engine, engine.startCustom(batch));
    }
    bool went = false;
    qsizetype sealedBytes = 0;

private:
    bool noteStart(const SmsUdpEngine& engine, bool started) {
        went = started && engine.headFramesSent() == 1;
        sealedBytes = engine.sealedPayload().size();
        return went;
    }
    UdpConfig m_config;
};

}  // namespace tavo::bench
