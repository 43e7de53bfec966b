/*
 * Runs one statement on a new frmUdpShort, which is discarded when run returns.
 */
#include "client/shell/options/SqlExchange.h"

#include "client/protocol/UdpConfig.h"
#include "client/protocol/frmUdpShort.h"

namespace tavo {

SqlExchangeResult UdpSqlExchange::run(const QString& sql, int timeoutMs) {
    frmUdpShort link(UdpConfig::fromEnvironment());
    link.SendSQL(sql);
    SqlExchangeResult result;
    result.replied = link.WaitReply(timeoutMs);
    // isOK and rows are only taken from a link that replied; after a timeout both stay at their
    // defaults.
    result.isOK = result.replied && link.isOK();
    if (result.replied) result.rows = link.rsRev();
    return result;
}

}  // namespace tavo
