/*
 * Turns a caught exception into the number and text of the error log and writes a handler's log
 * line. A SendError keeps its own number, a std::bad_alloc gets 7 and a fixed text, and any other
 * exception gets kErrOther with its what() text.
 */
#include "client/send/SendErrors.h"

#include "client/shell/common/ErrLog.h"

#include <new>

namespace tavo {

int errorNumber(const std::exception& e) {
    if (const auto* s = dynamic_cast<const SendError*>(&e)) return s->number();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return 7;  // out of memory
    return kErrOther;
}

QString errorDescription(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("内存不足");
    return QString::fromUtf8(e.what());
}

// Anything thrown while building or writing the line is swallowed. This keeps the noexcept promise
// when the call is made inside a catch block.
void logHandlerError(const QString& object, const QString& procedure, const std::exception& e) noexcept {
    try {
        WriteErrorLog(QStringLiteral("KWT-") + object + QLatin1Char('-') + procedure + QLatin1Char(':') +
                      QString::number(errorNumber(e)) + QLatin1Char(' ') + errorDescription(e));
    } catch (...) {
    }
}

void logHandlerError(const QString& object, const QString& procedure, const QString& description) noexcept {
    try {
        WriteErrorLog(QStringLiteral("KWT-") + object + QLatin1Char('-') + procedure + QLatin1Char(':') +
                      QString::number(kErrOther) + QLatin1Char(' ') + description);
    } catch (...) {
    }
}

}  // namespace tavo
