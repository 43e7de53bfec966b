#pragma once

// The two ways the reply pages ask the service a query: a form post to GetData.asp that
// waits a bounded time, and one statement over the UDP SQL link.

#include "platform/store/Recordset.h"

#include <QString>

#include <functional>

class QObject;

namespace tavo {

// Posts "D=<hex>" to <service>/TavoSMSJM/GetData.asp and waits at most limitSecs (the
// window running). The rows of the answer, or null when none came, the answer was empty or
// no row set (that is logged).
RecordsetPtr PostDataQuery(const QString& body, int limitSecs);

// One statement over the UDP SQL link on a link of its own; *answered tells whether an
// answer came within timeoutMs; the rows when the answer was rows.
RecordsetPtr UdpSqlQuery(const QString& sql, int timeoutMs, bool* answered);

// The same without waiting: answer runs once, from the event loop, with whether an answer
// came within timeoutMs and its rows when the answer was rows; never once context is gone.
void UdpSqlQueryAsync(QObject* context, const QString& sql, int timeoutMs,
                      std::function<void(bool answered, RecordsetPtr rows)> answer);

}  // namespace tavo
