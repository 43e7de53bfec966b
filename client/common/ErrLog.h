#pragma once

// The client's daily error log and its connection-state test.
//
// Background work that traps an error writes one entry here and carries on. Callers
// build the text with errorLogLine (client/common/HandlerError.h): "KWT-<object>-<procedure>:<number> <text>".
// The log never raises and never shows anything; an entry that cannot be written is lost.

#include <QDate>
#include <QString>

#include <exception>
#include <utility>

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

// Writes a step's failure as a handler's: the exception's number and text, or, for what is no
// std::exception (e null), "未知错误". Never throws.
void LogStepFault(const QString& object, const QString& procedure, const std::exception* e) noexcept;

// Runs one step of work that goes on from the event loop (a reply, a box's answer, a store
// wait, a timer's tick). An exception must never leave for the event loop, where it ends the
// program: it is written to the error log as a handler's failure
// ("KWT-<object>-<procedure>:<number> <text>") and false is returned, so the caller can end
// its work in order. Never throws.
template <typename Step>
bool RunStep(const QString& object, const QString& procedure, Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception& e) {
        LogStepFault(object, procedure, &e);
    } catch (...) {
        LogStepFault(object, procedure, nullptr);
    }
    return false;
}

// From here on a box's answer whose work throws (AnswerFromLoop, platform/core/Prompter.h)
// is written to the error log as a handler's failure of "Prompter-openMessage". The client's
// start-up calls it once.
void LogAnswerFaults();

// Whether the computer has a network connection. TAVOSMS_ONLINE=1 or 0 forces the
// answer. Otherwise the platform's network-information backend decides where one is
// available and knows the state; without it, any non-loopback interface that is up and
// running counts as online. Sends nothing over the network: a LAN without a route to
// the service still counts as online.
bool IsOnline();

}  // namespace tavo
