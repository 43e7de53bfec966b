#include "client/send/BatchLink.h"

#include "client/protocol/FrmSmsUdp.h"

namespace tavo {

bool FrmSmsUdpBatchLink::SendUdp(const NormalBatch& batch) {
    return FrmSmsUdp::SendUdp(batch, m_owner.data());
}

}  // namespace tavo
