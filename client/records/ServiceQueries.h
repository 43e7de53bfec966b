#pragma once

// The two ways the reply pages ask the service a query: a form post to GetData.asp that
// waits a bounded time, and one statement over the UDP SQL link.

#include "platform/store/Recordset.h"

#include <QString>

namespace tavo {

// Posts "D=<hex>" to <service>/TavoSMSJM/GetData.asp and waits at most limitSecs (the
// window running). The rows of the answer, or null when none came, the answer was empty or
// no row set (that is logged).
RecordsetPtr PostDataQuery(const QString& body, int limitSecs);

// One statement over the UDP SQL link on a link of its own; *answered tells whether an
// answer came within timeoutMs; the rows when the answer was rows.
RecordsetPtr UdpSqlQuery(const QString& sql, int timeoutMs, bool* answered);

}  // namespace tavo
