#pragma once

// The client's daily error log and its connection-state test.
//
// Background work that traps an error writes one entry here and carries on. Callers
// build the text with errorLogLine (client/common/HandlerError.h): "KWT-<object>-<procedure>:<number> <text>".
// The log never raises and never shows anything; an entry that cannot be written is lost.

#include <QDate>
#include <QString>

namespace tavo {

class IClock;

// Appends one entry to <program folder>/Logs/<YY-MM-DD>.Err (created with its folder
// when missing): the message unchanged, a TAB, the time of day as "hh:mm:ss", CR LF and
// one more CR LF, so an empty line follows every entry. UTF-8, no byte-order mark.
// The date and time come from the system clock. Never throws; a failure to write is silent.
void WriteErrorLog(const QString& message) noexcept;

// The same with the date and time of the given clock.
void WriteErrorLog(const QString& message, const IClock& clock) noexcept;

// The log file of a given day: <program folder>/Logs/<YY-MM-DD>.Err.
QString ErrorLogPath(const QDate& day);

// Creates the folder when it does not exist; only the last level is made, so a missing
// parent fails. True when the folder exists afterwards.
bool EnsureFolder(const QString& path);

// True when a file (not a folder) of that path exists.
bool FileExists(const QString& path);

// Whether the computer has a network connection. TAVOSMS_ONLINE=1 or 0 forces the
// answer. Otherwise the platform's network-information backend decides where one is
// available and knows the state; without it, any non-loopback interface that is up and
// running counts as online. Sends nothing over the network: a LAN without a route to
// the service still counts as online.
bool IsOnline();

}  // namespace tavo
