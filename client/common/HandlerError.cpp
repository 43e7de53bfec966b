/*
 * Turns a caught exception into the number and description of an error-log line, then writes that
 * line through WriteErrorLog. The exception overload derives both parts, and the description-only
 * overload uses kErrOther. Both end in the number overload, which builds the line on
 * errorLogPrefix's default program name and swallows anything thrown while writing.
 */
#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"

#include <new>

namespace tavo {

// A HandlerError keeps its own number, std::bad_alloc becomes kErrOutOfMemory, and any other
// exception gets kErrOther.
int errorNumber(const std::exception& e) {
    if (const auto* s = dynamic_cast<const HandlerError*>(&e)) return s->number();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return kErrOutOfMemory;
    return kErrOther;
}

QString errorDescription(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("内存不足");
    return QString::fromUtf8(e.what());
}

QString errorLogPrefix(const QString& object, const QString& procedure, const QString& program) {
    return program + QLatin1Char('-') + object + QLatin1Char('-') + procedure + QLatin1Char(':');
}

QString errorLogLine(const QString& object, const QString& procedure, int number, const QString& description) {
    return errorLogPrefix(object, procedure) + QString::number(number) + QLatin1Char(' ') + description;
}

void logHandlerError(const QString& object, const QString& procedure, int number, const QString& description) noexcept {
    try {
        WriteErrorLog(errorLogLine(object, procedure, number, description));
    } catch (...) {
    }
}

void logHandlerError(const QString& object, const QString& procedure, const std::exception& e) noexcept {
    try {
        // The catch keeps anything thrown while converting the exception from escaping this
        // noexcept function, so the failure goes unlogged instead.
        logHandlerError(object, procedure, errorNumber(e), errorDescription(e));
    } catch (...) {
    }
}

void logHandlerError(const QString& object, const QString& procedure, const QString& description) noexcept {
    logHandlerError(object, procedure, kErrOther, description);
}

}  // namespace tavo
