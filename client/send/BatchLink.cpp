/*
 * Passes the batch to FrmSmsUdp::SendUdp; a destroyed owner arrives as null.
 */
#include "client/send/BatchLink.h"

#include "client/protocol/ui/FrmSmsUdp.h"

namespace tavo {

bool FrmSmsUdpBatchLink::SendUdp(const NormalBatch& batch) {
    return FrmSmsUdp::SendUdp(batch, m_owner.data(), m_deps);
}

}  // namespace tavo
