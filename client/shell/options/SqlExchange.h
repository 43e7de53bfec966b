#pragma once

// One statement over the service's UDP SQL link and the reply it got, each exchange on a
// fresh link so no reply flag is shared with other users of the link.

#include <QString>

#include <memory>

namespace tavo {

class Recordset;

struct SqlExchangeResult {
    bool replied = false;             // a reply arrived within the wait
    bool isOK = false;                // the reply was "OK"
    std::shared_ptr<Recordset> rows;  // the rows of a row reply, else null
};

class ISqlExchange {
public:
    virtual ~ISqlExchange() = default;
    // Sends sql and waits at most timeoutMs (the event loop running) for the reply.
    virtual SqlExchangeResult run(const QString& sql, int timeoutMs) = 0;
};

// The live link: a new frmUdpShort for every statement, ports from the environment.
class UdpSqlExchange final : public ISqlExchange {
public:
    SqlExchangeResult run(const QString& sql, int timeoutMs) override;
};

}  // namespace tavo
